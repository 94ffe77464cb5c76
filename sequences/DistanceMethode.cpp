/*
 * Computes Jukes-Cantor and Kimura 2-parameter distances while replacing each '?' by four base
 * probabilities. Both methods first build a PemvData, which packs the sequences into bit planes,
 * writes pair similarities into the caller's matrix and derives the probabilities from them. The
 * matrix is therefore scratch space at first, and may be overwritten only once the estimates are
 * stored. Each pair then adds its expected differences at '?' sites to the exact counts taken from
 * the planes. Sequences and sites are numbered from 1, and rows are handed to the workers
 * separately.
 */
#include "sequences/DistanceMethode.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "sequences/AlignedSequences.h"
#include "sequences/SitePlanes.h"

namespace kauri {

namespace {

// True for whatever is neither gap nor missing, so it is wider than the four letters BaseIndex
// knows.
bool IsBase(char c) { return !sites::IsGapOrMissing(c); }

// Rough word operations of turning one pair's counts and missing bases into its value.
constexpr double kPairCost = 50;

// A missing base of one sequence and its estimated probabilities of A, C, G, T.
struct MissingSite {
  int site = 0;
  // Stays all zero when no sequence has a base at the site.
  std::array<double, 4> prob{};
};

// Holds what both methods need for their pair loops: the planes, the base count per site and the
// estimates per sequence. It keeps references to the sequences and the workers, so both must
// outlive it; the matrix is used only during construction.
class PemvData {
 public:
  PemvData(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length, sites::Workers& workers)
      : seq_(seq), n_(n), length_(length), workers_(workers) {
    sites::PlaneTable table{};
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      const char u = sites::Upper(ch);
      std::uint32_t bits = IsBase(ch) ? 1u << sites::pemv::NG : 0u;
      if (u == 'A' || u == 'G') bits |= 1u << sites::pemv::R;
      if (u == 'C' || u == 'T' || u == 'U') bits |= 1u << sites::pemv::Y;
      if (ch == '-') bits |= 1u << sites::pemv::D;
      if (ch == '?') bits |= 1u << sites::pemv::Q;
      // Indexed by the int c, not by ch, which may be negative for codes above 127.
      table[c] = bits;
    }
    // Must precede the construction of the planes, since its result is part of their number.
    codes_ = sites::AddCodePlanes(table, sites::pemv::Code, seq, n, length, &workers);
    planes_.emplace(seq, n, length, sites::pemv::Code + codes_, table, workers);

    // Finished before Estimate runs, which divides by these counts.
    known_.assign(static_cast<std::size_t>(length) + 1, 0);
    for (int i = 1; i <= n; ++i) {
      workers.PassedSequence(i, length);
      for (int l = 1; l <= length; ++l)
        if (IsBase(seq[i][l])) ++known_[l];
    }

    // The matrix holds the similarities while the missing bases are estimated; NaN marks a
    // pair without compared sites.
    sites::ForEachRow(n, workers, planes_->PairCost(kPairCost), [&](int i) {
      std::vector<sites::PemvCounts> row(static_cast<std::size_t>(n) + 1);
      sites::CountPemv(*planes_, codes_, i, n, row.data());
      for (int j = i + 1; j <= n; ++j) {
        const double s = row[j].compared > 0 ? static_cast<double>(row[j].matches) / row[j].compared
                                             : std::numeric_limits<double>::quiet_NaN();
        // The row of the smaller index writes both cells of a pair, so no two rows write the same
        // cell.
        matrix[i][j] = s;
        matrix[j][i] = s;
      }
    });
    Estimate(matrix);
  }

  [[nodiscard]] const sites::SitePlanes& planes() const { return *planes_; }
  [[nodiscard]] int codes() const { return codes_; }
  [[nodiscard]] const std::vector<MissingSite>& missing(int i) const { return missing_[i]; }
  [[nodiscard]] int known(int l) const { return known_[l]; }

  // Calls visit(site, mi, mj) in site order for every site where i or j has '?'; mi and mj
  // point at the estimates of a missing base, or are null.
  template <class Visit>
  void ForMissing(int i, int j, Visit visit) const {
    // Merges two lists that are already in site order. With sites 3, 7 for i and 7, 9 for j, the
    // visits are 3 with mi only, 7 with both and 9 with mj only.
    const auto& a = missing_[i];
    const auto& b = missing_[j];
    std::size_t x = 0, y = 0;
    while (x < a.size() || y < b.size()) {
      // An exhausted list gets the largest int, so the other list's site is the smaller and is
      // taken next.
      const int sa = x < a.size() ? a[x].site : std::numeric_limits<int>::max();
      const int sb = y < b.size() ? b[y].site : std::numeric_limits<int>::max();
      if (sa == sb) {
        visit(sa, &a[x++], &b[y++]);
      } else if (sa < sb) {
        visit(sa, &a[x++], nullptr);
      } else {
        visit(sb, nullptr, &b[y++]);
      }
    }
  }

 private:
  void Estimate(const SquareDistances& s) {
    // Sized before the workers start, so each task appends only to its own sequence's list and
    // needs no lock.
    missing_.assign(static_cast<std::size_t>(n_) + 1, {});
    static constexpr char kBases[4] = {'A', 'C', 'G', 'T'};
    auto estimate = [&](int i) {
      for (int l = 1; l <= length_; ++l) {
        if (seq_[i][l] != '?') continue;
        MissingSite m;
        m.site = l;
        const int c = known_[l];
        // Guards the divisions by c below.
        if (c > 0) {
          for (int x = 0; x < 4; ++x) {
            double p = 0.0;
            for (int k = 1; k <= n_; ++k) {
              if (k == i || !IsBase(seq_[k][l])) continue;
              const double sik = s[i][k];
              // A sequence that shares no compared site with i has no similarity to weigh with; it
              // still counts in c, so the four probabilities then sum to less than 1.
              if (std::isnan(sik)) continue;
              // Sequence k gives its similarity to its own base and splits the rest evenly among
              // the other three. With c = 2, an A at similarity 0.9 and a G at 0.6, A gets 0.45 +
              // 0.4 / 6 = 0.517, G gets 0.1 / 6 + 0.3 = 0.317, and C and T get 0.083 each.
              p += seq_[k][l] == kBases[x] ? sik / c : (1.0 - sik) / (3.0 * c);
            }
            m.prob[x] = p;
          }
        }
        missing_[i].push_back(m);
      }
    };
    // A row scans its sites and, at each of its missing bases, the other sequences four times.
    std::size_t missing = 0;
    for (int i = 1; i <= n_; ++i) {
      workers_.PassedSequence(i, length_);
      for (int l = 1; l <= length_; ++l) missing += seq_[i][l] == '?' ? 1 : 0;
    }
    // Computed in double, because sequences times sites can exceed the range of int.
    const double cost = static_cast<double>(n_) * length_ + 4.0 * static_cast<double>(missing) * n_;
    workers_.ForEach(1, n_, cost, estimate);
  }

  const std::vector<std::string>& seq_;
  int n_, length_;
  sites::Workers& workers_;
  int codes_ = 1;
  // Optional because the planes can be built only after the table and codes_ are ready in the
  // constructor body.
  std::optional<sites::SitePlanes> planes_;
  std::vector<int> known_;
  std::vector<std::vector<MissingSite>> missing_;
};

}  // namespace

int CDistanceMethode::BaseIndex(char c) {
  switch (sites::Upper(c)) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return 4;
  }
}

bool CDistanceMethode::IsPurine(char c) {
  const char u = sites::Upper(c);
  return u == 'A' || u == 'G';
}

bool CDistanceMethode::IsPyrimidine(char c) {
  const char u = sites::Upper(c);
  return u == 'C' || u == 'T' || u == 'U';
}

// Also true for two equal bases, such as A and A, so CountTransitions tests for inequality first.
bool CDistanceMethode::IsTransition(char a, char b) {
  return (IsPurine(a) && IsPurine(b)) || (IsPyrimidine(a) && IsPyrimidine(b));
}

bool CDistanceMethode::IsTransversion(char a, char b) {
  return (IsPurine(a) && IsPyrimidine(b)) || (IsPyrimidine(a) && IsPurine(b));
}

int CDistanceMethode::CountGapSites(const std::string& a, const std::string& b, int length) {
  int g = 0;
  // A site counts once even when both sequences have '-' there; '?' does not count.
  for (int l = 1; l <= length; ++l) g += (a[l] == '-' || b[l] == '-');
  return g;
}

int CDistanceMethode::CountMatches(const std::string& a, const std::string& b, int length) {
  int m = 0;
  for (int l = 1; l <= length; ++l) m += IsBase(a[l]) && IsBase(b[l]) && a[l] == b[l];
  return m;
}

int CDistanceMethode::CountMismatches(const std::string& a, const std::string& b, int length) {
  int m = 0;
  for (int l = 1; l <= length; ++l) m += IsBase(a[l]) && IsBase(b[l]) && a[l] != b[l];
  return m;
}

int CDistanceMethode::CountTransitions(const std::string& a, const std::string& b, int length) {
  int t = 0;
  for (int l = 1; l <= length; ++l) t += IsBase(a[l]) && IsBase(b[l]) && a[l] != b[l] && IsTransition(a[l], b[l]);
  return t;
}

int CDistanceMethode::CountTransversions(const std::string& a, const std::string& b, int length) {
  int t = 0;
  // Needs no inequality test, since a purine and a pyrimidine always differ.
  for (int l = 1; l <= length; ++l) t += IsBase(a[l]) && IsBase(b[l]) && IsTransversion(a[l], b[l]);
  return t;
}

void CDistanceMethode::JukesCantorFromP(SquareDistances& matrix, int n) {
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const double p = matrix[i][j];
      // The logarithm's argument reaches 0 at p = 0.75, so the cut-off stops just short of it. For
      // p = 0.3 the result is -0.75 ln(0.6) = 0.383. A NaN fails the comparison and also becomes
      // UndefinedDistance.
      const double d = p < 0.74 ? -0.75 * std::log(1.0 - p / 0.75) : UndefinedDistance;
      matrix[i][j] = std::isfinite(d) ? d : UndefinedDistance;
      matrix[j][i] = matrix[i][j];
    }
}

void CDistanceMethode::JukesCantorPemv(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                       int length, double penalty) {
  const PemvData data(seq, matrix, n, length, *m_workers);
  // Neither PemvData nor the pair loop writes the diagonal.
  for (int i = 1; i <= n; ++i) matrix[i][i] = 0.0;
  sites::ForEachRow(n, *m_workers, data.planes().PairCost(kPairCost), [&](int i) {
    std::vector<sites::PemvCounts> row(static_cast<std::size_t>(n) + 1);
    sites::CountPemv(data.planes(), data.codes(), i, n, row.data());
    for (int j = i + 1; j <= n; ++j) {
      double sum = row[j].compared - row[j].matches;
      int used = row[j].compared;
      data.ForMissing(i, j, [&](int l, const MissingSite* mi, const MissingSite* mj) {
        const char a = seq[i][l], b = seq[j][l];
        if (mi != nullptr && mj != nullptr) {
          double both = 0.0;
          // Chance that two independent draws differ: i has base x and j has something else,
          // summed over x.
          for (int x = 0; x < 4; ++x) both += (1.0 - mj->prob[x]) * mi->prob[x];
          sum += both;
          ++used;
        } else if (mi != nullptr && IsBase(b)) {
          // Reached only when the other sequence has a base, so a '?' opposite a gap changes
          // neither sum nor used.
          const int x = BaseIndex(b);
          sum += 1.0 - (x < 4 ? mi->prob[x] : 0.0);
          ++used;
        } else if (mj != nullptr && IsBase(a)) {
          const int x = BaseIndex(a);
          sum += 1.0 - (x < 4 ? mj->prob[x] : 0.0);
          ++used;
        }
      });
      // Dashes enlarge only the denominator. With 10 compared sites, 8 matches, one '?' whose
      // probability for the opposite base is 0.7, 2 dashes and penalty 0.5, p = 2.3 / (1 + 11) =
      // 0.192. A pair with nothing to compare gets 1.0, which JukesCantorFromP turns into
      // UndefinedDistance.
      const double p = used == 0 ? 1.0 : sum / (row[j].dashes * penalty + used);
      matrix[i][j] = p;
      matrix[j][i] = p;
    }
  });
  JukesCantorFromP(matrix, n);
}

void CDistanceMethode::Kimura2pPemv(const std::vector<std::string>& seq, SquareDistances& matrix, int n,
                                    int length) {
  const PemvData data(seq, matrix, n, length, *m_workers);
  for (int i = 1; i <= n; ++i) matrix[i][i] = 0.0;
  // U takes the place of T among the four estimated bases.
  auto index = [](char c) {
    const int x = BaseIndex(c);
    return x == 4 && sites::Upper(c) == 'U' ? 3 : x;
  };
  sites::ForEachRow(n, *m_workers, data.planes().PairCost(kPairCost), [&](int i) {
    std::vector<sites::PemvCounts> row(static_cast<std::size_t>(n) + 1);
    sites::CountPemv(data.planes(), data.codes(), i, n, row.data());
    for (int j = i + 1; j <= n; ++j) {
      double ts = row[j].transitions, tv = row[j].transversions;
      int used = row[j].compared;
      data.ForMissing(i, j, [&](int l, const MissingSite* mi, const MissingSite* mj) {
        // Without a known base at the site both estimates are zero, and counting it would enlarge
        // used without adding any difference.
        if (data.known(l) <= 0) return;
        const char a = seq[i][l], b = seq[j][l];
        if (mi != nullptr && mj != nullptr) {
          const auto& p = mi->prob;
          const auto& q = mj->prob;
          ts += p[0] * q[2] + p[1] * q[3] + p[2] * q[0] + p[3] * q[1];
          tv += (q[1] + q[3]) * (p[0] + p[2]) + (q[0] + q[2]) * (p[1] + p[3]);
          ++used;
        } else if ((mi != nullptr && IsBase(b)) || (mj != nullptr && IsBase(a))) {
          const auto& p = mi != nullptr ? mi->prob : mj->prob;
          const int x = index(mi != nullptr ? b : a);
          if (x < 4) {
            // In the order A, C, G, T the transition partner lies two places on, and the two odd
            // offsets are the transversions. For C (1), T (3) is the transition, G (2) and A (0)
            // the transversions.
            ts += p[(x + 2) % 4];
            tv += p[(x + 1) % 4] + p[(x + 3) % 4];
          }
          ++used;
        }
      });
      double d = UndefinedDistance;
      if (used > 0) {
        const double P = ts / used, Q = tv / used;
        const double e = (1.0 - 2.0 * P - Q) * std::sqrt(1.0 - 2.0 * Q);
        // With Q above 0.5 the square root is NaN, and with 2P + Q of 1 or more e is not positive;
        // both leave d undefined. For P = 0.1 and Q = 0.05, e = 0.75 * 0.949 = 0.712 and d =
        // 0.170.
        if (!(1.0 - 2.0 * Q < 0.0) && e > 0.0) d = -0.5 * std::log(e);
        if (!std::isfinite(d)) d = UndefinedDistance;
      }
      matrix[i][j] = d;
      matrix[j][i] = d;
    }
  });
}

}  // namespace kauri
