// Sites as bit planes: for each sequence, 64 sites per word and one word per property of a site
// (a base, a purine, the character's code...). The pair counts of the distance models are then
// popcounts of a few AND/OR/XOR of two sequences' words. Counts are integers, so they and the
// distances made from them do not depend on how the pairs are shared among threads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kauri {
class WorkerPool;
struct EngineContext;
}

namespace kauri::sites {

// The threads that the steps of one distance computation share. The pool is made when a step
// first has work worth spreading and then kept for every later step of the computation; a step
// whose work is below a threshold runs on the calling thread, where starting and waking threads
// would cost more than they save. Every task writes its own slots, so the results do not depend
// on where it ran. With a run to serve, the tasks look at the run's window (and its stop) every
// few tens of microseconds of work, on whatever thread they run, and a caller that waits for
// the threads keeps looking at it; a cancelled run throws RunCancelled out of ForEach.
class Workers {
 public:
  // `threads` <= 0 uses every processor (or KAURI_THREADS).
  explicit Workers(int threads, EngineContext* run = nullptr);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Calls task(i) for i = first..last. `cost` is a rough count of the word operations of all the
  // tasks together; below kParallelFrom they run here, in order.
  void ForEach(int first, int last, double cost, const std::function<void(int)>& task);

  // About a millisecond of work on one thread.
  static constexpr double kParallelFrom = 1 << 20;
  // The work between two looks at the run's window.
  static constexpr double kPollEvery = 1 << 15;

  [[nodiscard]] EngineContext* run() const { return m_run; }
  // In a pass over the sequences on the calling thread, after sequence i of `length` sites:
  // looks at the run's window every kPollEvery sites or so.
  void PassedSequence(int i, int length) const;

 private:
  int m_threads;
  EngineContext* m_run;
  std::unique_ptr<WorkerPool> m_pool;
  bool m_noThreads = false;  // none could be started: everything runs here
};

// Per character (as stored), the set of planes whose bit is set for a site holding it.
using PlaneTable = std::array<std::uint32_t, 256>;

[[nodiscard]] inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
[[nodiscard]] inline bool IsGapOrMissing(char c) { return c == '-' || c == '?'; }

class SitePlanes {
 public:
  // Encodes sites 1..length of sequences 1..n through `table` into `planes` planes, the
  // sequences shared among the workers.
  SitePlanes(const std::vector<std::string>& seq, int n, int length, int planes, const PlaneTable& table,
             Workers& workers);

  [[nodiscard]] const std::uint64_t* Row(int i) const {
    return bits_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(words_) * planes_;
  }
  [[nodiscard]] int words() const { return words_; }
  [[nodiscard]] int planes() const { return planes_; }
  // The word operations of counting one pair, plus `perPair` for what is made of the counts.
  [[nodiscard]] double PairCost(double perPair) const { return static_cast<double>(words_) * planes_ + perPair; }

 private:
  int words_ = 0;
  int planes_ = 0;
  std::vector<std::uint64_t> bits_;
};

// Gives each character present in the data a code and sets the code's bits in the planes from
// `first` on, so that "equal as stored" is "all code planes equal". Returns the number of code
// planes (at least 1).
int AddCodePlanes(PlaneTable& table, int first, const std::vector<std::string>& seq, int n, int length,
                  const Workers* workers = nullptr);

// Plane numbers of the layouts below.
namespace eq {  // NG: a base (neither '-' nor '?'); codes from plane 1
inline constexpr int NG = 0, Code = 1;
}
namespace subst {  // upper-cased classes; GCs: G or C
inline constexpr int NG = 0, R = 1, Y = 2, A = 3, G = 4, C = 5, TU = 6, GCs = 7, Count = 8;
}
namespace tajima {  // upper-cased A, T, C, G; codes from plane 5
inline constexpr int NG = 0, A = 1, T = 2, C = 3, G = 4, Code = 5;
}
namespace pemv {  // R, Y upper-cased classes; D: '-'; Q: '?'; codes from plane 5
inline constexpr int NG = 0, R = 1, Y = 2, D = 3, Q = 4, Code = 5;
}
// Divergence planes: four states A, C, G, T at planes 0..3.

struct EqualityCounts {
  int compared = 0, matches = 0;
};
struct SubstitutionCounts {
  int compared = 0, transitions = 0, transversions = 0, gcI = 0, gcJ = 0;
};
struct TajimaCounts {
  int compared = 0, matches = 0;
  std::array<int, 4> base{};  // A, T, C, G
  std::array<int, 6> pair{};  // AT, AC, AG, TC, TG, CG
};
struct PemvCounts {
  int compared = 0, matches = 0, transitions = 0, transversions = 0, dashes = 0;
};
using Divergence = std::array<std::array<int, 4>, 4>;

// Counts of sequence i against every j in i+1..n, into out[j].
void CountEquality(const SitePlanes& p, int codePlanes, int i, int n, EqualityCounts* out);
void CountSubstitutions(const SitePlanes& p, int i, int n, SubstitutionCounts* out);
void CountTajima(const SitePlanes& p, int codePlanes, int i, int n, TajimaCounts* out);
void CountPemv(const SitePlanes& p, int codePlanes, int i, int n, PemvCounts* out);
void CountDivergence(const SitePlanes& p, int i, int n, Divergence* out);

// Runs row(i) for i = 1..n-1 on the workers, each of the n(n-1)/2 pairs costing `pairCost` word
// operations; each row writes only its own cells.
void ForEachRow(int n, Workers& workers, double pairCost, const std::function<void(int)>& row);

}  // namespace kauri::sites
