// The method runner: unpack and scale the matrix, run the method, refit the edges, compute the
// statistics and hand back the results in the input's units.

#include "engine/MyFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace kauri {
namespace {

const char* MethodTitle(int method) {
  switch (method) {
    case kMethodAddtree: return "Computation in progress. ADDTREE method running...";
    case kMethodNj: return "Computation in progress. NJ method running...";
    case kMethodCircularOrder: return "Computation in progress. Circular order method running...";
    case kMethodMw: return "Computation in progress. MW method running...";
    case kMethodUnj: return "Computation in progress. UNJ method running...";
    case kMethodBioNj: return "Computation in progress. BioNJ method running...";
    default: return "Computation in progress";
  }
}

// The fit statistics over the pairs i < j of rows handed out by dRow, tRow and wRow (a null
// weight row is a row of weights 1); the mean and maximum deviations only when `all`.
template <class DRow, class TRow, class WRow>
void FitSums(int n, DRow dRow, TRow tRow, WRow wRow, bool all, FitStatistics& stats, std::span<const double> length,
             int m, WorkPoll& poll) {
  stats = FitStatistics{};
  if (n >= 2) {
    double ls = 0.0, mean = 0.0;
    const double* w1 = wRow(1);
    double mx = (w1 != nullptr ? w1[2] : 1.0) * std::abs(dRow(1)[2] - tRow(1)[2]);
    for (int i = 1; i <= n - 1; ++i) {
      poll.Spend(n - i);
      const double* d = dRow(i);
      const double* t = tRow(i);
      const double* w = wRow(i);
      for (int j = i + 1; j <= n; ++j) {
        const double e = std::abs(d[j] - t[j]);
        const double wj = w != nullptr ? w[j] : 1.0;
        ls += e * wj * e;
        if (all) {
          const double we = e * wj;
          mean += we;
          if (we > mx) mx = we;
        }
      }
    }
    if (all) mean = 2 * mean / n / (n - 1);
    stats.leastSquares = ls;
    stats.meanDeviation = mean;
    stats.maxDeviation = mx;
  }
  double total = 0.0;
  for (int k = 0; k < m && static_cast<std::size_t>(k) < length.size(); ++k) total += length[k];
  stats.totalLength = total;
}

// The run's progress dialog, created only when the run shows progress, removed on every exit.
class RunDialog {
 public:
  RunDialog(EngineContext& context, bool show, int method) : context_(context), previous_(context.progressDlg) {
    if (!show) return;
    dlg_ = CProgressDlg::Open(context.ui, MethodTitle(method));
    context_.progressDlg = dlg_.get();
  }
  ~RunDialog() {
    Hide();
    context_.progressDlg = previous_;
  }
  RunDialog(const RunDialog&) = delete;
  RunDialog& operator=(const RunDialog&) = delete;
  // Once hidden the window is looked at no more: the rest of the run polls the window it found.
  void Hide() {
    if (dlg_ && !hidden_) dlg_->ShowWindow(false);
    hidden_ = true;
    context_.progressDlg = previous_;
  }

 private:
  EngineContext& context_;
  CProgressDlg* previous_;
  std::unique_ptr<CProgressDlg> dlg_;
  bool hidden_ = false;
};

// Multiplication by 10^e. A factor that alone would overflow or be subnormal (a matrix near the
// ends of the double range) is applied in two parts, so that the scaled values stay finite where
// x 10^e is; a normal factor is applied as it is.
class PowerOfTen {
 public:
  explicit PowerOfTen(int e) : m_whole(std::pow(10.0, e)) {
    if (!std::isnormal(m_whole)) {
      m_first = std::make_unique<PowerOfTen>(e / 2);
      m_second = std::make_unique<PowerOfTen>(e - e / 2);
    }
  }
  [[nodiscard]] double Times(double x) const { return m_first ? m_second->Times(m_first->Times(x)) : x * m_whole; }

 private:
  double m_whole;
  std::unique_ptr<PowerOfTen> m_first, m_second;
};

// Runs fn(begin, end) over [first, last) in pieces of a few thousand cells, polling between them.
template <class Fn>
void InPieces(std::size_t first, std::size_t last, WorkPoll& poll, Fn&& fn) {
  constexpr std::size_t kPiece = 4096;
  for (std::size_t begin = first; begin < last; begin += kPiece) {
    const std::size_t end = std::min(last, begin + kPiece);
    poll.Spend(static_cast<std::int64_t>(end - begin));
    fn(begin, end);
  }
}

}  // namespace

std::string MwWeightsTooFarApart(double p) {
  char power[32];
  std::snprintf(power, sizeof power, "%g", p);
  return std::string("The MW method cannot use the weights (1/D)^p with p = ") + power +
         ": the dissimilarities lie too far apart for this power, and the weights of the pairs far apart count as "
         "nothing against the largest. Choose a p nearer to 0.";
}

void CMyFunctions::StepProgress(int position) {
  if (m_bShowProgress && m_context.progressDlg != nullptr) m_context.progressDlg->Step(position);
}

void CMyFunctions::ReportNoMemory(const char* message) {
  m_context.ui.ShowMessage(message);
  m_context.runStatus = -1;
}

void CMyFunctions::ComputeFitStatistics(const SquareDistances& D, const SquareDistances& T, FitStatistics& stats,
                                        const SquareDistances& W, std::span<const double> length, int m) const {
  WorkPoll poll(m_context);
  FitSums(
      m_n, [&](int i) { return D[i]; }, [&](int i) { return T[i]; }, [&](int i) { return W[i]; }, W[0][0] == 0.0,
      stats, length, m, poll);
}

namespace {

// The exponent s that brings the largest absolute value `max` into (1, 10] (max up to 1) or
// (0.1, 1] (max above 100000); 0 in between and for a matrix of zeros.
int ScaleExponent(double max) {
  int s = 0;
  if (max > 0.0) {  // a matrix of zeros is not scaled
    while (std::pow(10.0, -s) >= max) ++s;
  }
  if (s == 0 && max > 100000.0) {
    s = -2;
    while (std::pow(10.0, -s) < max) --s;
  }
  return s;
}

// The pairs of a packed triangle as the runner reads them from the caller's matrix: negative
// values become 0, then everything is multiplied by 10^s.
void UnpackScaled(std::span<const double> packed, const TriangleView& D, int s, WorkPoll& poll) {
  const std::size_t cells = PackedSize(D.n());
  double* d = D.data();
  InPieces(1, cells, poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const double v = packed[k];
      d[k] = v < 0 ? 0.0 : v;
    }
  });
  if (s != 0) {
    const PowerOfTen factor(s);
    InPieces(1, cells, poll, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) d[k] = factor.Times(d[k]);
    });
  }
}

// The largest sum of weights, times one more than the largest dissimilarity, that MW's weighted
// sums may reach: a product of two such sums is still finite.
constexpr double kWeightSumLimit = 0x1p500;
// The least exponent x of a normal double 2^(x - 1).
constexpr double kLeastNormalExponent = std::numeric_limits<double>::min_exponent;
// The room that a unit of their own leaves below the weights that were below the doubles, where
// the data allow it: their products with distances down to 2^-64 stay normal doubles.
constexpr double kRoomBelow = 64;

// Whether MW's weighted sums stay within the doubles with the weights of W as they are: their
// sum times the largest dissimilarity below kWeightSumLimit (an infinite weight makes the sum
// infinite), and no weight of the run below the normal doubles, where it would be 0 or keep a
// few bits only (a file's zeros weigh nothing). Only such weights are used as they are.
bool WeightsFitAsTheyAre(const SquareDistances& D, const SquareDistances& W, int n, int weightMode) {
  double total = 0.0, largest = 0.0;
  bool belowTheDoubles = false;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const double w = W[i][j];
      total += w;
      largest = std::max(largest, D[i][j]);
      // Every weight (1/D)^p weighs something; a file's weight as it was given.
      if (w < std::numeric_limits<double>::min() && (weightMode == 1 || w != 0.0)) belowTheDoubles = true;
    }
  }
  return !belowTheDoubles && std::isfinite(total) && total * (1.0 + largest) <= kWeightSumLimit;
}

// A weight as s 2^x, s in [0.5, 1) (or 0), x whole: a form that no weight overflows.
struct BinaryForm {
  double s = 0.0;
  double x = 0.0;
};

BinaryForm FormOf(double w) {
  int e = 0;
  const double s = std::frexp(w, &e);
  return {s, static_cast<double>(e)};
}

// (1/d)^p for d > 0 in the binary form: d = m 2^e gives m^-p 2^(-p e), and m^-p lies between
// 2^-|p| and 2^|p|. A whole p gives m^-p 2^(-p e) with the rounding of the one power alone.
BinaryForm InversePowerForm(double d, double p) {
  int e = 0;
  const double m = std::frexp(d, &e);
  const double big = -p * e;
  const double whole = std::floor(big);
  double part = std::pow(m, -p) * std::exp2(big - whole);
  double extra = 0.0;
  if (!(part > 0.0) || !std::isfinite(part)) {  // |p| beyond the exponents of the doubles
    const double t = -p * std::log2(m) + (big - whole);
    extra = std::floor(t);
    part = std::exp2(t - extra);
  }
  BinaryForm f = FormOf(part);
  f.x += whole + extra;
  return f;
}

// The largest even number at most x, and the least at least x.
double EvenFloor(double x) { return 2 * std::floor(x / 2); }
double EvenCeil(double x) { return 2 * std::ceil(x / 2); }

// MW's weights in a unit of their own, for weights that vanish below the doubles or whose sums
// the doubles cannot hold: the weights of the run (from the file, or (1/D)^p of the scaled D, a
// zero distance weighing 0.000001) times 2^-shift, formed without overflow. The shift is even,
// so that the criteria of the reticulogram that take a square root go back exactly. The largest
// weight goes between 1 and 4 when every other weight is then a normal double; otherwise the
// unit rises, the smallest weight kRoomBelow above the least normal double where the sums
// allow it, and as near as they allow. Returns the shift, or nothing when the weights lie too
// far apart for any unit: some of them vanish, or their sums overflow, in every one.
std::optional<double> WeightsInTheirOwnUnit(const SquareDistances& D, SquareDistances& W, int n, int weightMode,
                                            std::span<const double> weights, double p) {
  auto form = [&](int i, int j) {
    if (weightMode != 1) return FormOf(weights[PackedIndex(i, j, n)]);
    return D[i][j] > 0 ? InversePowerForm(D[i][j], p) : FormOf(0.000001);
  };
  const double inf = std::numeric_limits<double>::infinity();
  double top = -inf, bottom = inf, largest = 0.0, pairs = 0.0;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const BinaryForm f = form(i, j);
      largest = std::max(largest, D[i][j]);
      if (f.s == 0.0) continue;
      if (!std::isfinite(f.x) || !std::isfinite(f.s)) return std::nullopt;
      top = std::max(top, f.x);
      bottom = std::min(bottom, f.x);
      ++pairs;
    }
  }
  // Exponents beyond 2^52 are no longer whole numbers in the doubles: only an exponent p far
  // beyond any in use reaches them.
  if (!(std::abs(top) < 0x1p52 && std::abs(bottom) < 0x1p52)) return std::nullopt;
  // The weights lie in [2^(bottom - 1), 2^top). In the unit 2^shift: the largest between 1 and
  // 4 with the shift `plain`; the sums hold with a shift of at least `least`; the smallest is a
  // normal double with a shift of at most `most`.
  const double plain = std::fmod(top - 1, 2.0) == 0.0 ? top - 1 : top - 2;
  const double least = top - (std::log2(kWeightSumLimit) - std::ceil(std::log2(pairs * (1.0 + largest))));
  const double most = bottom - kLeastNormalExponent;
  double shift = plain;
  if (shift > most) shift = std::max(EvenFloor(most - kRoomBelow), EvenCeil(least));
  if (shift > most) return std::nullopt;
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const BinaryForm f = form(i, j);
      W[i][j] = W[j][i] = f.s == 0.0 ? 0.0 : std::ldexp(f.s, static_cast<int>(f.x - shift));
    }
  }
  return shift;
}

// x 2^shift for a shift of any size.
double TimesPowerOfTwo(double x, double shift) { return std::ldexp(x, static_cast<int>(std::clamp(shift, -1e5, 1e5))); }

// Whether the tree metric and the first m lengths are finite numbers.
bool FiniteResult(const SquareDistances& T, std::span<const double> lengths, int m, int n) {
  for (int k = 0; k < m; ++k)
    if (!std::isfinite(lengths[k])) return false;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (!std::isfinite(T[i][j])) return false;
  return true;
}

}  // namespace

void CMyFunctions::ComputeFitStatistics(const TriangleView& D, const TriangleView& T, FitStatistics& stats,
                                        std::span<const double> length, int m) const {
  // The square form's sums with every weight 1 and all four values: a product with a weight of 1
  // is exact, so the figures are the ones the square matrices give.
  WorkPoll poll(m_context);
  FitSums(
      m_n, [&](int i) { return D.Row(i); }, [&](int i) { return T.Row(i); },
      [](int) { return static_cast<const double*>(nullptr); }, true, stats, length, m, poll);
}

double CMyFunctions::ScaleMatrix(SquareDistances& D) const {
  const int n = m_n;
  double max = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double* row = D[i];
    for (int j = i + 1; j <= n; ++j) {
      const double v = std::abs(row[j]);
      if (v > max) max = v;
    }
  }
  const int s = ScaleExponent(max);
  if (s != 0) {
    const PowerOfTen factor(s);
    for (int i = 1; i <= n; ++i) {
      double* row = D[i];
      for (int j = i + 1; j <= n; ++j) {
        row[j] = factor.Times(row[j]);
        D[j][i] = row[j];
      }
    }
  }
  return s;
}

double CMyFunctions::ScaleMatrix(const TriangleView& D) const {
  const std::size_t cells = PackedSize(D.n());
  double* d = D.data();
  WorkPoll poll(m_context);
  double max = 0.0;
  InPieces(1, cells, poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const double v = std::abs(d[k]);
      if (v > max) max = v;
    }
  });
  const int s = ScaleExponent(max);
  if (s != 0) {
    const PowerOfTen factor(s);
    InPieces(1, cells, poll, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) d[k] = factor.Times(d[k]);
    });
  }
  return s;
}

void CMyFunctions::UnscaleResults(SquareDistances& D, SquareDistances& T, FitStatistics& stats,
                                  std::span<double> length, double s, int m, std::span<double> stepSums,
                                  std::span<double> stepCriteria, int criterion) const {
  if (s == 0) return;
  const int n = m_n;
  const PowerOfTen single(static_cast<int>(-s));
  const PowerOfTen square(static_cast<int>(-2 * s));
  stats.leastSquares = square.Times(stats.leastSquares);
  stats.meanDeviation = single.Times(stats.meanDeviation);
  stats.maxDeviation = single.Times(stats.maxDeviation);
  stats.totalLength = single.Times(stats.totalLength);
  for (SquareDistances* M : {&D, &T}) {
    if (M->empty()) continue;
    for (int i = 1; i <= n; ++i) {
      double* row = (*M)[i];
      for (int j = i + 1; j <= n; ++j) {
        row[j] = single.Times(row[j]);
        (*M)[j][i] = row[j];
      }
    }
  }
  const int treeEdges = 2 * n - 3;
  if (m > treeEdges) {
    for (int i = 0; i <= m - treeEdges; ++i) {
      if (static_cast<std::size_t>(i) < stepSums.size()) stepSums[i] = square.Times(stepSums[i]);
      if (static_cast<std::size_t>(i) < stepCriteria.size())
        stepCriteria[i] = (criterion == 2 ? square : single).Times(stepCriteria[i]);
    }
  }
  for (int k = 0; k < m && static_cast<std::size_t>(k) < length.size(); ++k)
    length[k] = single.Times(length[k]);
}

int CMyFunctions::RunMethod(std::span<const double> packedD, int n, int method, int mwOption, int weightMode,
                            std::span<const double> weights, double p, std::span<double> treeMetric,
                            FitStatistics& stats, std::span<std::int32_t> vertices, std::span<double> lengths,
                            int& edgeCount, int runMode, int criterion, int K, std::span<double> stepSums,
                            std::span<double> stepCriteria, bool showProgress) {
  Ui& ui = m_context.ui;
  m_context.runStatus = 1;
  m_n = n;
  m_bShowProgress = showProgress;

  const bool rooted = runMode == kRunModeRooted;
  const int unpackN = rooted ? n - 1 : n;
  if (n < 2 || unpackN < 1) {
    ui.ShowMessage("The matrix must hold at least two objects.");
    m_context.runStatus = -1;
    return -1;
  }
  if (method < kMethodAddtree || method > kMethodBioNj) {
    ui.ShowMessage("Unknown reconstruction method.");
    m_context.runStatus = -1;
    return -1;
  }
  const bool mw = method == kMethodMw;
  if (mw && weightMode != 1 && weightMode != 2) {
    ui.ShowMessage("Unknown weight mode of the MW method.");
    m_context.runStatus = -1;
    return -1;
  }
  const std::size_t treeEdges = n == 2 ? 1 : static_cast<std::size_t>(2 * n - 3);
  // The reticulogram may add up to K reticulations, never more than the vertex pairs no tree edge joins.
  std::size_t reticulations = 0;
  if (runMode == kRunModeReticulogram && n > 2 && K > 0) {
    const long long pmax = static_cast<long long>(2 * n - 2) * (2 * n - 3) / 2 - 2 * n + 3;
    reticulations = static_cast<std::size_t>(std::min<long long>(K, pmax));
  }
  const bool stepArraysFit = runMode != kRunModeReticulogram || n <= 2 ||
                             (stepSums.size() >= reticulations + 1 && stepCriteria.size() >= reticulations + 1);
  if (packedD.size() < PackedSize(unpackN) || treeMetric.size() < PackedSize(n) ||
      vertices.size() < 2 * (treeEdges + reticulations) || lengths.size() < treeEdges + reticulations ||
      !stepArraysFit || (mw && weightMode == 2 && weights.size() < PackedSize(n))) {
    ui.ShowMessage("Internal error: the arrays given to the method are too small.");
    m_context.runStatus = -1;
    return -1;
  }
  // A negative value counts as zero, -infinity too; a value that is no number or +infinity is refused.
  for (std::size_t k = 1; k < PackedSize(unpackN); ++k) {
    if (std::isnan(packedD[k]) || packedD[k] == std::numeric_limits<double>::infinity()) {
      ui.ShowMessage(kNonFiniteValues);
      m_context.runStatus = -1;
      return -1;
    }
  }
  if (mw && weightMode == 1 && !std::isfinite(p)) {
    ui.ShowMessage("The exponent p of the MW weights (1/D)^p is not a finite number.");
    m_context.runStatus = -1;
    return -1;
  }
  if (mw && weightMode == 2) {
    for (std::size_t k = 1; k < PackedSize(n); ++k) {
      if (!(weights[k] >= 0.0) || std::isinf(weights[k])) {
        ui.ShowMessage("The weight matrix holds a negative or invalid weight; every weight must be zero or positive.");
        m_context.runStatus = -1;
        return -1;
      }
    }
  }

  const bool agglomerative = method == kMethodAddtree || method == kMethodNj || method == kMethodUnj ||
                             method == kMethodBioNj;
  if (agglomerative && n > 2 && !rooted && runMode != kRunModeReticulogram) {
    return RunTreeOnTriangle(packedD, n, method, treeMetric, stats, vertices, lengths, edgeCount, showProgress);
  }

  try {
    SquareDistances D(n);
    // T also serves as C, the methods' own tree metric: the refit reads C once to build the edges
    // before it writes the refitted metric.
    SquareDistances T(n);
    // MW has weights of its own; every other method weighs each pair 1.
    SquareDistances W = mw ? SquareDistances(n) : SquareDistances::Constant(n, 1.0);
    m_nMethod = method;

    for (int i = 1; i <= unpackN; ++i) {
      for (int j = i + 1; j <= unpackN; ++j) {
        double v = packedD[PackedIndex(i, j, unpackN)];
        if (v < 0) v = 0.0;
        D[i][j] = v;
        D[j][i] = v;
      }
      D[i][i] = 0.0;
    }
    if (rooted) {
      for (int i = 1; i < n; ++i) D[n][i] = D[i][n] = 10000.0;
      D[n][n] = 0.0;
    }
    W[0][0] = 1.0;

    double s = 0.0;
    double weightShift = 0;  // MW's weights in the run are 2^-weightShift times their own
    bool reticulogram = false;
    int m = static_cast<int>(treeEdges);
    RunDialog dialog(m_context, showProgress && n > 2, method);
    if (n == 2) {
      T[1][2] = T[2][1] = D[1][2];
      T[1][1] = T[2][2] = 0.0;
      vertices[0] = 1;
      vertices[1] = 2;
      lengths[0] = D[1][2];
    } else {
      s = ScaleMatrix(D);
      const int refitSweeps = n <= 10 ? 30 : 3 * n;
      const int trialSweeps = 10;
      SquareDistances& C = T;
      if (mw) {
        D[0][0] = mwOption == 2 ? 2.0 : 1.0;
        for (int i = 1; i <= n; ++i) {
          for (int j = i + 1; j <= n; ++j) {
            double w;
            if (weightMode == 1) {
              w = D[i][j] > 0 ? std::pow(1.0 / D[i][j], p) : 0.000001;
            } else {
              w = weights[PackedIndex(i, j, n)];
            }
            W[i][j] = W[j][i] = w;
          }
          W[i][i] = 1.0;
        }
        W[0][0] = 1.0;
        // Weights count up to a common factor: those that vanish below the doubles or whose sums
        // would overflow are taken in a unit of their own, and the statistics go back to theirs.
        if (!WeightsFitAsTheyAre(D, W, n, weightMode)) {
          const std::optional<double> shift = WeightsInTheirOwnUnit(D, W, n, weightMode, weights, p);
          if (!shift) {
            ui.ShowMessage(weightMode == 1 ? MwWeightsTooFarApart(p) : std::string(kMwWeightFileTooFarApart));
            m_context.runStatus = -1;
            return -1;
          }
          weightShift = *shift;
        }
      }
      switch (method) {
        case kMethodAddtree: RunADDTREE(D, C); break;
        case kMethodNj: RunNJ(D, C); break;
        case kMethodUnj: RunUNJ(D, C); break;
        case kMethodBioNj: RunBioNJ(D, C); break;
        case kMethodCircularOrder: RunCircularOrder(D, W, T, trialSweeps, vertices, lengths); break;
        case kMethodMw: RunMW(D, W, T, trialSweeps, vertices, lengths); break;
        default: break;
      }
      if (m_context.runStatus == -1) return -1;
      if (method == kMethodCircularOrder || mw) {
        // The search methods wrote T and the edges of their refitted tree themselves.
      } else if (rooted) {
        // The rooted run keeps the method's own tree; its edges are built from it so that the
        // statistics count only edges this run computed.
        if (BuildEdgesFromTreeMetric(T, vertices, lengths, n) < 0) return -1;
      } else {
        if (RefitEdgeLengths(D, C, T, W, refitSweeps, vertices, lengths, true) < 0 || m_context.runStatus == -1) {
          return -1;
        }
        StepProgress(1000);
      }
    }

    if (runMode == kRunModeReticulogram) {
      double sum = 0.0;
      for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
          const double e = D[i][j] - T[i][j];
          sum += e * e;
        }
      }
      if (sum >= 0.000001) {
        m = 0;
        reticulogram = true;
        BuildReticulogram(n, D, T, vertices, lengths, criterion, W, K, m, stepSums, stepCriteria);
      }
    }
    m_context.ThrowIfCancelled();
    dialog.Hide();
    if (m_context.runStatus == -1) return -1;
    // Weights that span more than the doubles' precision leave the weighted fit with rounding
    // alone, and its sweeps may run away: such a run is refused rather than shown.
    if (mw && !FiniteResult(T, lengths, m, n)) {
      ui.ShowMessage(weightMode == 1 ? MwWeightsTooFarApart(p) : std::string(kMwWeightsBeyondTheFit));
      m_context.runStatus = -1;
      return -1;
    }

    for (int k = 0; k < m; ++k) {
      if (vertices[2 * k] <= n && vertices[2 * k + 1] > n) std::swap(vertices[2 * k], vertices[2 * k + 1]);
    }
    W[0][0] = 0.0;
    ComputeFitStatistics(D, T, stats, W, lengths, m);
    if (weightShift != 0) {
      // The weighted figures go back from the weights' unit to their own.
      stats.leastSquares = TimesPowerOfTwo(stats.leastSquares, weightShift);
      stats.meanDeviation = TimesPowerOfTwo(stats.meanDeviation, weightShift);
      stats.maxDeviation = TimesPowerOfTwo(stats.maxDeviation, weightShift);
      if (reticulogram) {
        for (int i = 0; i <= m - static_cast<int>(treeEdges); ++i) {
          stepSums[i] = TimesPowerOfTwo(stepSums[i], weightShift);
          stepCriteria[i] = TimesPowerOfTwo(stepCriteria[i], criterion == 2 ? weightShift : weightShift / 2);
        }
      }
    }
    if (n > 2) {
      SquareDistances none;
      UnscaleResults(none, T, stats, lengths, s, m, stepSums, stepCriteria, criterion);
      // A reticulogram that added nothing still wrote the tree's sum and criterion: they too go
      // back to the input's units.
      if (reticulogram && m == static_cast<int>(treeEdges) && s != 0) {
        const PowerOfTen single(static_cast<int>(-s)), square(static_cast<int>(-2 * s));
        stepSums[0] = square.Times(stepSums[0]);
        stepCriteria[0] = (criterion == 2 ? square : single).Times(stepCriteria[0]);
      }
    }
    T.Pack(treeMetric);
    edgeCount = m;
  } catch (const std::bad_alloc&) {
    ui.ShowMessage("Data matrix is too large");
    m_context.runStatus = -1;
    return -1;
  }
  return 1;
}

int CMyFunctions::RunTreeOnTriangle(std::span<const double> packedD, int n, int method, std::span<double> treeMetric,
                                    FitStatistics& stats, std::span<std::int32_t> vertices, std::span<double> lengths,
                                    int& edgeCount, bool showProgress) {
  // The plain tree of an agglomerative method with half-size matrices: D in a packed triangle of
  // its own, the method's tree metric and then the refitted one in the caller's output. The
  // methods use D up as their working matrix, so it is read again from the input for the refit.
  try {
    // The window opens first: at many thousand objects reading and scaling the matrix takes a
    // while, which the window then covers.
    m_nMethod = method;
    RunDialog dialog(m_context, showProgress, method);
    WorkPoll poll(m_context);
    LargeBuffer<double> cells(PackedSize(n));
    const TriangleView D(cells.data(), n);
    UnpackScaled(packedD, D, 0, poll);
    const int s = static_cast<int>(ScaleMatrix(D));
    const TriangleView T(treeMetric.data(), n);
    if (method == kMethodBioNj) {
      RunBioNJOnTriangle(D, T);
    } else {
      RunAgglomerativeOnTriangle(method, D, T);
    }
    if (m_context.runStatus == -1) return -1;
    UnpackScaled(packedD, D, s, poll);
    const int refitSweeps = n <= 10 ? 30 : 3 * n;
    if (RefitEdgeLengthsUnitWeights(D, T, T, refitSweeps, vertices, lengths, true) < 0 || m_context.runStatus == -1) {
      return -1;
    }
    StepProgress(1000);
    m_context.ThrowIfCancelled();
    dialog.Hide();

    const int m = 2 * n - 3;
    for (int k = 0; k < m; ++k) {
      if (vertices[2 * k] <= n && vertices[2 * k + 1] > n) std::swap(vertices[2 * k], vertices[2 * k + 1]);
    }
    ComputeFitStatistics(D, T, stats, lengths, m);
    if (s != 0) {
      const PowerOfTen single(-s);
      const PowerOfTen square(-2 * s);
      stats.leastSquares = square.Times(stats.leastSquares);
      stats.meanDeviation = single.Times(stats.meanDeviation);
      stats.maxDeviation = single.Times(stats.maxDeviation);
      stats.totalLength = single.Times(stats.totalLength);
      double* t = T.data();
      InPieces(1, PackedSize(n), poll, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) t[k] = single.Times(t[k]);
      });
      for (int k = 0; k < m; ++k) lengths[k] = single.Times(lengths[k]);
    }
    treeMetric[0] = n;
    edgeCount = m;
  } catch (const std::bad_alloc&) {
    m_context.ui.ShowMessage("Data matrix is too large");
    m_context.runStatus = -1;
    return -1;
  }
  return 1;
}

}  // namespace kauri
