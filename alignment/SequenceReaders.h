// Reading the sequences to align: seven formats recognised from the file's first lines
// (EMBL/Swiss-Prot, PIR, Pearson, GDE, ALN, Pileup/MSF, RSF; an ALN file whose header names
// another writer by the layout of its blocks), every entry's name, title and
// residues, the nucleotide decision from the first sequence, and the residue codes. Every pass
// over the file is linear in its size; lines are read whole, with either line ending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/AlignmentEngine.h"
#include "platform/InputBytes.h"

namespace kauri::alignment {

// The longest sequence a file may hold, so that twice its length and its code block fit an int.
inline constexpr std::size_t kMaxSequenceLength = (2147483647u - 2u) / 2u;

[[nodiscard]] std::string_view sequence_format_name(SequenceFormat format);

// A file's text split into lines (without their line feed and a carriage return before it), read
// where the bytes lie: only the start of each line is kept beside them.
class SequenceText {
 public:
  explicit SequenceText(InputBytes content);
  // A copy of `content`.
  explicit SequenceText(std::string_view content) : SequenceText(InputBytes(content)) {}
  [[nodiscard]] std::size_t size() const { return starts_.size() - 1; }
  [[nodiscard]] std::string_view line(std::size_t i) const {
    const std::size_t start = starts_[i];
    std::size_t end = starts_[i + 1];
    const char* bytes = content_.data();
    if (end > start && bytes[end - 1] == '\n') --end;
    if (end > start && bytes[end - 1] == '\r') --end;
    return {bytes + start, end - start};
  }
  [[nodiscard]] std::size_t bytes() const { return content_.size(); }

 private:
  InputBytes content_;
  // Line i is the bytes from starts_[i] up to starts_[i + 1] (its line feed included).
  std::vector<std::size_t> starts_;
};

// One entry as a reader gives it: name, title and residue letters (upper case, '-' for gaps). The
// letters are read into the block that becomes the sequence's codes, at 1..n (byte 0 unused).
struct SequenceEntry {
  std::string name;
  std::string title;
  std::vector<std::uint8_t> codes = std::vector<std::uint8_t>(1, 0);

  [[nodiscard]] std::size_t length() const { return codes.size() - 1; }
  [[nodiscard]] std::string_view letters() const {
    return {reinterpret_cast<const char*>(codes.data()) + 1, length()};
  }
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
int read_sequence_text(AlignmentState& state, InputBytes content);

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
