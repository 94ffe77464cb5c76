// The units a transfer run computes in. The transfer methods hold numbers of their own beside the
// data (the auxiliary root object at 10000, the root leaf's edge of 10, 999999 for an absent edge,
// length floors of 0.00002 and 0.00001, tolerances), which are sound while the dissimilarities
// stay in the range of ordinary evolutionary distances. A run on other data computes in a unit
// that brings them into that range, a power of two of the user's unit so that the rescaling is
// exact, and delivers its lengths, sums and criteria in the user's unit again. Each matrix may
// have a unit of its own (TransferUnits).
#pragma once

#include <span>

#include "engine/DataForms.h"
#include "hgt/TransferRecord.h"

namespace kauri {

class TransferUnit {
 public:
  // The data whose largest value lies in [1/16, 16) keep their unit; other data are computed in
  // the power of two that brings their largest value into [1, 2). The largest finite absolute
  // value of the packed matrices decides (element 0, the object count, is not a value); a run of
  // zeros keeps its unit.
  [[nodiscard]] static TransferUnit Of(std::span<const double> species, std::span<const double> gene);
  // The unit 2^exponent of the user's.
  [[nodiscard]] static TransferUnit FromExponent(int exponent) { return TransferUnit(exponent); }

  TransferUnit() = default;

  [[nodiscard]] int Exponent() const { return m_exponent; }
  [[nodiscard]] bool IsUsers() const { return m_exponent == 0; }

  // A dissimilarity or a length of the user's in the run's unit, and back.
  [[nodiscard]] double ToRun(double user) const;
  [[nodiscard]] double Length(double run) const;
  // A least-squares sum (squared lengths) in the user's unit.
  [[nodiscard]] double Sum(double run) const;
  // A criterion (a length), kCriterionNotAvailable kept as it is.
  [[nodiscard]] double Criterion(double run) const;

  // Every value of a packed matrix (from element 1) in the run's unit, or in the user's.
  void PackedToRun(std::span<double> packed) const;
  [[nodiscard]] PackedDistances InRun(std::span<const double> packed) const;
  void PackedToUser(std::span<double> packed) const;
  void LengthsToUser(std::span<double> lengths) const;
  // A tree's fit statistics in the user's unit: the sum of squares by the square of the unit, the
  // deviations and the total length by the unit.
  void StatisticsToUser(FitStatistics& stats) const;
  // The lengths, sums, criteria and tree lengths of a record in the user's unit.
  void RecordToUser(TransferRecord& record) const;
  // Whether the lengths, the sum and the tree lengths of a record are finite (the criterion may be
  // infinite on finite data: its divisor is 0 for some counts of species).
  [[nodiscard]] static bool FiniteRecord(const TransferRecord& record);

 private:
  explicit TransferUnit(int exponent) : m_exponent(exponent) {}
  int m_exponent = 0;
};

// The units of a transfer run, one for each matrix. The species matrix gives the species tree its
// topology and its root; the gene matrix gives the gene tree and the data that the species tree's
// lengths, the transfers and their sums are fitted to, so that everything the run delivers is in
// the gene matrix's unit; only the species tree of the species matrix alone (the document's tree
// metric and fit statistics) is in the species matrix's. Matrices whose largest values lie within
// a factor of 16 of each other share the unit that TransferUnit::Of chooses from both, so that
// data in one unit give the same run at every common factor; matrices farther apart are each
// brought into the ordinary range by a power of two of its own, and the refit then starts from the
// species tree's lengths as they stand in the species matrix's unit.
struct TransferUnits {
  TransferUnit species;
  TransferUnit gene;

  [[nodiscard]] static TransferUnits Of(std::span<const double> species, std::span<const double> gene);
};

}  // namespace kauri
