// Reading the sequences to align: seven formats recognised from the file's first lines
// (EMBL/Swiss-Prot, PIR, Pearson, GDE, ALN, Pileup/MSF, RSF), every entry's name, title and
// residues, the nucleotide decision from the first sequence, and the residue codes. Every pass
// over the file is linear in its size; lines are read whole, with either line ending.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/AlignmentEngine.h"

namespace kauri::alignment {

// The longest sequence a file may hold, so that twice its length and its code block fit an int.
inline constexpr std::size_t kMaxSequenceLength = (2147483647u - 2u) / 2u;

[[nodiscard]] std::string_view sequence_format_name(SequenceFormat format);

// A file's text split into lines (without their line feed and a carriage return before it).
class SequenceText {
 public:
  explicit SequenceText(std::string content);
  [[nodiscard]] std::size_t size() const { return lines_.size(); }
  [[nodiscard]] std::string_view line(std::size_t i) const { return lines_[i]; }
  [[nodiscard]] std::size_t bytes() const { return content_.size(); }

 private:
  std::string content_;
  std::vector<std::string_view> lines_;
};

// One entry as a reader gives it: name, title and residue letters (upper case, '-' for gaps).
struct SequenceEntry {
  std::string name;
  std::string title;
  std::string letters;
};

struct Detection {
  SequenceFormat format = SequenceFormat::Unknown;
  int count = 0;
  std::size_t header = 0;  // the line that decided the format
  char gde_kind = '%';     // GDE: the first character of an entry line
};

// Reads the file named by the settings' infile into state.sequences. Returns the number of
// sequences read, 0 when none could be read (refused or empty), -1 when the file cannot be
// opened; the reason is in state.report. Sets the context's is_dna from the first sequence.
int read_sequence_file(AlignmentState& state);

// The same for the bytes of a file that the caller read (from a pipe, say); the settings' infile
// names it. Returns the number of sequences read, or 0 with the reason in state.report.
int read_sequence_text(AlignmentState& state, std::string content);

// The format of `text` and its number of entries (0 when it holds none or a counter refused it).
Detection detect_sequence_format(const SequenceText& text, AlignmentState& state);

int count_pir_sequences(const SequenceText& text, std::size_t header, EngineReport& report);
int count_aln_sequences(const SequenceText& text, std::size_t header);
int count_msf_sequences(const SequenceText& text, std::size_t header);
int count_rsf_sequences(const SequenceText& text);

// True for a line that begins with '!' or is blank or a ruler.
[[nodiscard]] bool is_aln_blank_line(std::string_view line);

// True when the letters (gaps aside) are at least 85% A, C, G, T, U and N.
[[nodiscard]] bool is_nucleotide_text(std::string_view letters);

// Codes of the letters at positions 1..length of `codes` ('-' input_gap_code, a letter its
// place in residue_alphabet), sequence_end_code after them. `codes` holds length + 2 bytes.
void encode_protein_sequence(std::string_view letters, std::vector<std::uint8_t>& codes);
void encode_dna_sequence(std::string_view letters, std::vector<std::uint8_t>& codes);

}  // namespace kauri::alignment
