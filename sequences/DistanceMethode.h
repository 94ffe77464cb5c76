// Jukes-Cantor and Kimura 2-parameter distances with estimation of missing bases ('?'): each
// missing base gets a probability for A, C, G and T from the bases the other sequences have at
// its site, weighted by their similarity to its sequence; the pairs then count expected
// mismatches (or transitions and transversions) at those sites.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "sequences/SitePlanes.h"

namespace kauri {

class CDistanceMethode {
 public:
  // `threads` <= 0 uses every processor; results do not depend on it.
  explicit CDistanceMethode(int threads = 0) : m_own(std::in_place, threads), m_workers(&*m_own) {}
  // Shares the workers of a computation already under way.
  explicit CDistanceMethode(sites::Workers& workers) : m_workers(&workers) {}
  virtual ~CDistanceMethode() = default;
  CDistanceMethode(const CDistanceMethode&) = delete;
  CDistanceMethode& operator=(const CDistanceMethode&) = delete;

  void JukesCantorPemv(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length,
                       double penalty);
  void Kimura2pPemv(const std::vector<std::string>& seq, SquareDistances& matrix, int n, int length);

  // 0..3 for upper-cased A, C, G, T; 4 for any other character.
  [[nodiscard]] static int BaseIndex(char c);
  [[nodiscard]] static bool IsPurine(char c);
  [[nodiscard]] static bool IsPyrimidine(char c);
  [[nodiscard]] static bool IsTransition(char a, char b);
  [[nodiscard]] static bool IsTransversion(char a, char b);

  // Per pair of sequences over sites 1..length.
  [[nodiscard]] static int CountGapSites(const std::string& a, const std::string& b, int length);
  [[nodiscard]] static int CountMatches(const std::string& a, const std::string& b, int length);
  [[nodiscard]] static int CountMismatches(const std::string& a, const std::string& b, int length);
  [[nodiscard]] static int CountTransitions(const std::string& a, const std::string& b, int length);
  [[nodiscard]] static int CountTransversions(const std::string& a, const std::string& b, int length);

  // Replaces every p of the pairs i < j by -0.75 ln(1 - p / 0.75), or UndefinedDistance from
  // p = 0.74 up; copies to (j, i).
  static void JukesCantorFromP(SquareDistances& matrix, int n);

 private:
  std::optional<sites::Workers> m_own;
  sites::Workers* m_workers;
};

}  // namespace kauri
