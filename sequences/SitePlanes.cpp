/*
 * Compares sequences pair by pair, 64 sites at a time. SitePlanes turns each sequence into a row
 * of bit planes, one bit per site for each property that the PlaneTable gives a character. The
 * Count functions combine row i with each row j > i by bitwise operations, count the bits left and
 * write out[i + 1] to out[n]. ForEachRow hands the rows to Workers, which runs them in the calling
 * thread or on a pool; there rows may run at the same time, so their tasks must not write to the
 * same data.
 */
#include "sequences/SitePlanes.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <system_error>

#include "engine/EngineContext.h"
#include "engine/WorkerPool.h"

namespace kauri::sites {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// GCC compiles each marked function twice and picks one when the program loads, so processors
// without the popcnt instruction can still run it.
#define KAURI_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KAURI_POPCNT_CLONES
#endif

namespace {
inline int Pop(std::uint64_t x) { return std::popcount(x); }
}  // namespace

Workers::Workers(int threads, EngineContext* run) : m_threads(threads), m_run(run) {}

Workers::~Workers() = default;

void Workers::ForEach(int first, int last, double cost, const std::function<void(int)>& task) {
  const int count = last - first + 1;
  if (count <= 0) return;
  // Few or cheap tasks stay in the calling thread. The pool is made at the first call that needs
  // it and kept; if threads cannot be started, m_noThreads keeps later calls serial.
  const bool spread = !m_noThreads && count >= 8 && cost >= kParallelFrom && WorkerPool::ResolveThreads(m_threads) > 1;
  if (spread && m_pool == nullptr) {
    try {
      m_pool = std::make_unique<WorkerPool>(m_threads);
    } catch (const std::system_error&) {
      m_noThreads = true;
    }
  }
  // Tasks k = 0, stride, 2 stride... look at the run first.
  const int stride =
      m_run == nullptr ? 0 : static_cast<int>(std::clamp(kPollEvery * count / std::max(cost, 1.0), 1.0, 1e9));
  // The stride above is kPollEvery divided by the cost of one task, cost / count, and at least 1.
  // Tasks that each cost a tenth of kPollEvery poll at every tenth.
  if (!spread || m_pool == nullptr) {
    for (int i = first; i <= last; ++i) {
      if (stride != 0 && (i - first) % stride == 0) m_run->Poll();
      task(i);
    }
    return;
  }
  if (stride == 0) {
    m_pool->Run(count, [&](int t) { task(first + t); });
    return;
  }
  m_pool->Run(
      count,
      [&](int t) {
        if (t % stride == 0) m_run->Poll();
        task(first + t);
      },
      m_run->WhileWaiting());
}

void Workers::PassedSequence(int i, int length) const {
  // Polls about once per kPollEvery sites; the inner max avoids dividing by a zero length, the
  // outer a remainder by zero.
  if (m_run != nullptr && i % std::max(1, static_cast<int>(kPollEvery) / std::max(1, length)) == 0) m_run->Poll();
}

// The planes of one 64-site word lie next to each other, and 70 sites take two words. Sequences
// and sites count from 1, so row 0 and character 0 of each string go unused. Bits past the last
// site stay 0.
SitePlanes::SitePlanes(const std::vector<std::string>& seq, int n, int length, int planes, const PlaneTable& table,
                       Workers& workers)
    : words_((length + 63) / 64), planes_(planes) {
  bits_.assign(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(words_) * planes_, 0);
  workers.ForEach(1, n, static_cast<double>(n) * length, [&](int i) {
    // Each task writes its own row only, so no lock is needed.
    std::uint64_t* row = bits_.data() + static_cast<std::size_t>(i) * words_ * planes_;
    const char* s = seq[i].data();
    for (int k = 1; k <= length; ++k) {
      std::uint32_t m = table[static_cast<unsigned char>(s[k])];
      // Site 64 is bit 63 of word 0, site 65 bit 0 of word 1.
      const int w = (k - 1) >> 6;
      const std::uint64_t bit = std::uint64_t{1} << ((k - 1) & 63);
      std::uint64_t* word = row + static_cast<std::size_t>(w) * planes_;
      // Visits the set bits of the mask, lowest first: 0b101 marks planes 0 and 2.
      while (m != 0) {
        word[std::countr_zero(m)] |= bit;
        m &= m - 1;
      }
    }
  });
}

// Numbers the characters that occur, from 0 up, and puts the numbers into the table from plane
// `first`; two sites then hold the same character exactly when their code planes agree. Five
// characters get codes 0 to 4 and need 3 planes. It must run before SitePlanes is built from the
// table, on the same sequences.
int AddCodePlanes(PlaneTable& table, int first, const std::vector<std::string>& seq, int n, int length,
                  const Workers* workers) {
  std::array<bool, 256> seen{};
  for (int i = 1; i <= n; ++i) {
    if (workers != nullptr) workers->PassedSequence(i, length);
    for (int k = 1; k <= length; ++k) seen[static_cast<unsigned char>(seq[i][k])] = true;
  }
  std::uint32_t code = 0;
  for (int c = 0; c < 256; ++c)
    if (seen[c]) table[c] |= (code++) << first;
  return code <= 2 ? 1 : static_cast<int>(std::bit_width(code - 1));
}

// A site is compared when both sequences have NG set, and matches when no code plane differs. NG
// words 0111 and 1101 share 0101, two compared sites; a difference word of 0100 leaves one match.
KAURI_POPCNT_CLONES
void CountEquality(const SitePlanes& p, int codePlanes, int i, int n, EqualityCounts* out) {
  const int W = p.words(), P = p.planes();
  const std::uint64_t* a = p.Row(i);
  for (int j = i + 1; j <= n; ++j) {
    const std::uint64_t* b = p.Row(j);
    int compared = 0, matches = 0;
    for (int w = 0; w < W; ++w) {
      const std::uint64_t* x = a + w * P;
      const std::uint64_t* y = b + w * P;
      const std::uint64_t both = x[eq::NG] & y[eq::NG];
      std::uint64_t diff = 0;
      for (int c = 0; c < codePlanes; ++c) diff |= x[eq::Code + c] ^ y[eq::Code + c];
      compared += Pop(both);
      matches += Pop(both & ~diff);
    }
    out[j] = EqualityCounts{compared, matches};
  }
}

// Rows are stepped by subst::Count, so the planes must have been built with that number. gcI and
// gcJ count each sequence's own GCs sites among those compared.
KAURI_POPCNT_CLONES
void CountSubstitutions(const SitePlanes& p, int i, int n, SubstitutionCounts* out) {
  const int W = p.words();
  const std::uint64_t* a = p.Row(i);
  using namespace subst;
  for (int j = i + 1; j <= n; ++j) {
    const std::uint64_t* b = p.Row(j);
    SubstitutionCounts c;
    for (int w = 0; w < W; ++w) {
      const std::uint64_t* x = a + w * Count;
      const std::uint64_t* y = b + w * Count;
      const std::uint64_t both = x[NG] & y[NG];
      // A transition is A against G or C against TU, in either direction; a transversion sets R
      // against Y.
      const std::uint64_t ts = (x[A] & y[G]) | (x[G] & y[A]) | (x[C] & y[TU]) | (x[TU] & y[C]);
      const std::uint64_t tv = (x[R] & y[Y]) | (x[Y] & y[R]);
      c.compared += Pop(both);
      c.transitions += Pop(ts);
      c.transversions += Pop(tv);
      c.gcI += Pop(both & x[GCs]);
      c.gcJ += Pop(both & y[GCs]);
    }
    out[j] = c;
  }
}

KAURI_POPCNT_CLONES
void CountTajima(const SitePlanes& p, int codePlanes, int i, int n, TajimaCounts* out) {
  const int W = p.words(), P = p.planes();
  const std::uint64_t* a = p.Row(i);
  using namespace tajima;
  for (int j = i + 1; j <= n; ++j) {
    const std::uint64_t* b = p.Row(j);
    TajimaCounts c;
    for (int w = 0; w < W; ++w) {
      const std::uint64_t* x = a + w * P;
      const std::uint64_t* y = b + w * P;
      const std::uint64_t both = x[NG] & y[NG];
      std::uint64_t diff = 0;
      for (int k = 0; k < codePlanes; ++k) diff |= x[Code + k] ^ y[Code + k];
      const std::uint64_t same = both & ~diff;
      c.compared += Pop(both);
      c.matches += Pop(same);
      // Counts a base in both sequences together: the OR gives one per site that has it, the
      // second term one more where both do. A against A adds 2 to A; A against G adds 1 to each.
      for (int k = 0; k < 4; ++k) c.base[k] += Pop(both & (x[A + k] | y[A + k])) + Pop(same & x[A + k]);
      // Unordered pairs fill slots 0 to 5 as 01, 02, 03, 12, 13, 23.
      int slot = 0;
      for (int u = 0; u < 4; ++u)
        for (int v = u + 1; v < 4; ++v)
          c.pair[slot++] += Pop((x[A + u] & y[A + v]) | (x[A + v] & y[A + u]));
    }
    out[j] = c;
  }
}

KAURI_POPCNT_CLONES
void CountPemv(const SitePlanes& p, int codePlanes, int i, int n, PemvCounts* out) {
  const int W = p.words(), P = p.planes();
  const std::uint64_t* a = p.Row(i);
  using namespace pemv;
  for (int j = i + 1; j <= n; ++j) {
    const std::uint64_t* b = p.Row(j);
    PemvCounts c;
    for (int w = 0; w < W; ++w) {
      const std::uint64_t* x = a + w * P;
      const std::uint64_t* y = b + w * P;
      const std::uint64_t both = x[NG] & y[NG];
      std::uint64_t diff = 0;
      for (int k = 0; k < codePlanes; ++k) diff |= x[Code + k] ^ y[Code + k];
      c.compared += Pop(both);
      c.matches += Pop(both & ~diff);
      // The class planes also agree on equal bases, so diff is needed to leave the matches out.
      c.transitions += Pop(both & diff & ((x[R] & y[R]) | (x[Y] & y[Y])));
      c.transversions += Pop(both & ((x[R] & y[Y]) | (x[Y] & y[R])));
      // Counts sites where either sequence has D, whether or not the site is compared.
      c.dashes += Pop(x[D] | y[D]);
    }
    out[j] = c;
  }
}

// f[u][v] counts the sites with plane u in sequence i and plane v in j, so the table is not
// symmetric. The planes must be built with exactly four per word; a site with none set in either
// sequence adds nothing.
KAURI_POPCNT_CLONES
void CountDivergence(const SitePlanes& p, int i, int n, Divergence* out) {
  const int W = p.words();
  const std::uint64_t* a = p.Row(i);
  for (int j = i + 1; j <= n; ++j) {
    const std::uint64_t* b = p.Row(j);
    Divergence f{};
    for (int w = 0; w < W; ++w) {
      const std::uint64_t* x = a + w * 4;
      const std::uint64_t* y = b + w * 4;
      for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) f[u][v] += Pop(x[u] & y[v]);
    }
    out[j] = f;
  }
}

void ForEachRow(int n, Workers& workers, double pairCost, const std::function<void(int)>& row) {
  if (n < 2) return;
  // Row n has no later partner, so rows stop at n - 1. The cost covers n(n - 1)/2 pairs, 4950 for
  // 100 sequences, and is computed in double, so a large n does not overflow.
  workers.ForEach(1, n - 1, pairCost * n * (n - 1) / 2.0, row);
}

}  // namespace kauri::sites
