#include "hgt/TransferUnit.h"

#include <cmath>

namespace kauri {

namespace {

// The largest values that keep the user's unit: [2^kOrdinaryLow, 2^kOrdinaryHigh).
constexpr int kOrdinaryLow = -4;
constexpr int kOrdinaryHigh = 4;

void LargestOf(std::span<const double> packed, double& largest) {
  for (std::size_t k = 1; k < packed.size(); ++k) {
    const double v = std::abs(packed[k]);
    if (std::isfinite(v) && v > largest) largest = v;
  }
}

}  // namespace

TransferUnit TransferUnit::Of(std::span<const double> species, std::span<const double> gene) {
  double largest = 0.0;
  LargestOf(species, largest);
  LargestOf(gene, largest);
  if (largest == 0.0) return TransferUnit(0);
  const int e = std::ilogb(largest);
  if (e >= kOrdinaryLow && e < kOrdinaryHigh) return TransferUnit(0);
  return TransferUnit(e);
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

bool TransferUnit::FiniteRecord(const TransferRecord& r) {
  for (double v : {r.attachA, r.lengthA, r.attachB, r.lengthB, r.leastSquares, r.linkLength})
    if (!std::isfinite(v)) return false;
  for (double l : r.treeLengths)
    if (!std::isfinite(l)) return false;
  return true;
}

}  // namespace kauri
