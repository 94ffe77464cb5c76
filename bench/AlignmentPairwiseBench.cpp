// Timings of the alignment engine's pairwise stage, both modes, on families of N = 100, 200 and
// 500 related sequences of about 500 residues (DNA and protein), and of the guide tree built,
// written and read back.
// Run: build/bench/bench_alignment_pairwise [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alignment/GuideTree.h"
#include "alignment/KtupleScores.h"
#include "alignment/PairwiseAlignment.h"
#include "alignment/ParallelTasks.h"
#include "alignment/SequenceReaders.h"
#include "alignment/TreeWeights.h"
#include "bench/SequenceFamily.h"

namespace {

using namespace kauri::alignment;

// Load builds one family and its engine state before timing starts, so the loops of Fast and Full
// measure only the scoring, each pass running on the same state and leaving its result in the
// shared matrix tmat. Tree fills that matrix once, keeps a copy, and puts it back at the start of
// each pass.
constexpr int kLength = 500;

struct Loaded {
  AlignmentContext context;
  // Built from context, so it is declared after it and destroyed before it.
  std::unique_ptr<AlignmentState> state;
};

std::unique_ptr<Loaded> Load(int n, bool is_dna) {
  auto l = std::make_unique<Loaded>();
  l->context.is_dna = is_dna;
  l->state = std::make_unique<AlignmentState>(l->context);
  SequenceSet& set = l->state->sequences;
  const std::vector<std::string> family = kauri::bench::RandomFamily(n, kLength, is_dna, is_dna ? 501 : 502);
  alloc_sequence_arrays(set, n);
  for (int i = 1; i <= n; ++i) {
    // The engine's slots run from 1 to n while the family counts from 0: slot 1 takes family[0].
    const std::string& s = family[static_cast<std::size_t>(i - 1)];
    set.seq_names[i] = "seq" + std::to_string(i);
    set.seq_lengths[i] = static_cast<int>(s.size());
    alloc_sequence(set, i, static_cast<int>(s.size()));
    // DNA goes through this encoder too; the alphabet is told apart by context.is_dna.
    encode_protein_sequence(s, set.seq_codes[i]);
  }
  l->state->seq_count = n;
  return l;
}

void Counters(benchmark::State& st, int n) {
  // Each unordered pair once: n = 100 gives 4950. The cast comes first, so the product is computed
  // in double.
  st.counters["pairs"] = static_cast<double>(n) * (n - 1) / 2;
  st.counters["threads"] = ResolveThreadCount(0);
}

void Fast(benchmark::State& st, bool is_dna) {
  const int n = static_cast<int>(st.range(0));
  const auto l = Load(n, is_dna);
  for (auto _ : st) {
    // SkipWithError does not leave the body: the rest of this pass still runs, and the loop ends
    // at its next test.
    if (!score_all_pairs_ktuple(*l->state, 0, n, 0, n)) st.SkipWithError("refused");
    benchmark::DoNotOptimize(l->state->sequences.tmat[1][2]);
  }
  Counters(st, n);
}

void Full(benchmark::State& st, bool is_dna) {
  const int n = static_cast<int>(st.range(0));
  const auto l = Load(n, is_dna);
  for (auto _ : st) {
    // Success is exactly 1 here, so a plain truth test would let other nonzero results pass.
    if (align_all_pairs_full(*l->state, 0, n, 0, n) != 1) st.SkipWithError("refused");
    benchmark::DoNotOptimize(l->state->sequences.tmat[1][2]);
  }
  Counters(st, n);
}

// Neighbour joining, the text, reading it back rooted, the weights, the group sets and the
// identities, on the fast distances of the protein family.
void Tree(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const auto l = Load(n, false);
  AlignmentState& state = *l->state;
  score_all_pairs_ktuple(state, 0, n, 0, n);
  const DistanceMatrix distances = state.sequences.tmat;
  for (auto _ : st) {
    // This copy is inside the timed loop and counts in the result.
    state.sequences.tmat = distances;
    const GuideTreeText text = write_guide_tree(state.sequences, 1, n);
    GuideTree tree;
    if (!load_guide_tree(text, state.sequences, 0, n, tree, state.report)) st.SkipWithError("not read back");
    compute_sequence_weights(tree, 0, n, false, state.sequences.seq_weights);
    benchmark::DoNotOptimize(build_group_sets(tree, 0, n));
    check_tree_distances(tree, state.sequences.tmat, n);
  }
  st.counters["sequences"] = n;
}

// Wall-clock time, since processor time of the main thread would miss work done on other threads.
BENCHMARK_CAPTURE(Fast, DNA, true)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Fast, Protein, false)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
// One pass a repetition, so only --benchmark_repetitions shows the spread.
BENCHMARK_CAPTURE(Full, DNA, true)
    ->Arg(100)->Arg(200)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Full, Protein, false)
    ->Arg(100)->Arg(200)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tree)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
