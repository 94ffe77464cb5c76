// The buffers of one reading of a PHYLIP sequence file: names, sites and the distance matrix
// that a model fills, with the model command numbers and the value of a pair without distance.
#pragma once

#include <string>
#include <vector>

#include "engine/DataForms.h"

namespace kauri {

// The Sequence Model commands, one per distance model.
inline constexpr int kModelUncorrected = 32887;
inline constexpr int kModelJukesCantor = 32888;
inline constexpr int kModelTajimaNei = 32889;
inline constexpr int kModelKimura2p = 32890;
inline constexpr int kModelTamura = 32891;
inline constexpr int kModelJinNeiGamma = 32892;
inline constexpr int kModelKimuraProtein = 32893;
inline constexpr int kModelLogDet = 32894;
inline constexpr int kModelF84 = 32895;

// Stored where a model has no value for a pair; the distance file writes it as a missing value.
inline constexpr double UndefinedDistance = 45.0;

// Longest object name of a sequence file.
inline constexpr int kMaxSequenceName = 20;

// names[i] and sequences[i] for objects i = 1..n (entry 0 unused); site k of sequence i is
// sequences[i][k], k = 1..length, exactly as read. matrix is n+1 rows of n+1 doubles.
struct AlignedSequences {
  std::vector<std::string> names;
  std::vector<std::string> sequences;
  SquareDistances matrix;
  int n = 0;
  int length = 0;

  // Allocates the buffers for n objects of `length` sites (sequences only when length > 0).
  // Returns false, with nothing allocated, when the memory cannot be had.
  [[nodiscard]] bool Allocate(int objects, int sites);
  [[nodiscard]] bool allocated() const { return !names.empty(); }
};

// What the model dialogs hand to the distance computation.
struct SequenceModelParameters {
  int model = kModelJukesCantor;
  int missingMode = 0;  // 1 ignore missing bases, 0 estimate them
  int aGiven = 0;       // 1 the user's a, 0 estimate a per pair
  double penalty = 0.5;
  double a = -1.0;
};

}  // namespace kauri
