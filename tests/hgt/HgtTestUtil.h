// Fixtures of the transfer tests: species and gene data from random trees, the species tree metric
// with the auxiliary root object, and a context whose messages are recorded.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "engine/DataForms.h"
#include "engine/EngineContext.h"
#include "hgt/HgtContext.h"
#include "platform/RecordingUi.h"
#include "tests/engine/TreeTestUtil.h"

namespace kauri::testing {

// The current folder moved to a fresh temporary one for the test's length.
class InTemporaryFolder {
 public:
  InTemporaryFolder() {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("kauri-validation-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~InTemporaryFolder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  static void Write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

 private:
  std::filesystem::path folder_, previous_;
};

struct HgtFixture {
  RecordingUi ui;
  EngineContext engine{ui};
  HgtContext context{engine};
};

// The tree metric of a random tree of m + 1 leaves whose leaf m + 1 hangs far away, as the
// engine's rooted run mode makes it.
inline SquareDistances RootedSpeciesMetric(int m, unsigned seed) {
  RandomTree t = MakeRandomTree(m + 1, seed);
  for (std::size_t k = 0; k < t.lengths.size(); ++k) {
    if (t.vertices[2 * k + 1] == m + 1 || t.vertices[2 * k] == m + 1) t.lengths[k] = 5000.0;
  }
  return TreeMetricOf(t.vertices, t.lengths, static_cast<int>(t.lengths.size()), m + 1);
}

// The path lengths of a random tree on m leaves, with uniform noise of the given size.
inline SquareDistances NoisyTreeMetric(int m, unsigned seed, double noise) {
  RandomTree t = MakeRandomTree(m, seed);
  SquareDistances D = TreeMetricOf(t.vertices, t.lengths, static_cast<int>(t.lengths.size()), m);
  std::mt19937 rng(seed * 7 + 1);
  std::uniform_real_distribution<double> u(-noise, noise);
  for (int i = 1; i <= m; ++i)
    for (int j = i + 1; j <= m; ++j) D[i][j] = D[j][i] = D[i][j] + u(rng);
  return D;
}

// The square matrix of a complete-transfer run on the packed distances of N species, each value
// taken through `toRun` (the run's unit), with the auxiliary root object N + 1 at 10000.
template <class ToRun>
SquareDistances RunMatrix(const PackedDistances& packed, int N, ToRun toRun) {
  SquareDistances M(N + 1);
  for (int i = 1; i <= N; ++i) {
    for (int j = i + 1; j <= N; ++j) M[i][j] = M[j][i] = toRun(packed[PackedIndex(i, j, N)]);
    M[i][N + 1] = M[N + 1][i] = 10000.0;
  }
  return M;
}
inline SquareDistances RunMatrix(const PackedDistances& packed, int N) {
  return RunMatrix(packed, N, [](double d) { return d; });
}

inline SquareDistances UnitWeights(int n) {
  SquareDistances W(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) W[i][j] = i == j ? 0.0 : 1.0;
  return W;
}

inline std::vector<std::string> Names(int m) {
  std::vector<std::string> names;
  for (int i = 1; i <= m; ++i) {
    std::string name = "s";
    name += std::to_string(i);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kauri::testing
