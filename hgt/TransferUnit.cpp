/*
 * Chooses a power of two from the largest magnitudes of the input matrices and scales values by it
 * in both directions. Data are divided by the unit on the way into a run; on the way out lengths
 * are multiplied by it and sums of squares by its square. Exponent 0 keeps the user's unit, and
 * the bulk conversions then return at once. The in-place conversions leave no mark of having run,
 * so a second call in the same direction scales the values again.
 */
#include "hgt/TransferUnit.h"

#include <algorithm>
#include <cmath>

namespace kauri {

namespace {

// The largest values that keep the user's unit: [2^kOrdinaryLow, 2^kOrdinaryHigh).
constexpr int kOrdinaryLow = -4;
constexpr int kOrdinaryHigh = 4;

// Matrices whose largest values lie further apart than this factor each take a unit of their own.
constexpr double kSharedUnitRatio = 16.0;

// Gives 0 when no finite nonzero value follows element 0; ExponentOf and TransferUnits::Of both
// take that as data without a scale.
double LargestOf(std::span<const double> packed) {
  double largest = 0.0;
  for (std::size_t k = 1; k < packed.size(); ++k) {
    const double v = std::abs(packed[k]);
    if (std::isfinite(v) && v > largest) largest = v;
  }
  return largest;
}

int ExponentOf(double largest) {
  if (largest == 0.0) return 0;
  // ilogb gives the floor of the base-2 logarithm: 20 gives 4, outside the range, so the run sees
  // 20/16 = 1.25, while 15 gives 3 and keeps exponent 0. Zero is taken out first because it has no
  // usable exponent.
  const int e = std::ilogb(largest);
  return e >= kOrdinaryLow && e < kOrdinaryHigh ? 0 : e;
}

}  // namespace

TransferUnit TransferUnit::Of(std::span<const double> species, std::span<const double> gene) {
  return TransferUnit(ExponentOf(std::max(LargestOf(species), LargestOf(gene))));
}

TransferUnits TransferUnits::Of(std::span<const double> species, std::span<const double> gene) {
  const double s = LargestOf(species), g = LargestOf(gene);
  // A matrix of zeros has no scale of its own to keep.
  if (s == 0.0 || g == 0.0 || (s <= kSharedUnitRatio * g && g <= kSharedUnitRatio * s)) {
    const TransferUnit shared = TransferUnit::Of(species, gene);
    return TransferUnits{shared, shared};
  }
  // For largest values 100 and 2 the ratio 50 exceeds 16: the first matrix gets exponent 6 and its
  // 100 becomes 1.5625, the second keeps exponent 0.
  return TransferUnits{TransferUnit::FromExponent(ExponentOf(s)), TransferUnit::FromExponent(ExponentOf(g))};
}

double TransferUnit::ToRun(double user) const { return std::ldexp(user, -m_exponent); }

double TransferUnit::Length(double run) const { return std::ldexp(run, m_exponent); }

double TransferUnit::Sum(double run) const { return std::ldexp(run, 2 * m_exponent); }

double TransferUnit::Criterion(double run) const {
  return run == kCriterionNotAvailable ? run : std::ldexp(run, m_exponent);
}

void TransferUnit::PackedToRun(std::span<double> packed) const {
  if (m_exponent == 0) return;
  for (std::size_t k = 1; k < packed.size(); ++k) packed[k] = ToRun(packed[k]);
}

PackedDistances TransferUnit::InRun(std::span<const double> packed) const {
  PackedDistances copy(packed.begin(), packed.end());
  PackedToRun(copy);
  return copy;
}

void TransferUnit::PackedToUser(std::span<double> packed) const {
  if (m_exponent == 0) return;
  for (std::size_t k = 1; k < packed.size(); ++k) packed[k] = Length(packed[k]);
}

void TransferUnit::LengthsToUser(std::span<double> lengths) const {
  if (m_exponent == 0) return;
  for (double& l : lengths) l = Length(l);
}

void TransferUnit::StatisticsToUser(FitStatistics& stats) const {
  if (m_exponent == 0) return;
  stats.leastSquares = Sum(stats.leastSquares);
  stats.meanDeviation = Length(stats.meanDeviation);
  stats.maxDeviation = Length(stats.maxDeviation);
  stats.totalLength = Length(stats.totalLength);
}

void TransferUnit::RecordToUser(TransferRecord& r) const {
  if (m_exponent == 0) return;
  r.attachA = Length(r.attachA);
  r.lengthA = Length(r.lengthA);
  r.attachB = Length(r.attachB);
  r.lengthB = Length(r.lengthB);
  r.leastSquares = Sum(r.leastSquares);
  r.criterion = Criterion(r.criterion);
  r.linkLength = Length(r.linkLength);
  LengthsToUser(r.treeLengths);
}

// Multiplying back by a large unit can overflow to infinity, so a record that was finite in the
// run's unit can fail here after RecordToUser.
bool TransferUnit::FiniteRecord(const TransferRecord& r) {
  for (double v : {r.attachA, r.lengthA, r.attachB, r.lengthB, r.leastSquares, r.linkLength})
    if (!std::isfinite(v)) return false;
  for (double l : r.treeLengths)
    if (!std::isfinite(l)) return false;
  return true;
}

}  // namespace kauri
