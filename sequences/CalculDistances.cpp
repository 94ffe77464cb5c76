#include "sequences/CalculDistances.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>

#include "engine/EngineContext.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "sequences/DistanceMethode.h"
#include "sequences/SitePlanes.h"

namespace kauri {

namespace {

constexpr std::string_view kResidueAlphabet = "-?ARNDCEQGHILKMFPSTWYVU";
constexpr std::string_view kAmbiguityCodes = "BDHKMNRSVWY";
constexpr int kEnd = -1;

const char* const kNameSeparator =
    "Incorrect Phylip format. Object names and sequences\nmust be separated by at least one space.";
const char* const kMemory = "Insufficient memory capacity.";

// One character at a time; a carriage return before a line feed is not part of the text.
class TextSource {
 public:
  explicit TextSource(std::istream& in) : in_(in) {}
  int Get() {
    int c = in_.get();
    if (c == '\r' && in_.peek() == '\n') c = in_.get();
    return c == std::char_traits<char>::eof() ? kEnd : c;
  }

 private:
  std::istream& in_;
};

bool IsSpaceOrTab(int c) { return c == ' ' || c == '\t'; }

// The rest of the count line, up to and including its line end: whatever a writer puts after the
// two counts (a blank, a tab, an option letter) is no part of the first name.
void SkipCountLine(TextSource& src) {
  int c = src.Get();
  while (c != '\n' && c != kEnd) c = src.Get();
}

// An upper-cased letter that stands for more than one base.
bool IsAmbiguityCode(char upper) { return kAmbiguityCodes.find(upper) != std::string_view::npos; }

// An upper-cased base of DNA or RNA.
bool IsBase(char upper) { return upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T' || upper == 'U'; }

double Defined(double d) { return std::isfinite(d) ? d : UndefinedDistance; }

// The letters that tell DNA from proteins. N (any base, or asparagine), '-', '?' and characters
// that are neither residues nor B tell nothing and are not counted.
struct LetterShares {
  long long letters = 0;       // the letters counted
  long long codes = 0;         // of them, the codes of two or three bases (B D H K M R S V W Y)
  bool proteinLetter = false;  // a letter that is neither a base nor a code (E F I L P Q)

  void Add(char upper) {
    if (upper == 'N' || upper == '-' || upper == '?') return;
    if (kResidueAlphabet.find(upper) == std::string_view::npos && upper != 'B') return;
    ++letters;
    if (IsAmbiguityCode(upper)) ++codes;
    else if (!IsBase(upper)) proteinLetter = true;
  }
  // Codes beyond a tenth: real DNA holds few of them, a protein rich in A, G, S, Y and V many.
  [[nodiscard]] bool ManyCodes() const { return 10 * codes > letters; }
  // No letter of proteins only and codes no more than a tenth: the bases are then the other nine
  // tenths of the letters, so their share decides nothing of its own.
  [[nodiscard]] bool Nucleotides() const { return !proteinLetter && !ManyCodes(); }
};

// The state of one reading's character checks, over all blocks. Whether the data are nucleotides
// or proteins is known only at the end (the share of the codes), so the checks that depend on it
// are made by Finish.
class CharacterCheck {
 public:
  CharacterCheck(Ui& ui, bool& nucleotide, int model, bool quiet, bool typeGiven)
      : ui_(ui), nucleotide_(nucleotide), model_(model), quiet_(quiet), typeGiven_(typeGiven) {}

  // False when the reading must be refused (the message has been shown).
  bool Accept(char c) {
    const char upper = sites::Upper(c);
    if (kResidueAlphabet.find(upper) == std::string_view::npos && upper != 'B') {
      if (!Unknown(c)) return false;
    } else if (upper != 'N' && upper != '-' && upper != '?') {
      shares_.Add(upper);
      if (IsBase(upper)) {
        if (upper == 'T') sawT_ = true;
        if (upper == 'U') sawU_ = true;
      } else {
        if (firstProtein_ == 0) firstProtein_ = upper;
        if (upper == 'B' && firstB_ == 0) firstB_ = c;
      }
    }
    return true;
  }

  // Decides the data type (unless it was given) and makes the checks that depend on it. False
  // when the reading must be refused.
  bool Finish() {
    if (!typeGiven_) nucleotide_ = shares_.Nucleotides();
    // B is an ambiguity code of DNA but no amino acid.
    if (!nucleotide_ && firstB_ != 0 && !Unknown(firstB_)) return false;
    if (sawT_ && sawU_ && nucleotide_) {
      if (model_ == kModelUncorrected) {
        Warn("The characters U and T are both present in this file !");
      } else {
        ui_.ShowMessage(
            "Sequence file contains ambiguous characters U and T !\nKauri cannot decide whether this file "
            "contains DNA or RNA sequences.",
            MessageIcon::Stop);
        return false;
      }
    } else if (sawU_ && !nucleotide_) {
      ui_.ShowMessage(std::string("Sequence file contains ambiguous characters U (not a protein) and ") +
                          firstProtein_ +
                          " (not a nucleotide).\nKauri cannot decide whether this file contains nucleotides or "
                          "proteins.",
                      MessageIcon::Stop);
      return false;
    }
    return true;
  }

 private:
  // A character that is neither a residue nor a base: a warning with uncorrected distances (the
  // character stays a site), a refusal otherwise.
  bool Unknown(char c) {
    const std::string text = std::string("Character ") + c + " is not a protein or nucleotide";
    if (model_ != kModelUncorrected) {
      ui_.ShowMessage(text, MessageIcon::Stop);
      return false;
    }
    Warn(text);
    return true;
  }
  void Warn(const std::string& text) {
    if (quiet_ || warned_) return;
    warned_ = true;
    ui_.ShowMessage(text, MessageIcon::Exclamation);
  }
  Ui& ui_;
  bool& nucleotide_;
  int model_;
  bool quiet_;
  bool typeGiven_;
  bool sawT_ = false, sawU_ = false, warned_ = false;
  LetterShares shares_;
  char firstProtein_ = 0;  // the first letter other than a base or N
  char firstB_ = 0;
};

void Refuse(Ui& ui, const std::string& text) { ui.ShowMessage(text, MessageIcon::Stop); }

std::string OutOfAlignment(const AlignedSequences& data, int object, int site) {
  return "Incorrect Phylip format. The sequences are out of alignment at site " + std::to_string(site) +
         " of object " + data.names[object] + ".";
}

// Every sequence must end a block at the same site as the first one; a shorter or longer line
// would leave sites unread or overwritten.
bool Aligned(const AlignedSequences& data, const std::vector<int>& next, int n, Ui& ui) {
  for (int i = 2; i <= n; ++i)
    if (next[i] != next[1]) {
      Refuse(ui, OutOfAlignment(data, i, std::min(next[i], next[1])));
      return false;
    }
  return true;
}

int ReadSquareMatrix(std::istream& in, AlignedSequences& data, int n, Ui& ui) {
  TextSource src(in);
  for (int i = 1; i <= n; ++i) {
    std::string& name = data.names[i];
    name.clear();
    for (;;) {
      const int c = src.Get();
      if (c == kEnd) {
        Refuse(ui, "Incorrect Phylip format. The file ends before the matrix is complete.");
        return -1;
      }
      if (c == '\n' || c == '\r') continue;
      if (IsSpaceOrTab(c)) break;
      if (static_cast<int>(name.size()) == kMaxSequenceName) {
        Refuse(ui, "Incorrect Phylip format. The name of object " + std::to_string(i) + " has more than " +
                       std::to_string(kMaxSequenceName) + " characters.");
        return -1;
      }
      name.push_back(static_cast<char>(c));
    }
    for (int j = 1; j <= n; ++j) {
      double v = 0.0;
      if (!(in >> v)) {
        Refuse(ui, in.eof() ? std::string("Incorrect Phylip format. The file ends before the matrix is complete.")
                            : "Incorrect Phylip format. Value " + std::to_string(j) + " of object " + name +
                                  " is not a number.");
        return -1;
      }
      data.matrix[i][j] = v;
    }
  }
  return 0;
}

}  // namespace

bool AlignedSequences::Allocate(int objects, int sites) {
  try {
    names.assign(static_cast<std::size_t>(objects) + 1, std::string());
    sequences.clear();
    if (sites > 0) sequences.assign(static_cast<std::size_t>(objects) + 1, std::string(static_cast<std::size_t>(sites) + 1, '\0'));
    matrix = SquareDistances(objects);
    n = objects;
    length = sites;
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  names.clear();
  sequences.clear();
  matrix = SquareDistances();
  return false;
}

int ReadSequenceCounts(std::istream& in, int& n, int& length, Ui& ui) {
  SkipByteOrderMark(in);
  long long objects = 0, sites = 0;
  if (!(in >> objects >> sites) || objects < 1 || sites < 0 || objects > 1000000000LL || sites > 1000000000LL) {
    Refuse(ui,
           "Incorrect Phylip format. The first line must give the number of objects (at least 1) and the number "
           "of sites.");
    return -1;
  }
  // A header that promises more than the file holds is refused before anything is allocated;
  // a file that ends with its counts holds nothing more.
  bool sized = in.eof();
  unsigned long long remaining = 0;
  const std::streampos here = sized ? std::streampos(-1) : in.tellg();
  if (here != std::streampos(-1)) {
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end != std::streampos(-1)) {
      sized = true;
      remaining = static_cast<unsigned long long>(end - here);
    }
  }
  const unsigned long long needed = sites > 0 ? static_cast<unsigned long long>(objects) * sites
                                              : static_cast<unsigned long long>(objects) * objects;
  if (sized && needed > remaining) {
    Refuse(ui, "Incorrect Phylip format. The file is shorter than the " + std::to_string(objects) +
                   " objects of " + std::to_string(sites) + " sites announced on its first line.");
    return -1;
  }
  n = static_cast<int>(objects);
  length = static_cast<int>(sites);
  return 0;
}

int CCalculDistances::ReadPhylipSequences(std::istream& in, AlignedSequences& data, int n, int length,
                                          bool& nucleotide, int model, bool quiet, bool typeGiven) {
  if (n < 1 || length < 0 || static_cast<int>(data.names.size()) < n + 1 ||
      (length > 0 && static_cast<int>(data.sequences.size()) < n + 1) || data.matrix.n() < n) {
    Refuse(m_ui, "Incorrect Phylip format. The first line must give the number of objects (at least 1) and the "
                 "number of sites.");
    return -1;
  }
  TextSource src(in);
  SkipCountLine(src);
  if (length == 0) return ReadSquareMatrix(in, data, n, m_ui);

  CharacterCheck check(m_ui, nucleotide, model, quiet, typeGiven);
  // A look at the run's window every few tens of thousands of sites read.
  WorkPoll poll = WorkPoll::Of(m_workers.run());
  std::vector<int> next(static_cast<std::size_t>(n) + 1, 1);  // next position of each sequence

  for (int i = 1; i <= n; ++i) {
    std::string& name = data.names[i];
    name.clear();
    int c = 0;
    for (;;) {
      c = src.Get();
      if (IsSpaceOrTab(c)) break;
      if (c == kEnd || static_cast<int>(name.size()) == kMaxSequenceName) {
        Refuse(m_ui, kNameSeparator);
        return -1;
      }
      name.push_back(static_cast<char>(c));
    }
    while (IsSpaceOrTab(c)) c = src.Get();
    std::string& s = data.sequences[i];
    for (; c != '\n' && c != kEnd; c = src.Get()) {
      if (c == ' ') continue;
      if (next[i] > length) {
        Refuse(m_ui, "Incorrect Phylip format. The sequence of " + name + " has more than " + std::to_string(length) +
                         " sites.");
        return -1;
      }
      if (!check.Accept(static_cast<char>(c))) return -1;
      s[next[i]++] = static_cast<char>(c);
    }
    poll.Spend(next[i] + 1);
  }
  if (!Aligned(data, next, n, m_ui)) return -1;

  int p = next[n];
  while (p <= length) {
    for (int i = 1; i <= n; ++i) {
      std::string& s = data.sequences[i];
      int c = src.Get();
      while (IsSpaceOrTab(c) || c == '\n') c = src.Get();
      for (;; c = src.Get()) {
        if (c == '\n') break;
        if (c == kEnd) {
          Refuse(m_ui, "Incorrect Phylip format. The file ends before the sequences hold " + std::to_string(length) +
                           " sites.");
          return -1;
        }
        if (IsSpaceOrTab(c)) continue;
        if (!check.Accept(static_cast<char>(c))) return -1;
        s[next[i]++] = static_cast<char>(c);
        if (next[i] > length) {
          src.Get();  // the character after a complete sequence is dropped
          break;
        }
      }
      poll.Spend(next[i] - p + 1);
    }
    if (!Aligned(data, next, n, m_ui)) return -1;
    p = next[n];
  }
  return check.Finish() ? 0 : -1;
}

void CCalculDistances::FreeMatrices(AlignedSequences& data) {
  data.names.clear();
  data.names.shrink_to_fit();
  data.sequences.clear();
  data.sequences.shrink_to_fit();
  data.matrix = SquareDistances();
}

namespace {

void ZeroDiagonal(SquareDistances& m, int n) {
  for (int i = 1; i <= n; ++i) m[i][i] = 0.0;
}

void Store(SquareDistances& m, int i, int j, double d) {
  d = Defined(d);
  m[i][j] = d;
  m[j][i] = d;
}

// Rough word operations of the formulas that turn one pair's counts into its distance, for the
// workers' threshold.
constexpr double kFormulaCost = 50;
constexpr double kTajimaCost = 100;
constexpr double kLogDetCost = 200;
constexpr double kF84Cost = 3000;  // up to 100 steps of its search
// Word operations of about a quarter of a second on one processor: a second or more on a slow or
// busy machine.
constexpr double kLongDistanceWork = 1 << 28;

// Every pair from its compared-site and equal-site counts.
template <class Formula>
void FromEquality(const std::vector<std::string>& seq, SquareDistances& m, int n, int length,
                  sites::Workers& workers, Formula formula) {
  sites::PlaneTable table{};
  for (int c = 0; c < 256; ++c)
    if (!sites::IsGapOrMissing(static_cast<char>(c))) table[c] |= 1u << sites::eq::NG;
  const int codes = sites::AddCodePlanes(table, sites::eq::Code, seq, n, length, &workers);
  const sites::SitePlanes planes(seq, n, length, sites::eq::Code + codes, table, workers);
  ZeroDiagonal(m, n);
  sites::ForEachRow(n, workers, planes.PairCost(kFormulaCost), [&](int i) {
    std::vector<sites::EqualityCounts> row(static_cast<std::size_t>(n) + 1);
    sites::CountEquality(planes, codes, i, n, row.data());
    for (int j = i + 1; j <= n; ++j) Store(m, i, j, formula(row[j]));
  });
}

template <class Formula>
void FromSubstitutions(const std::vector<std::string>& seq, SquareDistances& m, int n, int length,
                       sites::Workers& workers, Formula formula) {
  using namespace sites::subst;
  sites::PlaneTable table{};
  for (int c = 0; c < 256; ++c) {
    const char u = sites::Upper(static_cast<char>(c));
    std::uint32_t bits = 0;
    if (!sites::IsGapOrMissing(static_cast<char>(c))) bits |= 1u << NG;
    if (u == 'A' || u == 'G') bits |= 1u << R;
    if (u == 'C' || u == 'T' || u == 'U') bits |= 1u << Y;
    if (u == 'A') bits |= 1u << A;
    if (u == 'G') bits |= 1u << G;
    if (u == 'C') bits |= 1u << C;
    if (u == 'T' || u == 'U') bits |= 1u << TU;
    if (u == 'G' || u == 'C') bits |= 1u << GCs;  // either case, as the classes above
    table[c] = bits;
  }
  const sites::SitePlanes planes(seq, n, length, Count, table, workers);
  ZeroDiagonal(m, n);
  sites::ForEachRow(n, workers, planes.PairCost(kFormulaCost), [&](int i) {
    std::vector<sites::SubstitutionCounts> row(static_cast<std::size_t>(n) + 1);
    sites::CountSubstitutions(planes, i, n, row.data());
    for (int j = i + 1; j <= n; ++j) Store(m, i, j, formula(row[j]));
  });
}

// Uncorrected distance with the gap penalty; not a number when no site counts.
double Uncorrected(const sites::EqualityCounts& c, int length, double penalty) {
  const double g = length - c.compared;
  return 1.0 - c.matches / ((length - g) + g * penalty);
}

double JukesCantor(double p, double b) {
  const double x = 1.0 - p / b;
  return x > 0.0 ? -b * std::log(x) : UndefinedDistance;
}

double Kimura2p(double P, double Q) {
  if (1.0 - 2.0 * Q < 0.0) return UndefinedDistance;
  const double e = (1.0 - 2.0 * P - Q) * std::sqrt(1.0 - 2.0 * Q);
  return e > 0.0 ? -0.5 * std::log(e) : UndefinedDistance;
}

}  // namespace

void CCalculDistances::UncorrectedDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                            int length, double penalty) {
  FromEquality(seq, matrix, n, length, m_workers,
               [&](const sites::EqualityCounts& c) { return Uncorrected(c, length, penalty); });
}

void CCalculDistances::UncorrectedDistancesProt(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                                int length, double penalty) {
  UncorrectedDistances(seq, matrix, n, length, penalty);
}

void CCalculDistances::JukesCantorDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                            int length, double penalty) {
  FromEquality(seq, matrix, n, length, m_workers,
               [&](const sites::EqualityCounts& c) { return JukesCantor(Uncorrected(c, length, penalty), 0.75); });
}

void CCalculDistances::JukesCantorDistancesProt(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                                int length, double penalty) {
  FromEquality(seq, matrix, n, length, m_workers,
               [&](const sites::EqualityCounts& c) { return JukesCantor(Uncorrected(c, length, penalty), 0.95); });
}

void CCalculDistances::KimuraProteinDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                              int length) {
  FromEquality(seq, matrix, n, length, m_workers, [](const sites::EqualityCounts& c) {
    const double p = 1.0 - static_cast<double>(c.matches) / c.compared;
    const double x = 1.0 - p - 0.2 * p * p;
    return x > 0.0 ? -std::log(x) : UndefinedDistance;
  });
}

void CCalculDistances::Kimura2pDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                         int length) {
  FromSubstitutions(seq, matrix, n, length, m_workers, [](const sites::SubstitutionCounts& c) {
    const double L = c.compared;
    return Kimura2p(c.transitions / L, c.transversions / L);
  });
}

void CCalculDistances::TamuraDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                       int length) {
  FromSubstitutions(seq, matrix, n, length, m_workers, [](const sites::SubstitutionCounts& c) {
    const double L = c.compared;
    const double P = c.transitions / L, Q = c.transversions / L;
    const double gi = c.gcI, gj = c.gcJ;
    const double C = (gi + gj) / L - 2.0 * gi * gj / (L * L);
    const double u1 = 1.0 - P / C - Q;
    const double u2 = 1.0 - 2.0 * Q;
    if (u1 > 0.0 && u2 > 0.0) return -C * std::log(u1) - 0.5 * (1.0 - C) * std::log(u2);
    return UndefinedDistance;
  });
}

int CCalculDistances::JinNeiGammaDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                           int length, double a) {
  try {
    FromSubstitutions(seq, matrix, n, length, m_workers, [a](const sites::SubstitutionCounts& c) {
      const double L = c.compared;
      const double ts = c.transitions, tv = c.transversions;
      double pairA = a;
      if (a == -1.0) {
        // Each compared site scores 1 for a transition, 2 for a transversion, 0 otherwise.
        const double mu = (ts + 2.0 * tv) / L;
        const double none = L - ts - tv;
        const double variance = (none * mu * mu + ts * (mu - 1.0) * (mu - 1.0) + tv * (mu - 2.0) * (mu - 2.0)) / L;
        pairA = mu * mu / variance;
      }
      const double P = ts / L, Q = tv / L;
      return (pairA / 2.0) *
             (std::pow(1.0 - 2.0 * P - Q, -1.0 / pairA) + 0.5 * std::pow(1.0 - 2.0 * Q, -1.0 / pairA) - 1.5);
    });
  } catch (const std::bad_alloc&) {
    m_ui.ShowMessage(kMemory, MessageIcon::Stop);
    return -1;
  }
  return 0;
}

void CCalculDistances::TajimaNeiDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                          int length) {
  using namespace sites::tajima;
  sites::PlaneTable table{};
  for (int c = 0; c < 256; ++c) {
    const char u = sites::Upper(static_cast<char>(c));
    std::uint32_t bits = sites::IsGapOrMissing(static_cast<char>(c)) ? 0u : 1u << NG;
    if (u == 'A') bits |= 1u << A;
    if (u == 'T') bits |= 1u << T;
    if (u == 'C') bits |= 1u << C;
    if (u == 'G') bits |= 1u << G;
    table[c] = bits;
  }
  const int codes = sites::AddCodePlanes(table, Code, seq, n, length, &m_workers);
  const sites::SitePlanes planes(seq, n, length, Code + codes, table, m_workers);
  ZeroDiagonal(matrix, n);
  static constexpr int kPairBases[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  sites::ForEachRow(n, m_workers, planes.PairCost(kTajimaCost), [&](int i) {
    std::vector<sites::TajimaCounts> row(static_cast<std::size_t>(n) + 1);
    sites::CountTajima(planes, codes, i, n, row.data());
    for (int j = i + 1; j <= n; ++j) {
      const sites::TajimaCounts& c = row[j];
      const double L = c.compared;
      double f[4];
      for (int k = 0; k < 4; ++k) f[k] = c.base[k] / (2.0 * L);
      double h = 0.0;
      for (int k = 0; k < 6; ++k) {
        const double x = c.pair[k] / L;
        h += x * x / (f[kPairBases[k][0]] * f[kPairBases[k][1]]);
      }
      h /= 2.0;
      double S = 0.0;
      for (double fk : f) S += fk * fk;
      const double p = 1.0 - c.matches / L;
      const double b = (1.0 - S + p * p / h) / 2.0;
      const double u = 1.0 - p / b;
      Store(matrix, i, j, u > 0.0 ? -b * std::log(u) : UndefinedDistance);
    }
  });
}

namespace {

// A, C, G, T at planes 0..3, U with T; any other character is in none.
sites::PlaneTable StateTable() {
  sites::PlaneTable table{};
  for (int c = 0; c < 256; ++c) {
    const char u = sites::Upper(static_cast<char>(c));
    if (u == 'A') table[c] = 1u << 0;
    if (u == 'C') table[c] = 1u << 1;
    if (u == 'G') table[c] = 1u << 2;
    if (u == 'T' || u == 'U') table[c] = 1u << 3;
  }
  return table;
}

std::vector<std::array<int, 4>> StateCounts(const std::vector<std::string>& seq, int n, int length,
                                            const sites::PlaneTable& table, const sites::Workers& workers) {
  std::vector<std::array<int, 4>> counts(static_cast<std::size_t>(n) + 1, std::array<int, 4>{});
  for (int i = 1; i <= n; ++i) {
    workers.PassedSequence(i, length);
    for (int k = 1; k <= length; ++k) {
      const std::uint32_t m = table[static_cast<unsigned char>(seq[i][k])];
      for (int x = 0; x < 4; ++x)
        if (m & (1u << x)) ++counts[i][x];
    }
  }
  return counts;
}

}  // namespace

double CCalculDistances::LogDetLogDeterminant(std::array<std::array<double, 5>, 5>& F) {
  double det = 1.0;
  for (int k = 1; k <= 4; ++k) {
    if (F[k][k] == 0.0) {
      int r = k + 1;
      while (r <= 4 && F[r][k] == 0.0) ++r;
      if (r > 4) return -1.0;
      std::swap(F[k], F[r]);
      det = -det;
    }
    const double pivot = F[k][k];
    det *= pivot;
    for (int c = 1; c <= 4; ++c) F[k][c] /= pivot;
    for (int r = 1; r <= 4; ++r) {
      if (r == k) continue;
      const double t = F[r][k];
      F[r][k] = 0.0;
      for (int c = 1; c <= 4; ++c)
        if (c != k) F[r][c] -= t * F[k][c];
    }
  }
  if (!(det > 0.0)) return -1.0;
  return std::log(det);
}

void CCalculDistances::LogDetDistances(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                       int length) {
  // Only the sites where both sequences hold a base count: F has no row or column for a gap, a
  // missing base or an ambiguity code, and the base counts are F's row and column sums, so they
  // cover the same sites. On data of bases only they are each sequence's own counts.
  const sites::PlaneTable table = StateTable();
  const sites::SitePlanes planes(seq, n, length, 4, table, m_workers);
  ZeroDiagonal(matrix, n);
  sites::ForEachRow(n, m_workers, planes.PairCost(kLogDetCost), [&](int i) {
    std::vector<sites::Divergence> row(static_cast<std::size_t>(n) + 1);
    sites::CountDivergence(planes, i, n, row.data());
    for (int j = i + 1; j <= n; ++j) {
      std::array<std::array<double, 5>, 5> F{};
      int countI[4] = {0, 0, 0, 0}, countJ[4] = {0, 0, 0, 0};
      for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) {
          F[u + 1][v + 1] = row[j][u][v];
          countI[u] += row[j][u][v];
          countJ[v] += row[j][u][v];
        }
      // A zero count leaves a zero row or column, so the determinant is 0 and the pair undefined
      // before any logarithm of a count is taken (no common site at all included).
      const double l = LogDetLogDeterminant(F);
      if (l == -1.0) {
        Store(matrix, i, j, UndefinedDistance);
        continue;
      }
      double logs = 0.0;
      for (int x = 0; x < 4; ++x)
        logs += std::log(static_cast<double>(countI[x])) + std::log(static_cast<double>(countJ[x]));
      Store(matrix, i, j, -0.25 * (l - 0.5 * logs));
    }
  });
}

CCalculDistances::F84Values CCalculDistances::F84Parameters(const std::vector<std::string>& seq, int n, int length,
                                                            bool quiet) {
  F84Values v;
  double count[4] = {0, 0, 0, 0};  // A, C, G, T
  double gaps = 0;
  for (int i = 1; i <= n; ++i) {
    m_workers.PassedSequence(i, length);
    for (int k = 1; k <= length; ++k) {
      const char c = seq[i][k];
      switch (sites::Upper(c)) {
        case 'A': ++count[0]; break;
        case 'C': ++count[1]; break;
        case 'G': ++count[2]; break;
        case 'T': ++count[3]; break;
        case '-':
        case '?': ++gaps; break;
        default: break;
      }
    }
  }
  const double total = static_cast<double>(n) * length - gaps;
  v.fA = count[0] / total;
  v.fC = count[1] / total;
  v.fG = count[2] / total;
  v.fT = count[3] / total;
  v.R = v.fA + v.fG;
  v.Y = v.fC + v.fT;
  v.fAR = v.fA / v.R;
  v.fCY = v.fC / v.Y;
  v.fGR = v.fG / v.R;
  v.fTY = v.fT / v.Y;
  const double aa = v.ttratio * v.R * v.Y - v.fA * v.fG - v.fC * v.fT;
  const double bb = v.fA * v.fGR + v.fC * v.fTY;
  double xi = aa / (aa + bb);
  double xv = 1.0 - xi;
  if (xi < 0.0) {
    if (!quiet) m_ui.ShowMessage("This transition/transversion ratio is impossible with these base frequencies");
    xi = 0.0;
    xv = 1.0;
    v.ttratio = (v.fA * v.fG + v.fC * v.fT) / (v.R * v.Y);
    if (!quiet) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%f", v.ttratio);
      m_ui.ShowMessage(std::string("Transition/transversion parameter reset\nso transition/transversion ratio is ") +
                       buffer);
    }
  }
  for (double* f : {&v.fA, &v.fC, &v.fG, &v.fT})
    if (!(*f > 0.0)) *f = 0.000001;
  v.xv = xv;
  v.fracchange = xi * (2.0 * v.fA * v.fGR + 2.0 * v.fC * v.fTY) +
                 xv * (1.0 - v.fA * v.fA - v.fC * v.fC - v.fG * v.fG - v.fT * v.fT);
  return v;
}

void CCalculDistances::F84Distances(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                                    bool quiet) {
  const F84Values f = F84Parameters(seq, n, length, quiet);
  // Site terms depend only on the classes of the two characters: A, C, G, T (and U), or
  // neither (a gap, a missing base).
  const double freq[4] = {f.fA, f.fC, f.fG, f.fT};
  const double ratio[4] = {f.fAR, f.fCY, f.fGR, f.fTY};
  double S1[5][5], S2[5][5], S3[5][5];
  for (int ci = 0; ci < 5; ++ci)
    for (int cj = 0; cj < 5; ++cj) {
      double v[4], e[4];
      const double px = ci < 4 ? freq[ci] : 1.0;
      const double py = cj < 4 ? freq[cj] : 1.0;
      for (int x = 0; x < 4; ++x) {
        v[x] = ci < 4 ? (x == ci ? freq[x] : 0.0) : freq[x];
        e[x] = cj < 4 ? (x == cj ? 1.0 : 0.0) : 1.0;
      }
      S1[ci][cj] = px * py;
      S2[ci][cj] = (v[0] + v[2]) * (e[0] * ratio[0] + e[2] * ratio[2]) +
                   (v[1] + v[3]) * (e[1] * ratio[1] + e[3] * ratio[3]);
      S3[ci][cj] = e[0] * v[0] + e[1] * v[1] + e[2] * v[2] + e[3] * v[3];
    }
  const double xv = f.xv;

  const sites::PlaneTable table = StateTable();
  const sites::SitePlanes planes(seq, n, length, 4, table, m_workers);
  const auto counts = StateCounts(seq, n, length, table, m_workers);
  ZeroDiagonal(matrix, n);
  sites::ForEachRow(n, m_workers, planes.PairCost(kF84Cost), [&](int i) {
    std::vector<sites::Divergence> row(static_cast<std::size_t>(n) + 1);
    sites::CountDivergence(planes, i, n, row.data());
    for (int j = i + 1; j <= n; ++j) {
      double c[5][5] = {};
      double rest = length;
      for (int x = 0; x < 4; ++x) {
        double rowSum = 0.0, colSum = 0.0;
        for (int y = 0; y < 4; ++y) {
          c[x][y] = row[j][x][y];
          rowSum += row[j][x][y];
          colSum += row[j][y][x];
          rest -= row[j][x][y];
        }
        c[x][4] = counts[i][x] - rowSum;
        c[4][x] = counts[j][x] - colSum;
      }
      for (int x = 0; x < 4; ++x) rest -= c[x][4] + c[4][x];
      c[4][4] = rest;

      double t = 0.1, step = 0.1;
      for (int counter = 1; counter < 100 && std::fabs(step) > 0.00002; ++counter) {
        double slope = 0.0;
        if (t > 0.0) {
          const double e1 = std::exp(-t), e2 = std::exp(-xv * t);
          for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) {
              if (c[x][y] == 0.0) continue;
              const double P = e1 * S3[x][y] + (e2 - e1) * S2[x][y] + (1.0 - e2) * S1[x][y];
              const double dP = e1 * (S2[x][y] - S3[x][y]) + xv * e2 * (S1[x][y] - S2[x][y]);
              slope += c[x][y] * (dP / P);
            }
        }
        step = slope < 0.0 ? -std::fabs(step) / 2.0 : std::fabs(step);
        t += step;
      }
      Store(matrix, i, j, step >= 0.1 ? UndefinedDistance : t * f.fracchange);
    }
  });
}

bool CCalculDistances::WriteMatrix(const AlignedSequences& data, int n, const std::string& path,
                                   std::string& error) {
  return WriteFileReplacing(
      path,
      [&](std::FILE* f) {
        bool ok = std::fprintf(f, "%d\n", n) > 0;
        for (int i = 1; i <= n && ok; ++i) {
          ok = std::fprintf(f, "%s ", data.names[i].c_str()) > 0;
          for (int j = 1; j <= n && ok; ++j) {
            const double d = data.matrix[i][j];
            ok = (d == UndefinedDistance || !std::isfinite(d)) ? std::fputs("-99      ", f) >= 0
                                                               : std::fprintf(f, "%.6f ", d) > 0;
          }
          ok = ok && std::fputc('\n', f) != EOF;
        }
        return ok;
      },
      error);
}

namespace {

// Every ambiguity code of nucleotide data becomes '?', so that each model, the estimation of
// missing bases and their bit planes see a missing base there.
void MaskAmbiguityCodes(std::vector<std::string>& seq, int n, int length, sites::Workers& workers) {
  std::array<char, 256> to{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    to[static_cast<std::size_t>(c)] = IsAmbiguityCode(sites::Upper(ch)) ? '?' : ch;
  }
  workers.ForEach(1, n, static_cast<double>(n) * length, [&](int i) {
    char* s = seq[static_cast<std::size_t>(i)].data();
    for (int k = 1; k <= length; ++k) s[k] = to[static_cast<unsigned char>(s[k])];
  });
}

// Why the data are no nucleotides, on a line of its own: when they hold only bases and codes, the
// share of the codes ("\nThe ambiguity codes ... make 6 of the 40 letters other than N, more than a
// tenth."); otherwise "\nThe letter 'E' of object Seq3 is not a base." for the first object that
// holds a letter other than a base or N, and its first such letter; empty when there is none.
std::string WhyNoNucleotides(const AlignedSequences& data, int n, int length) {
  if (static_cast<int>(data.sequences.size()) <= n) return {};
  LetterShares shares;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= length; ++k)
      shares.Add(sites::Upper(data.sequences[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]));
  if (!shares.proteinLetter && shares.ManyCodes())
    return "\nThe ambiguity codes B, D, H, K, M, R, S, V, W and Y make " + std::to_string(shares.codes) + " of the " +
           std::to_string(shares.letters) + " letters other than N, more than a tenth.";
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= length; ++k) {
      const char c = data.sequences[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      const char upper = sites::Upper(c);
      if (!IsBase(upper) && upper != 'N' && !sites::IsGapOrMissing(upper))
        return std::string("\nThe letter '") + c + "' of object " + data.names[static_cast<std::size_t>(i)] +
               " is not a base.";
    }
  return {};
}

}  // namespace

bool DistancesTakeLong(int n, int length, int model) {
  const double pairs = 0.5 * n * (n - 1.0);
  const double formula = model == kModelF84 ? kF84Cost : model == kModelLogDet ? kLogDetCost : kTajimaCost;
  const double work = 4.0 * n * static_cast<double>(length) + pairs * (8.0 * std::ceil(length / 64.0) + formula);
  return work >= kLongDistanceWork;
}

std::unique_ptr<CProgressDlg> OpenDistancesProgress(Ui& ui, EngineContext& run, int n, int length, int model) {
  if (!DistancesTakeLong(n, length, model)) return nullptr;
  std::unique_ptr<CProgressDlg> progress = CProgressDlg::Open(ui, kDistancesProgressTitle);
  run.progressDlg = progress.get();
  return progress;
}

int ComputeModelDistances(CCalculDistances& calc, AlignedSequences& data, int n, int length, int model,
                          bool nucleotide, int missingMode, double penalty, double a, bool quiet) {
  Ui& ui = calc.ui();
  auto refuse = [&](const std::string& text, MessageIcon icon) {
    ui.ShowMessage(text, icon);
    CCalculDistances::FreeMatrices(data);
    return -1;
  };
  const bool nucleotideOnly = model == kModelTajimaNei || model == kModelKimura2p || model == kModelTamura ||
                              model == kModelJinNeiGamma || model == kModelLogDet || model == kModelF84;
  if (!nucleotide && nucleotideOnly)
    return refuse("This method is not applicable with proteins" + WhyNoNucleotides(data, n, length),
                  MessageIcon::None);
  if (nucleotide && model == kModelKimuraProtein)
    return refuse("This method is not applicable with nucleotides", MessageIcon::None);
  if (model < kModelUncorrected || model > kModelF84) return 0;
  // A reading of length 0 is a named square matrix that the reader has already put in place.
  if (length <= 0) return 0;
  const auto& seq = data.sequences;
  SquareDistances& m = data.matrix;
  try {
    if (nucleotide) MaskAmbiguityCodes(data.sequences, n, length, calc.workers());
    switch (model) {
      case kModelUncorrected:
        if (nucleotide) calc.UncorrectedDistances(seq, m, n, length, penalty);
        else calc.UncorrectedDistancesProt(seq, m, n, length, penalty);
        break;
      case kModelJukesCantor:
        if (!nucleotide) calc.JukesCantorDistancesProt(seq, m, n, length, penalty);
        else if (missingMode == 0) CDistanceMethode(calc.workers()).JukesCantorPemv(seq, m, n, length, penalty);
        else calc.JukesCantorDistances(seq, m, n, length, penalty);
        break;
      case kModelTajimaNei: calc.TajimaNeiDistances(seq, m, n, length); break;
      case kModelKimura2p:
        if (missingMode == 0) CDistanceMethode(calc.workers()).Kimura2pPemv(seq, m, n, length);
        else calc.Kimura2pDistances(seq, m, n, length);
        break;
      case kModelTamura: calc.TamuraDistances(seq, m, n, length); break;
      case kModelJinNeiGamma:
        if (calc.JinNeiGammaDistances(seq, m, n, length, a) != 0) {
          CCalculDistances::FreeMatrices(data);
          return -1;
        }
        break;
      case kModelKimuraProtein: calc.KimuraProteinDistances(seq, m, n, length); break;
      case kModelLogDet: calc.LogDetDistances(seq, m, n, length); break;
      case kModelF84: calc.F84Distances(seq, m, n, length, quiet); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    return refuse(kMemory, MessageIcon::Stop);
  }
  return 0;
}

}  // namespace kauri
