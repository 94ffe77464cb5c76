// Feeds the alignment engine's pairwise stages and guide tree. An even first byte makes the rest a
// guide-tree text for up to eight sequences named A to H; an odd one makes it a few short
// sequences, scored by both pairwise modes (word length and DNA or protein from the next bytes),
// whose guide tree is written, read back, weighted and grouped. Distances must lie in [0, 1] and
// a tree written by the engine must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alignment/GuideTree.h"
#include "alignment/KtupleScores.h"
#include "alignment/PairwiseAlignment.h"
#include "alignment/SequenceReaders.h"
#include "alignment/TreeWeights.h"
#include "FuzzBytes.h"

namespace {

using namespace kauri::alignment;

void Load(AlignmentState& state, const std::vector<std::string>& letters) {
  SequenceSet& set = state.sequences;
  const int n = static_cast<int>(letters.size());
  alloc_sequence_arrays(set, n);
  for (int i = 1; i <= n; ++i) {
    const std::string& s = letters[static_cast<std::size_t>(i - 1)];
    set.seq_names[i] = std::string(1, static_cast<char>('A' + i - 1));
    set.seq_lengths[i] = static_cast<int>(s.size());
    alloc_sequence(set, i, static_cast<int>(s.size()));
    encode_protein_sequence(s, set.seq_codes[i]);
  }
  state.seq_count = n;
}

void CheckTree(AlignmentState& state, const GuideTreeText& text, int n, bool must_read) {
  GuideTree tree;
  if (!load_guide_tree(text, state.sequences, 0, n, tree, state.report)) {
    if (must_read) std::abort();
    return;
  }
  compute_sequence_weights(tree, 0, n, false, state.sequences.seq_weights);
  const std::vector<GroupSet> sets = build_group_sets(tree, 0, n);
  if (n >= 2 && static_cast<int>(sets.size()) != n - 1) std::abort();
  check_tree_distances(tree, state.sequences.tmat, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  kauri::fuzz::Bytes in{data, size};
  AlignmentContext context;
  context.threads = 1;
  AlignmentState state(context);
  if (in.Next() % 2 == 0) {
    const int n = in.Next() % 8 + 1;
    Load(state, std::vector<std::string>(static_cast<std::size_t>(n), "A"));
    GuideTreeText text;
    text.text.assign(reinterpret_cast<const char*>(in.p), in.n);
    for (int s = 1; s <= n; ++s) text.leaf_sequences.push_back(s);
    CheckTree(state, text, n, false);
    return 0;
  }
  const std::uint8_t options = in.Next();
  context.is_dna = (options & 1) != 0;
  context.settings.ktuple_dna = context.settings.ktuple_protein = 1 + (options >> 1 & 1);
  // Sequences of letters (some of them no residue of the type, some gaps), split at bytes
  // divisible by 11; at most six sequences of 300 residues.
  const std::string letters = "ACGTUNDEFWYZX-";
  std::vector<std::string> seqs(1);
  while (in.n > 0 && seqs.size() <= 6) {
    const std::uint8_t b = in.Next();
    if (b % 11 == 0)
      seqs.emplace_back();
    else if (seqs.back().size() < 300)
      seqs.back() += letters[b % letters.size()];
  }
  if (seqs.size() > 6) seqs.pop_back();
  const int n = static_cast<int>(seqs.size());
  Load(state, seqs);
  for (const bool quick : {true, false}) {
    if (quick ? !score_all_pairs_ktuple(state, 0, n, 0, n) : align_all_pairs_full(state, 0, n, 0, n) != 1)
      std::abort();
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (!(state.sequences.tmat[i][j] >= 0.0 && state.sequences.tmat[i][j] <= 1.0)) std::abort();
  }
  if (n >= 2) CheckTree(state, write_guide_tree(state.sequences, 1, n), n, true);
  return 0;
}
