#include "alignment/SequenceReaders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "alignment/EngineUtilities.h"
#include "platform/FileRead.h"

namespace kauri::alignment {

std::string_view sequence_format_name(SequenceFormat format) {
  switch (format) {
    case SequenceFormat::Embl: return "EMBL/Swiss-Prot";
    case SequenceFormat::Pir: return "PIR";
    case SequenceFormat::Pearson: return "Pearson";
    case SequenceFormat::Gde: return "GDE";
    case SequenceFormat::Aln: return "ALN";
    case SequenceFormat::Msf: return "Pileup/MSF";
    case SequenceFormat::Rsf: return "RSF";
    case SequenceFormat::User: return "USER";
    case SequenceFormat::Phylip: return "PHYLIP";
    case SequenceFormat::Nexus: return "NEXUS";
    case SequenceFormat::Mega: return "MEGA";
    case SequenceFormat::Unknown: break;
  }
  return "unknown";
}

SequenceText::SequenceText(InputBytes content) : content_(std::move(content)) {
  const char* const bytes = content_.data();
  const std::size_t size = content_.size();
  // Each line's start, where the line before it ends: counted first, so the index is made once.
  const auto each_start = [&](auto take) {
    for (std::size_t start = 0; start < size;) {
      take(start);
      const void* feed = std::memchr(bytes + start, '\n', size - start);
      start = feed == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1;
    }
  };
  std::size_t lines = 0;
  each_start([&](std::size_t) { ++lines; });
  starts_.reserve(lines + 1);
  each_start([&](std::size_t start) { starts_.push_back(start); });
  starts_.push_back(size);
}

namespace {

const std::string kFormatError = "   Check your data file.\nPossibly incorrect data format.";
const std::string kPirMarker = "PIR format sequence end marker '*'\nmissing for one or more sequences.";
const std::string kTooLong =
    "A sequence of the file is longer than " + std::to_string(kMaxSequenceLength) + " residues.";

// A read that stops: the message replaces the report's.
struct ReadRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool Contains(std::string_view line, char c) { return line.find(c) != std::string_view::npos; }
bool EndsWithTwoDots(std::string_view line) { return line.ends_with(".."); }

// The word that starts at the first non-white character from `from` on, up to white space.
std::string_view WordFrom(std::string_view line, std::size_t from) {
  std::size_t i = from;
  while (i < line.size() && IsWhiteSpace(line[i])) ++i;
  std::size_t end = i;
  while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
  return i < line.size() ? line.substr(i, end - i) : std::string_view();
}

// Names are cut to 30 characters, trailing white space removed, and made safe.
std::string MakeName(std::string_view raw) {
  std::string name(raw.substr(0, kMaxNameLength));
  trim_trailing_space(name);
  make_name_safe(name);
  return name;
}

// A control byte (NUL included) that white space did not turn into '_': no output may carry it.
bool HasControlByte(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The name as a message can show it: control bytes written as \xHH.
std::string Shown(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Appends the residues of `part` to the letters; `convert` turns a character first (or keeps it).
template <class Convert>
void AddResidues(const ResidueCharMap& map, std::string_view part, SequenceEntry& e, Convert convert) {
  for (const char raw : part) {
    const char letter = ResidueLetter(map, convert(raw));
    if (letter != '\0') e.codes.push_back(static_cast<std::uint8_t>(letter));
  }
  if (e.length() > kMaxSequenceLength) throw ReadRefused(kTooLong);
}

const auto kKeep = [](char c) { return c; };

// Reads the entries of the five sequential formats, one after another. `current` is the line
// where the previous entry ended (the start of the file at first).
class PlainReader {
 public:
  PlainReader(const SequenceText& text, const ResidueCharMap& map, SequenceFormat format, char gde_kind)
      : text_(text), map_(map), format_(format), gde_kind_(gde_kind) {
    // RSF entries are counted after the line that ends with "..", so they are read from there.
    if (format == SequenceFormat::Rsf) {
      while (current_ < text.size() && !EndsWithTwoDots(text.line(current_))) ++current_;
      ++current_;
    }
  }

  SequenceEntry Next() {
    SequenceEntry e;
    switch (format_) {
      case SequenceFormat::Embl: Embl(e); break;
      case SequenceFormat::Pir: Pir(e); break;
      case SequenceFormat::Pearson: Pearson(e); break;
      case SequenceFormat::Gde: Gde(e); break;
      case SequenceFormat::Rsf: Rsf(e); break;
      default: break;
    }
    return e;
  }

 private:
  bool AtEnd() const { return current_ >= text_.size(); }
  std::string_view Line() const { return text_.line(current_); }

  // Moves to the current line or the next one that satisfies `test`; false at the end of the file.
  template <class Test>
  bool Find(Test test) {
    while (!AtEnd() && !test(Line())) ++current_;
    return !AtEnd();
  }

  void Embl(SequenceEntry& e) {
    if (!Find([](std::string_view l) { return l.starts_with("ID"); })) return;
    // Current entries end the first word with ';' ("ID   L48662; SV 1; linear; ..."): no part of the name.
    std::string_view name = WordFrom(Line(), 5);
    if (name.ends_with(';')) name.remove_suffix(1);
    e.name = MakeName(name);
    ++current_;
    if (!Find([](std::string_view l) { return l.starts_with("SQ"); })) return;
    for (++current_; !AtEnd(); ++current_) {
      const std::string_view l = Line();
      if (Contains(l, '/')) {
        AddBefore(l, '/', e, kKeep);
        return;
      }
      if (e.length() > 0 && is_blank_or_ruler_line(l)) return;
      if (!EndsWithTwoDots(l)) AddResidues(map_, l, e, kKeep);
    }
  }

  void Pir(SequenceEntry& e) {
    if (!Find([](std::string_view l) { return l.starts_with('>'); })) return;
    const std::string_view header = Line();
    e.name = MakeName(header.size() > 4 ? header.substr(FirstNonWhite(header, 4)) : std::string_view());
    if (++current_ >= text_.size()) return;
    e.title = std::string(Line().substr(0, kMaxTitleLength));
    for (++current_; !AtEnd(); ++current_) {
      const std::string_view l = Line();
      // The counter has refused every entry that reaches the next one without its '*'.
      if (l.starts_with('>') && !Contains(l, '*')) throw ReadRefused(kPirMarker);
      if (AddBefore(l, '*', e, kKeep)) return;
    }
  }

  void Pearson(SequenceEntry& e) {
    if (!Find([](std::string_view l) { return l.starts_with('>'); })) return;
    e.name = MakeName(WordFrom(Line(), 1));
    // A line holding '>' ends the entry and stays current for the next one.
    for (++current_; !AtEnd(); ++current_)
      if (AddBefore(Line(), '>', e, kKeep)) return;
  }

  void Gde(SequenceEntry& e) {
    const char kind = gde_kind_;
    if (!Find([kind](std::string_view l) { return l.starts_with(kind); })) return;
    const std::string_view l = Line();
    const std::size_t open = l.find('(');
    e.name = MakeName(l.substr(1, open == std::string_view::npos ? std::string_view::npos : open - 1));
    if (open != std::string_view::npos) {
      // The offset lines the entry up with the others; no alignment of this file has more
      // columns than the file has characters, so a larger offset is a damaged entry line.
      const long long offset = LeadingInteger(l.substr(open + 1));
      if (offset > static_cast<long long>(text_.bytes()))
        throw ReadRefused("The offset " + std::to_string(offset) + " of sequence " + e.name +
                          " is larger than the file.");
      if (offset > 0) e.codes.resize(1 + static_cast<std::size_t>(offset), static_cast<std::uint8_t>('-'));
    }
    for (++current_; !AtEnd(); ++current_) {
      const std::string_view r = Line();
      if (r.starts_with('%') || r.starts_with('#') || r.starts_with('"')) return;
      AddResidues(map_, r, e, kKeep);
    }
  }

  void Rsf(SequenceEntry& e) {
    if (!Find([](std::string_view l) { return l.starts_with('{'); })) return;
    if (!Find([](std::string_view l) { return first_word_is(l, "name"); })) return;
    e.name = MakeName(WordFrom(Line(), 5));
    if (!Find([](std::string_view l) { return first_word_is(l, "sequence"); })) return;
    const auto dots = [](char c) { return c == '.' ? '-' : c; };
    for (++current_; !AtEnd(); ++current_)
      if (AddBefore(Line(), '}', e, dots)) return;
  }

  // Adds the residues of the line before `end` (the whole line when it holds none); true when
  // `end` was there.
  template <class Convert>
  bool AddBefore(std::string_view l, char end, SequenceEntry& e, Convert convert) const {
    const std::size_t at = l.find(end);
    AddResidues(map_, l.substr(0, at), e, convert);
    return at != std::string_view::npos;
  }

  static std::size_t FirstNonWhite(std::string_view l, std::size_t from) {
    while (from < l.size() && IsWhiteSpace(l[from])) ++from;
    return from;
  }

  // The integer at the start of the text (white space, a sign, digits), held at the long long range.
  static long long LeadingInteger(std::string_view t) {
    std::size_t i = FirstNonWhite(t, 0);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    long long value = 0;
    constexpr long long kHeld = 1000000000000000LL;  // far beyond any sequence length
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = std::min(value * 10 + (t[i] - '0'), kHeld);
    return negative ? -value : value;
  }

  const SequenceText& text_;
  const ResidueCharMap& map_;
  SequenceFormat format_;
  char gde_kind_;
  std::size_t current_ = 0;
};

// The blocks of an ALN or MSF file: runs of lines that are not blank by the format's test,
// after the line `from`. Sequence k is the k-th line of every block.
template <class Blank>
std::vector<std::vector<std::size_t>> Blocks(const SequenceText& text, std::size_t from, Blank blank) {
  std::vector<std::vector<std::size_t>> blocks;
  bool open = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (blank(text.line(i))) {
      open = false;
      continue;
    }
    if (!open) blocks.emplace_back();
    open = true;
    blocks.back().push_back(i);
  }
  return blocks;
}

// The line after the first that begins with "//", or the end of the file.
std::size_t AfterMsfDivider(const SequenceText& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (text.line(i).starts_with("//")) return i + 1;
  return text.size();
}

const auto kAlnBlank = [](std::string_view l) { return is_aln_blank_line(l); };
const auto kMsfBlank = [](std::string_view l) { return is_blank_or_ruler_line(l); };

bool IsBlankLine(std::string_view l) { return std::all_of(l.begin(), l.end(), IsWhiteSpace); }

// A line that ends a block of an ALN layout: blanks and conservation marks only.
bool IsBlockEnd(std::string_view l) {
  return std::all_of(l.begin(), l.end(), [](char c) { return IsWhiteSpace(c) || c == '*' || c == ':' || c == '.'; });
}

// A block line of an ALN layout, "name residues" or "name residues count" from the line's first
// character on: its name and its residue word; an empty name when the line is not one. The
// residues are letters of residue_alphabet and gaps ('-' or '.').
struct BlockLine {
  std::string_view name, residues;
};

BlockLine ReadBlockLine(std::string_view l, const ResidueCharMap& map) {
  if (l.empty() || IsWhiteSpace(l[0]) || l[0] == '!') return {};
  std::string_view words[3];
  std::size_t count = 0;
  for (std::size_t i = 0; i < l.size();) {
    if (IsWhiteSpace(l[i])) {
      ++i;
      continue;
    }
    if (count == 3) return {};
    std::size_t end = i;
    while (end < l.size() && !IsWhiteSpace(l[end])) ++end;
    words[count++] = l.substr(i, end - i);
    i = end;
  }
  if (count < 2) return {};
  const std::string_view residues = words[1], number = words[2];
  const auto residue_or_gap = [&map](char c) { return c == '.' || ResidueLetter(map, c) != '\0'; };
  if (!std::all_of(residues.begin(), residues.end(), residue_or_gap)) return {};
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  return {words[0], residues};
}

// Whether the file has the layout of an ALN file whose header names its writer in the writer's
// own words: only blank lines before the header, which begins with a letter; one blank line or
// more after it; then blocks of block lines, each ended by a blank or a conservation line (the
// last of two or more may end with the file), with the same names in the same order in every block
// and, as the columns of an alignment, residue words of one length within each block (the last
// block may be shorter than the others).
bool HasAlnLayout(const SequenceText& text, std::size_t header, const ResidueCharMap& map) {
  for (std::size_t i = 0; i < header; ++i)
    if (!IsBlankLine(text.line(i))) return false;
  const std::string_view head = text.line(header);
  if (!std::isalpha(static_cast<unsigned char>(head[0]))) return false;
  std::size_t i = header + 1;
  if (i >= text.size() || !IsBlockEnd(text.line(i))) return false;
  std::vector<std::string_view> names;
  for (bool first = true;; first = false) {
    while (i < text.size() && IsBlockEnd(text.line(i))) ++i;
    if (i == text.size()) return !names.empty();
    std::size_t k = 0, columns = 0;
    for (; i < text.size() && !IsBlockEnd(text.line(i)); ++i, ++k) {
      const BlockLine line = ReadBlockLine(text.line(i), map);
      if (line.name.empty()) return false;
      if (k == 0)
        columns = line.residues.size();
      else if (line.residues.size() != columns)
        return false;
      if (first)
        names.push_back(line.name);
      else if (k >= names.size() || names[k] != line.name)
        return false;
    }
    if (k != names.size()) return false;
    // A block that runs to the end of the file has no end; the last of several may, as an editor
    // drops a conservation line of blanks at the end.
    if (i == text.size()) return !first;
  }
}

SequenceEntry read_aln_sequence(const SequenceText& text, const std::vector<std::vector<std::size_t>>& blocks,
                                std::size_t k, const ResidueCharMap& map) {
  SequenceEntry e;
  bool named = false;
  for (const auto& block : blocks) {
    if (k >= block.size()) continue;
    const std::string_view l = text.line(block[k]);
    const std::string_view name = WordFrom(l, 0);
    if (!named) e.name = MakeName(name);
    named = true;
    const std::size_t after = static_cast<std::size_t>(name.data() + name.size() - l.data());
    AddResidues(map, WordFrom(l, after), e, kKeep);
  }
  return e;
}

SequenceEntry read_msf_sequence(const SequenceText& text, const std::vector<std::vector<std::size_t>>& blocks,
                                std::size_t k, const ResidueCharMap& map) {
  SequenceEntry e;
  bool named = false;
  const auto gaps = [](char c) { return c == '.' || c == '~' ? '-' : c == '*' ? 'X' : c; };
  for (const auto& block : blocks) {
    if (k >= block.size()) continue;
    const std::string_view l = text.line(block[k]);
    const std::string_view name = WordFrom(l, 0);
    if (!named) e.name = MakeName(name);
    named = true;
    AddResidues(map, l.substr(static_cast<std::size_t>(name.data() + name.size() - l.data())), e, gaps);
  }
  return e;
}

// The code of each letter: its place in residue_alphabet, input_gap_code for '-'.
const std::array<std::uint8_t, 256>& CodeTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);  // -1: not a residue (the readers never pass one)
    for (std::size_t i = 0; i < residue_alphabet.size(); ++i) t[static_cast<unsigned char>(residue_alphabet[i])] = static_cast<std::uint8_t>(i);
    t[static_cast<unsigned char>('-')] = input_gap_code;
    return t;
  }();
  return table;
}

void Encode(std::string_view letters, std::vector<std::uint8_t>& codes) {
  const auto& table = CodeTable();
  const std::size_t n = letters.size();
  for (std::size_t p = 0; p < n; ++p) codes[p + 1] = table[static_cast<unsigned char>(letters[p])];
  codes[n + 1] = sequence_end_code;
}

// The entry's letters turned into codes where they lie, sequence_end_code after them.
std::vector<std::uint8_t> EncodeInPlace(SequenceEntry& e) {
  const auto& table = CodeTable();
  std::vector<std::uint8_t>& codes = e.codes;
  for (std::size_t p = 1; p < codes.size(); ++p) codes[p] = table[codes[p]];
  codes.push_back(sequence_end_code);
  return std::move(codes);
}

// The first pair of equal names (smallest i, then smallest j), as the index of i, or 0.
int FirstDuplicateName(const std::vector<std::string>& names, int n) {
  std::unordered_map<std::string_view, int> first;
  first.reserve(static_cast<std::size_t>(n) * 2);
  int best = 0;
  for (int j = 1; j <= n; ++j) {
    const auto [it, fresh] = first.emplace(names[j], j);
    if (!fresh && (best == 0 || it->second < best)) best = it->second;
  }
  return best;
}

}  // namespace

bool is_aln_blank_line(std::string_view line) { return line.starts_with('!') || is_blank_or_ruler_line(line); }

bool is_nucleotide_text(std::string_view letters) {
  long long all = 0, nucleotides = 0;
  for (const char c : letters) {
    if (c == '-') continue;
    ++all;
    if (c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U' || c == 'N') ++nucleotides;
  }
  return all > 0 && nucleotides > 0 && nucleotides * 100 >= all * 85;
}

void encode_protein_sequence(std::string_view letters, std::vector<std::uint8_t>& codes) { Encode(letters, codes); }
void encode_dna_sequence(std::string_view letters, std::vector<std::uint8_t>& codes) { Encode(letters, codes); }

int count_pir_sequences(const SequenceText& text, std::size_t header, EngineReport& report) {
  int count = 0;
  std::size_t entry = header;
  for (;;) {
    // Each entry: its '>' line, its title line, then residue lines up to one holding '*'.
    std::size_t i = entry + 2;
    bool marked = false;
    for (; i < text.size() && !text.line(i).starts_with('>'); ++i)
      if (Contains(text.line(i), '*')) {
        marked = true;
        break;
      }
    if (!marked) {
      ReplaceWithError(report, kPirMarker);
      return 0;
    }
    ++count;
    std::size_t next = i + 1;
    while (next < text.size() && !text.line(next).starts_with('>')) ++next;
    if (next >= text.size()) return count;
    entry = next;
  }
}

int count_aln_sequences(const SequenceText& text, std::size_t header) {
  const auto blocks = Blocks(text, header + 1, kAlnBlank);
  return blocks.empty() ? 0 : static_cast<int>(blocks.front().size());
}

int count_msf_sequences(const SequenceText& text, std::size_t header) {
  const auto blocks = Blocks(text, AfterMsfDivider(text, header + 1), kMsfBlank);
  return blocks.empty() ? 0 : static_cast<int>(blocks.front().size());
}

int count_rsf_sequences(const SequenceText& text) {
  std::size_t i = 0;
  while (i < text.size() && !EndsWithTwoDots(text.line(i))) ++i;
  int count = 0;
  for (++i; i < text.size(); ++i)
    if (text.line(i).starts_with('{')) ++count;
  return count;
}

Detection detect_sequence_format(const SequenceText& text, AlignmentState& state) {
  Detection d;
  std::size_t h = 0;
  while (h < text.size() && is_blank_or_ruler_line(text.line(h))) ++h;
  if (h == text.size()) return d;
  d.header = h;

  // The line as the keywords are compared with it, read where it lies: its first seven characters
  // upper-cased. Keywords are visible characters, so what follows the line's last visible one
  // takes part only in the test for ".." at its end.
  const std::string_view line = text.line(h);
  std::string head(line.substr(0, 32));
  for (std::size_t i = 0; i < head.size() && i < 7; ++i)
    head[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[i])));
  const auto starts = [&head](std::string_view keyword) { return std::string_view(head).starts_with(keyword); };
  const auto msf_header = [&] {
    if (head.find("MSF") == std::string::npos && line.find("MSF", 7) == std::string_view::npos) return false;
    std::size_t end = line.size();
    while (end > 0 && !std::isgraph(static_cast<unsigned char>(line[end - 1]))) --end;
    return line.substr(0, end).ends_with("..");
  };

  // A MEGA file: "#mega" in any case, alone on the first line, which no GDE entry line is.
  const auto mega_header = [&] {
    std::size_t end = line.size();
    while (end > 0 && !std::isgraph(static_cast<unsigned char>(line[end - 1]))) --end;
    return end == 5 && starts("#MEGA");
  };

  bool& is_dna = state.context.is_dna;
  const auto count_first_chars = [&](char c) {
    int n = 0;
    for (std::size_t i = h + 1; i < text.size(); ++i)
      if (text.line(i).starts_with(c)) ++n;
    return n;
  };
  if (starts("ID")) {
    d.format = SequenceFormat::Embl;
    d.count = 1;
    for (std::size_t i = h + 1; i < text.size(); ++i)
      if (text.line(i).starts_with("ID")) ++d.count;
  } else if (starts("ALN")) {
    d.format = SequenceFormat::Aln;
    d.count = count_aln_sequences(text, h);
  } else if (starts("PILEUP")) {
    d.format = SequenceFormat::Msf;
  } else if (starts("!!AA_MULTIPLE_ALIGNMENT")) {
    d.format = SequenceFormat::Msf;
    is_dna = false;
  } else if (starts("!!NA_MULTIPLE_ALIGNMENT")) {
    d.format = SequenceFormat::Msf;
    is_dna = true;
  } else if (msf_header()) {
    d.format = SequenceFormat::Msf;
  } else if (starts("!!RICH_SEQUENCE")) {
    d.format = SequenceFormat::Rsf;
    d.count = count_rsf_sequences(text);
  } else if (starts("#NEXUS")) {
    d.format = SequenceFormat::Nexus;
  } else if (mega_header()) {
    d.format = SequenceFormat::Mega;
  } else if (line.starts_with('>')) {
    d.format = line.size() > 3 && line[3] == ';' ? SequenceFormat::Pir : SequenceFormat::Pearson;
    d.count = d.format == SequenceFormat::Pir ? count_pir_sequences(text, h, state.report) : 1 + count_first_chars('>');
  } else if (line.starts_with('%') || line.starts_with('#') || line.starts_with('"')) {
    d.format = SequenceFormat::Gde;
    if (line[0] != '"') is_dna = line[0] == '#';
    d.gde_kind = is_dna ? '#' : '%';
    d.count = (line[0] == '"' ? 0 : 1) + count_first_chars(d.gde_kind);
  } else if (HasAlnLayout(text, h, state.context.residues.residue_char_map)) {
    d.format = SequenceFormat::Aln;
    d.count = count_aln_sequences(text, h);
  }
  if (d.format == SequenceFormat::Msf) d.count = count_msf_sequences(text, h);
  return d;
}

int read_sequence_file(AlignmentState& state) {
  EngineReport& report = state.report;
  const std::string& path = state.context.settings.infile;
  std::optional<InputBytes> content;
  try {
    // A folder, a FIFO or a device is a file that cannot be opened (and is never waited on).
    ReadFault fault;
    content = ReadRegularFileBytes(path, &fault);
    if (!content) {
      AppendError(report, WithReadFault("Could not open sequence file " + path, fault));
      return -1;
    }
  } catch (const std::bad_alloc&) {
    ReplaceWithError(report, kOutOfMemory);
    return 0;
  } catch (const std::length_error&) {
    ReplaceWithError(report, kOutOfMemory);
    return 0;
  }
  return read_sequence_text(state, std::move(*content));
}

int read_sequence_text(AlignmentState& state, InputBytes content) {
  EngineReport& report = state.report;
  // Byte-order marks at the start of the text or of a line are no text, whether the bytes came
  // from a file or a pipe, from one file or from several joined.
  content.Shrink(DropByteOrderMarks(content.data(), content.size()));
  try {
    const SequenceText text(std::move(content));
    const Detection d = detect_sequence_format(text, state);
    state.input_format = d.format;
    // Formats that are known but not read.
    if (d.format == SequenceFormat::Nexus || d.format == SequenceFormat::Mega) {
      ReplaceWithError(report,
                       d.format == SequenceFormat::Nexus ? "Cannot read nexus format." : "Cannot read mega format.");
      return 0;
    }
    if (d.count <= 0) return 0;

    SequenceSet& set = state.sequences;
    free_sequence_arrays(set, set.allocated);
    alloc_sequence_arrays(set, d.count);

    const ResidueCharMap& map = state.context.residues.residue_char_map;
    PlainReader plain(text, map, d.format, d.gde_kind);
    std::vector<std::vector<std::size_t>> blocks;
    if (d.format == SequenceFormat::Aln) blocks = Blocks(text, d.header + 1, kAlnBlank);
    if (d.format == SequenceFormat::Msf) blocks = Blocks(text, AfterMsfDivider(text, d.header + 1), kMsfBlank);

    std::size_t longest = 0;
    for (int i = 1; i <= d.count; ++i) {
      set.output_order[i] = i;
      const auto k = static_cast<std::size_t>(i - 1);
      SequenceEntry e = d.format == SequenceFormat::Aln   ? read_aln_sequence(text, blocks, k, map)
                        : d.format == SequenceFormat::Msf ? read_msf_sequence(text, blocks, k, map)
                                                          : plain.Next();
      if (e.length() == 0) throw ReadRefused(kFormatError);
      if (e.name.empty()) throw ReadRefused("Sequence " + std::to_string(i) + " has no name.");
      if (HasControlByte(e.name)) {
        throw ReadRefused("The name of sequence " + std::to_string(i) + ", \"" + Shown(e.name) +
                          "\", holds a control character.");
      }
      const int length = static_cast<int>(e.length());
      set.seq_lengths[i] = length;
      set.seq_names[i] = std::move(e.name);
      set.seq_titles[i] = std::move(e.title);
      if (i == 1) state.context.is_dna = is_nucleotide_text(e.letters());
      longest = std::max(longest, e.length());
      // DNA and protein letters have the same codes.
      set.seq_codes[i] = EncodeInPlace(e);
    }
    state.max_alignment_length = static_cast<int>(2 * longest);

    if (const int i = FirstDuplicateName(set.seq_names, d.count); i > 0) {
      AppendError(report, "Multiple sequences found with same name, " + set.seq_names[i] + " (first " +
                              std::to_string(kMaxNameLength) + " chars are significant).");
      return 0;
    }
    std::size_t widest = 10;
    for (int i = 1; i <= d.count; ++i) widest = std::max(widest, set.seq_names[i].size());
    state.longest_name = static_cast<int>(widest);
    return d.count;
  } catch (const ReadRefused& e) {
    ReplaceWithError(report, e.what());
  } catch (const std::bad_alloc&) {
    ReplaceWithError(report, kOutOfMemory);
  } catch (const std::length_error&) {
    ReplaceWithError(report, kOutOfMemory);
  }
  return 0;
}

}  // namespace kauri::alignment
