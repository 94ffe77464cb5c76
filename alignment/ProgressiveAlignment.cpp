/*
 * Builds the multiple alignment in two passes over the loaded sequences. The guide tree yields the
 * sequence weights and one group set per step; a serial scan then fixes which sequences join, in
 * what order, and which earlier steps each step waits for, before RunTaskGraph runs the profile
 * alignments. Sequences left over are added serially, one at a time against all those aligned.
 * Both passes share the aligned flags and the joined count, and the second overwrites
 * set.seq_weights, so the tree's weights are copied before it starts.
 */
#include "alignment/ProgressiveAlignment.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "alignment/AlignmentScore.h"
#include "alignment/EngineUtilities.h"
#include "alignment/GuideTree.h"
#include "alignment/ParallelTasks.h"
#include "alignment/ProfileAlignment.h"
#include "alignment/TreeWeights.h"

namespace kauri::alignment {

namespace {

// The largest identity of sequence i to the sequences j for which take(j) holds, truncated
// toward zero; -1 when none exceeds -1.
template <class Take>
int BestIdentity(const DistanceMatrix& tmat, int i, int n, Take take) {
  int best = -1;
  // The test compares with the truncated best: once 45.2 has given 45, a later 45.7 passes too and
  // gives 45 again.
  for (int j = 1; j <= n; ++j)
    if (j != i && take(j) && best < tmat.at(i, j)) best = TruncateTowardZero(tmat.at(i, j));
  return best;
}

}  // namespace

int align_progressive(AlignmentState& state) {
  SequenceSet& set = state.sequences;
  const EngineSettings& settings = state.context.settings;
  const int n = state.seq_count;
  const auto at = [](int s) { return static_cast<std::size_t>(s); };

  GuideTree tree;
  // A single sequence needs no tree; the empty one then goes through the calls below.
  if (n >= 2 && !load_guide_tree(state.guide_tree, set, 0, n, tree, state.report)) return 0;
  compute_sequence_weights(tree, 0, n, settings.noweights, set.seq_weights);
  check_tree_distances(tree, set.tmat, n);
  const DistanceMatrix& tmat = set.tmat;

  std::vector<int> best(at(n) + 1, -1);
  for (int i = 1; i <= n; ++i) best[at(i)] = BestIdentity(tmat, i, n, [](int) { return true; });

  std::vector<GroupSet> groups = build_group_sets(tree, 0, n);
  free_guide_tree(tree);

  std::vector<std::uint8_t> aligned(at(n) + 1, 0);
  int joined = 0;
  const auto join = [&](int s) {
    aligned[at(s)] = 1;
    set.output_order[at(++joined)] = s;
  };

  // The group stage. Who takes part in each step, and so the output order, follows from the
  // identities alone; a step waits for the last earlier steps that changed its sequences.
  const int steps = static_cast<int>(groups.size());
  std::vector<std::vector<int>> prerequisites(at(steps));
  std::vector<int> last_step(at(n) + 1, -1);
  std::vector<bool> active(at(steps), false);
  // This scan runs before any alignment, so when the first task starts, aligned already marks
  // every sequence that takes part in some step, not just those of finished steps.
  for (int k = 0; k < steps; ++k) {
    GroupSet& g = groups[at(k)];
    for (int j = 1; j <= n; ++j) {
      if (g[at(j)] == 0) continue;
      if (best[at(j)] <= settings.maxdiv) continue;
      active[at(k)] = true;
      if (aligned[at(j)] == 0) join(j);
      const int previous = last_step[at(j)];
      if (previous >= 0 && std::find(prerequisites[at(k)].begin(), prerequisites[at(k)].end(), previous) ==
                               prerequisites[at(k)].end())
        prerequisites[at(k)].push_back(previous);
      last_step[at(j)] = k;
    }
  }
  // One unit per step and one per later addition. With 5 sequences and none joined, one is seeded
  // without an alignment, so 4 additions remain; with 3 joined, 2 remain.
  state.BeginStage(RunStage::Progressive, steps + n - std::max(joined, 1));
  std::vector<long long> scores(at(steps), 0);
  std::vector<EngineReport> reports(at(steps));
  std::vector<int> lengths(at(steps), 0);
  RunTaskGraph(steps, prerequisites, state.context.threads, [&](int k) {
    if (state.Cancelled()) return false;
    // A step without participants keeps score 0, which counts as success, and length 0, which the
    // search for the final length skips.
    if (active[at(k)]) scores[at(k)] = align_profiles_dp(state, groups[at(k)], aligned, reports[at(k)], &lengths[at(k)]);
    state.Advance(1);
    return scores[at(k)] >= 0;
  });
  if (state.Cancelled()) return 0;
  // Scanning in step order reports the lowest-numbered failed step, whichever thread finished
  // first, and that one alone.
  for (int k = 0; k < steps; ++k) {
    if (scores[at(k)] >= 0) continue;
    state.report.Append(reports[at(k)].engine_status, reports[at(k)].engine_message);
    return -1;
  }
  for (int k = steps - 1; k >= 0; --k)
    if (lengths[at(k)] > 0) {
      state.max_alignment_length = lengths[at(k)];
      break;
    }
  groups.clear();

  const std::vector<int> tree_weights = set.seq_weights;

  if (joined == 0) {
    // Nothing passed maxdiv: the seed is the first member of the closest pair. With one sequence
    // there are no pairs and it seeds itself.
    int first = 1, kept = -1;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        if (tmat.at(i, j) > kept) {
          kept = TruncateTowardZero(tmat.at(i, j));
          first = i;
        }
    join(first);
  }

  // The additions, the most similar to the aligned set first.
  GroupSet membership(at(n) + 1, 0);
  while (joined < n) {
    if (state.Cancelled()) return 0;
    // Starting at INT_MIN lets a sequence with identity -1 still be chosen, so chosen is never 0
    // here. Equal identities go to the lowest index.
    int chosen = 0, chosen_identity = INT_MIN;
    for (int i = 1; i <= n; ++i) {
      if (aligned[at(i)] != 0) continue;
      const int identity = BestIdentity(tmat, i, n, [&](int j) { return aligned[at(j)] != 0; });
      if (identity > chosen_identity) {
        chosen_identity = identity;
        chosen = i;
      }
    }
    long long sum = 0;
    for (int s = 1; s <= n; ++s) {
      if (aligned[at(s)] == 0) continue;
      // Sequences closer to the chosen one weigh more. Weights are indexed from 0, sequences from
      // 1.
      set.seq_weights[at(s) - 1] = TruncateTowardZero(tree_weights[at(s) - 1] * tmat.at(s, chosen));
      sum += set.seq_weights[at(s) - 1];
    }
    // If every product truncates to 0, equal weights avoid a division by zero below.
    if (sum == 0) {
      std::fill(set.seq_weights.begin(), set.seq_weights.begin() + n, 1);
      sum = n;
    }
    for (int s = 1; s <= n; ++s) {
      if (aligned[at(s)] == 0) continue;
      // Weights become percentages of the sum, at least 1: 30 and 10 give 75 and 25. The product
      // is taken in 64 bits so that it cannot overflow an int.
      int& w = set.seq_weights[at(s) - 1];
      w = static_cast<int>(std::max<long long>(static_cast<long long>(w) * 100 / sum, 1));
    }
    for (int s = 1; s <= n; ++s) membership[at(s)] = aligned[at(s)] != 0 ? 1 : 0;
    membership[at(chosen)] = 2;
    aligned[at(chosen)] = 1;
    EngineReport report;
    int length = 0;
    const long long score = align_profiles_dp(state, membership, aligned, report, &length);
    if (score < 0) {
      state.report.Append(report.engine_status, report.engine_message);
      return -1;
    }
    state.max_alignment_length = length;
    set.output_order[at(++joined)] = chosen;
    state.Advance(1);
  }

  score_final_alignment(state);
  return n;
}

}  // namespace kauri::alignment
