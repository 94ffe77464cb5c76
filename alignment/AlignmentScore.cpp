/*
 * Scores an alignment in two passes: worker threads fill a table with a column sum and a gap-run
 * count for each pair of rows, then one thread combines the table in a fixed order. The result
 * therefore does not depend on how the threads were scheduled.
 */
#include "alignment/AlignmentScore.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "alignment/EngineUtilities.h"
#include "alignment/MatrixTables.h"
#include "alignment/ParallelTasks.h"

namespace kauri::alignment {

// q_run and r_run hold the gap lengths just before column i. If s1 has gaps at 2-4 and s2 at 3,
// column 2 counts one run and column 4 adds none, since 2 > 1. Were s2 the one with the gap at 4,
// a second run would count.
int count_gap_runs(const std::uint8_t* s1, const std::uint8_t* s2, int length, int length2) {
  int runs = 0, q_run = 0, r_run = 0;
  for (int i = 1; i < length; ++i) {
    const bool q = s1[i] > max_residue_code;
    // The length test comes first, so s2 is not read beyond its end.
    const bool r = i > length2 || s2[i] > max_residue_code;
    if ((q_run <= r_run && q && !r) || (q_run >= r_run && !q && r)) ++runs;
    q_run = q ? q_run + 1 : 0;
    r_run = r ? r_run + 1 : 0;
  }
  return runs;
}

long long score_final_alignment(AlignmentState& state) {
  ScoreMatrix matrix{};
  int unused = 0;
  expand_score_matrix(blosum45_table, state.context.residues.protein_code_xref, matrix, true, 100, unused);
  const SequenceSet& set = state.sequences;
  const int n = state.seq_count;
  // Each pair's column sum and gap runs; the pairs of row s1 are s2 = 1..s1-1.
  struct Pair {
    long long sum = 0;
    int runs = 0;
  };
  std::vector<std::vector<Pair>> pairs(static_cast<std::size_t>(std::max(n, 0)) + 1);
  RunTasks(n, state.context.threads, [&](const NextTask& next) {
    for (int t = 0; next(t);) {
      // Task 0 takes row n with its n-1 pairs, the last task row 1 with none. A task resizes and
      // fills its own row only, so no lock is needed.
      const int s1 = n - t;
      std::vector<Pair>& row = pairs[static_cast<std::size_t>(s1)];
      row.resize(static_cast<std::size_t>(s1));
      const std::uint8_t* a = set.seq_codes[static_cast<std::size_t>(s1)].data();
      const int l1 = set.seq_lengths[static_cast<std::size_t>(s1)];
      for (int s2 = 1; s2 < s1; ++s2) {
        const std::uint8_t* b = set.seq_codes[static_cast<std::size_t>(s2)].data();
        const int l2 = set.seq_lengths[static_cast<std::size_t>(s2)];
        long long sum = 0;
        for (int i = 1; i < l1 && i < l2; ++i)
          if (a[i] <= max_residue_code && b[i] <= max_residue_code) sum += matrix[a[i]][b[i]];
        row[static_cast<std::size_t>(s2)] = Pair{sum, count_gap_runs(a, b, l1, l2)};
      }
    }
  });
  long long score = 0;
  // Scaled by 100 because the total is divided by 100 at the end: a penalty of 10 costs 1000 here
  // and 10 in the reported score.
  const double open = 100.0 * state.context.settings.gapopen;
  for (int s1 = 1; s1 <= n; ++s1)
    for (int s2 = 1; s2 < s1; ++s2) {
      const Pair& p = pairs[static_cast<std::size_t>(s1)][static_cast<std::size_t>(s2)];
      score += p.sum;
      // The fraction is dropped after each pair, so order matters: with open at 12.5, 100 becomes
      // 87 and then 74, not 75.
      score = static_cast<long long>(static_cast<double>(score) - open * p.runs);
    }
  const long long reported = score / 100;
  char line[64];
  std::snprintf(line, sizeof line, "Alignment Score %lld", reported);
  report_info(state.report, line);
  return reported;
}

}  // namespace kauri::alignment
