// The progressive alignment along guide trees given by hand (the order of the steps, the
// held-back sequences and their additions, the weights), and the whole run from a sequence file:
// invariants on random families, small alignments pinned exactly, and the failures that must
// leave the target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "AlignmentTestUtil.h"
#include "alignment/AlignmentRun.h"
#include "alignment/ProgressiveAlignment.h"
#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"
#include "sequences/SequencePipeline.h"

namespace kauri::alignment {
namespace {

using test::Letters;
using test::LoadSequences;
using test::RandomFamily;
using test::Slurp;
using test::TempFolder;

std::vector<int> OutputOrder(const AlignmentState& state) {
  return {state.sequences.output_order.begin() + 1, state.sequences.output_order.begin() + 1 + state.seq_count};
}

// Sequences whose guide tree is given: leaves s1..sn in the text's order.
struct Tree {
  Tree(const std::vector<std::string>& letters, const std::string& text, int maxdiv = 30) : state(context) {
    LoadSequences(state, letters, false);
    context.settings.maxdiv = maxdiv;
    state.guide_tree.text = text;
    for (int i = 1; i <= static_cast<int>(letters.size()); ++i) state.guide_tree.leaf_sequences.push_back(i);
  }
  AlignmentContext context;
  AlignmentState state;
};

TEST(ProgressiveAlignment, OrderOfStepsAndAdditions) {
  const std::vector<std::string> four = {"MKVLAGIVGLW", "MKVLAGIVGW", "MKVLSAGIVGLW", "MKILAGIVGLW"};
  // Identities 80.4 (s1, s2), 80.2 (s3, s4), 60.3 and 60.1 across.
  const std::string balanced = "((s1:0.098,s2:0.098):0.1,(s3:0.099,s4:0.099):0.1);";
  struct Case {
    const char* label;
    std::vector<std::string> letters;
    std::string tree;
    int maxdiv;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"group stage", four, balanced, 30, {1, 2, 3, 4}},
      // Nobody passes: the first sequence is 3 (80.2 beats the integer part of 80.4), then the
      // most similar to the aligned set, ties to the lower number.
      {"maxdiv 100", four, balanced, 100, {3, 4, 1, 2}},
      // A best identity of exactly maxdiv holds a sequence back (80 is not above 80).
      {"held back at maxdiv", four, "((s1:0.1,s2:0.1):0.1,(s3:0.05,s4:0.05):0.2);", 80, {3, 4, 1, 2}},
      // Sequence 3 is 12.5 identical to both others: held back, then added.
      {"divergent third", {"MKVLAGIVGLW", "MKVLAGIVGW", "WWPPKKDDEE"},
       "((s1:0.0625,s2:0.0625):0.375,s3:0.4375);", 30, {1, 2, 3}},
      {"two sequences", {"MKVLAGIVGLW", "MKVLAGIVGW"}, "(s1:0.1,s2:0.1);", 30, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree t(c.letters, c.tree, c.maxdiv);
    EXPECT_EQ(align_progressive(t.state), static_cast<int>(c.letters.size()));
    EXPECT_EQ(OutputOrder(t.state), c.order);
    for (int i = 2; i <= t.state.seq_count; ++i) EXPECT_EQ(t.state.sequences.seq_lengths[i], t.state.sequences.seq_lengths[1]);
  }

  // The weights of the last addition: tree weights 26, 26, 46 (0.25 and 0.4375 out of 0.9375),
  // then 26 x 12.5 each for the aligned pair, scaled to 100 in all; the added sequence keeps its own.
  Tree t({"MKVLAGIVGLW", "MKVLAGIVGW", "WWPPKKDDEE"}, "((s1:0.0625,s2:0.0625):0.375,s3:0.4375);");
  ASSERT_EQ(align_progressive(t.state), 3);
  EXPECT_EQ(t.state.sequences.seq_weights, (std::vector<int>{50, 50, 46, 100}));

  Tree one({"MKV"}, "");
  EXPECT_EQ(align_progressive(one.state), 1);
  EXPECT_EQ(OutputOrder(one.state), std::vector<int>{1});
  EXPECT_EQ(Letters(one.state, 1), "MKV");

  Tree unreadable({"MKV", "MKW"}, "not a tree");
  EXPECT_EQ(align_progressive(unreadable.state), 0);
  EXPECT_EQ(unreadable.state.report.engine_status, kStatusError);
}

// A run from a sequence file, as the dialog makes it.
struct FileRun {
  explicit FileRun(const std::string& input, const std::string& output, int threads = 0) : state(context) {
    context.threads = threads;
    context.settings.infile = input;
    context.settings.outfile = output;
    context.settings.output_phylip = true;
    context.settings.output_aln = false;
  }
  bool Load() { return load_sequences(state) > 0; }
  bool Align() { return Load() && run_multiple_alignment(state); }
  AlignmentContext context;
  AlignmentState state;
};

std::string Fasta(const std::vector<std::string>& letters) {
  std::string text;
  for (std::size_t i = 0; i < letters.size(); ++i) text += ">seq" + std::to_string(i + 1) + "\n" + letters[i] + "\n";
  return text;
}

TEST(AlignmentRun, InvariantsOnRandomFamilies) {
  const TempFolder folder;
  struct Case {
    int n, length;
    bool is_dna, fast, gaps;
    unsigned seed;
  };
  const std::vector<Case> cases = {{12, 60, false, false, false, 1}, {12, 60, true, false, false, 2},
                                   {25, 80, false, true, false, 3},  {25, 80, true, true, true, 4},
                                   {9, 40, false, false, true, 5},   {40, 30, false, false, false, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::vector<std::string> letters = RandomFamily(c.n, c.length, c.is_dna, c.seed, c.gaps);
    // A few unrelated sequences, so that some are held back and added at the end.
    if (c.seed % 2 == 0) {
      const std::vector<std::string> other = RandomFamily(2, c.length / 2, c.is_dna, c.seed + 100);
      letters.insert(letters.begin() + 3, other.begin(), other.end());
    }
    const std::string input = folder.Write("in" + std::to_string(c.seed) + ".fa", Fasta(letters));
    std::string first_output;
    for (const int threads : {1, 8}) {
      const std::string output = folder.Path("out" + std::to_string(threads) + ".phy");
      FileRun run(input, output, threads);
      run.context.settings.quicktree = c.fast;
      ASSERT_TRUE(run.Align()) << run.state.report.engine_message;
      const AlignmentState& state = run.state;
      std::vector<int> order = OutputOrder(state);
      std::sort(order.begin(), order.end());
      std::vector<int> every(letters.size());
      for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i) + 1;
      EXPECT_EQ(order, every);
      for (int i = 1; i <= state.seq_count; ++i) {
        EXPECT_EQ(state.sequences.seq_lengths[i], state.sequences.seq_lengths[1]);
        // Gaps read from the file stay: only the aligner's own are taken out.
        std::string row;
        for (int p = 1; p <= state.sequences.seq_lengths[i]; ++p) {
          const int code = state.sequences.seq_codes[i][p];
          if (code == inserted_gap_code) continue;
          row += code == input_gap_code ? '-' : residue_alphabet[static_cast<std::size_t>(code)];
        }
        EXPECT_EQ(row, letters[static_cast<std::size_t>(i - 1)]) << i;
      }
      const std::string text = Slurp(output);
      if (threads == 1)
        first_output = text;
      else
        EXPECT_EQ(text, first_output) << "one and eight threads differ";
    }
  }
}

// Families that evolved by substitutions alone, in two clades: whatever the mode and type, the
// alignment is the sequences as they are, with no gap.
TEST(AlignmentRun, FamiliesWithoutIndelsGetNoGaps) {
  const TempFolder folder;
  std::mt19937 random(77);
  for (const bool is_dna : {true, false}) {
    const std::string alphabet = is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    const auto mutate = [&](std::string s, unsigned percent) {
      for (char& c : s)
        if (random() % 100 < percent) c = alphabet[random() % alphabet.size()];
      return s;
    };
    std::string root(150, 'A');
    for (char& c : root) c = alphabet[random() % alphabet.size()];
    std::vector<std::string> letters;
    for (const std::string& clade : {mutate(root, 15), mutate(root, 15)})
      for (int k = 0; k < 15; ++k) letters.push_back(mutate(clade, 12));
    const std::string input = folder.Write(is_dna ? "dna.fa" : "protein.fa", Fasta(letters));
    for (const bool fast : {false, true}) {
      SCOPED_TRACE(std::string(is_dna ? "dna" : "protein") + (fast ? ", fast" : ", full"));
      FileRun run(input, folder.Path("out.phy"));
      run.context.settings.quicktree = fast;
      ASSERT_TRUE(run.Align()) << run.state.report.engine_message;
      for (int i = 1; i <= run.state.seq_count; ++i) EXPECT_EQ(Letters(run.state, i), letters[static_cast<std::size_t>(i - 1)]);
    }
  }
}

// DNA with ambiguity codes aligns as DNA, and its PHYLIP output goes on to the distance models
// as DNA, the codes being missing bases: the distances are those of the output with '?' there.
TEST(AlignmentRun, DnaWithAmbiguityCodesGoesOnToKimuraDistances) {
  const TempFolder folder;
  const std::vector<std::string> letters = {"GATTACACCGTAGGGGCTTAACGGATCCNNNACGT", "GATTACACCGTAGCTTAACGGATCCAGTACGT",
                                            "GATTACNCCCTAGCTTAACGGTTCCAGTRCGT", "GATTACACCCTAGCTTANCGGTTCCAGTACGA"};
  FileRun run(folder.Write("withN.fa", Fasta(letters)), folder.Path("withN.phy"));
  ASSERT_TRUE(run.Align()) << run.state.report.engine_message;
  EXPECT_TRUE(run.context.is_dna);
  const std::string aligned = Slurp(folder.Path("withN.phy"));
  std::string masked = aligned;
  for (char& c : masked)
    if (c == 'N' || c == 'R') c = '?';
  ASSERT_NE(masked, aligned);

  auto distances = [](const std::string& text, RecordingUi& ui, AlignedSequences& data) {
    std::istringstream in(text);
    int n = 0, length = 0;
    if (ReadSequenceCounts(in, n, length, ui) != 0 || !data.Allocate(n, length)) return -2;
    return ComputeSequenceDistances(in, data, n, length, kModelKimura2p, 0.5, 1, -1.0, false, ui, 1);
  };
  RecordingUi ui;
  AlignedSequences withCodes, withMissing;
  ASSERT_EQ(distances(aligned, ui, withCodes), 0) << ui.MessageTexts().front();
  ASSERT_EQ(distances(masked, ui, withMissing), 0);
  EXPECT_TRUE(ui.Messages().empty());
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(withCodes.matrix[i][j], withMissing.matrix[i][j]) << i << "," << j;
      if (i != j) {
        EXPECT_GE(withCodes.matrix[i][j], 0.0);
        EXPECT_LT(withCodes.matrix[i][j], UndefinedDistance);
      }
    }
}

// User matrices take values up to 32767, which the profile scores multiply by 100 and add up along
// the sequences: identical sequences still align as they are, however large the values and long
// the sequences, and the gap penalties that such a matrix raises stay exact too.
TEST(AlignmentRun, UserMatricesNearTheLimit) {
  const TempFolder folder;
  struct Case {
    const char* label;
    bool is_dna;
    int length, value;
    float gapopen;  // 0: the type's default
  };
  const Case cases[] = {
      {"dna, 400 residues, 32767", true, 400, 32767, 0.0f},
      {"dna, 1000 residues, 20000", true, 1000, 20000, 0.0f},
      {"dna, 3000 residues, 10000", true, 3000, 10000, 0.0f},
      {"dna, 1000 residues, 32767, gap opening 100", true, 1000, 32767, 100.0f},
      {"protein, 400 residues, 32767", false, 400, 32767, 0.0f},
      {"protein, 1000 residues, 32767, gap opening 100", false, 1000, 32767, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string letters = c.is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    const std::string sequence = RandomFamily(1, c.length, c.is_dna, static_cast<unsigned>(c.length))[0];
    const std::vector<std::string> four(4, sequence);
    const int v = c.value;
    const std::string matrix = folder.Write(
        "large.mat", test::UserMatrixText(letters, [v](std::size_t i, std::size_t j) { return i == j ? v : -v; }, -v));
    FileRun run(folder.Write("four.fa", Fasta(four)), folder.Path("four.phy"));
    ASSERT_TRUE(run.Load()) << run.state.report.engine_message;
    ASSERT_EQ(run.context.is_dna, c.is_dna);
    AlignmentContext& context = run.context;
    EngineSettings& s = context.settings;
    ASSERT_TRUE(open_user_matrix(run.state, matrix, c.is_dna ? context.user_dna_matrix : context.user_protein_matrix,
                                 c.is_dna ? context.user_dna_xref : context.user_protein_xref))
        << run.state.report.engine_message;
    (c.is_dna ? s.dnamatrix : s.matrix).name = matrix;
    if (c.gapopen > 0.0f) (c.is_dna ? s.gapopen_dna : s.gapopen_protein) = c.gapopen;
    ASSERT_TRUE(run_multiple_alignment(run.state)) << run.state.report.engine_message;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Letters(run.state, i), sequence) << i;
  }
}

TEST(AlignmentRun, SmallAlignmentsPinned) {
  const TempFolder folder;
  struct Case {
    const char* label;
    std::vector<std::string> letters;
    std::string phylip;
  };
  const std::vector<Case> cases = {
      {"identical", {"MKVLAAGIVG", "MKVLAAGIVG", "MKVLAAGIVG"},
       "     3     10\nseq1                 MKVLAAGIVG \nseq3                 MKVLAAGIVG \nseq2                 MKVLAAGIVG \n"},
      {"one insertion", {"MKVLAWAGIVGLTEHKRD", "MKVLAAGIVGLTEHKRD", "MKVLAAGIVGLSEHKRD"},
       "     3     18\nseq2                 MKVLA-AGIV GLTEHKRD\nseq3                 MKVLA-AGIV GLSEHKRD\n"
       "seq1                 MKVLAWAGIV GLTEHKRD\n"},
      {"dna", {"GATTACACCGTAGGGGCTTAACGGATCC", "GATTACACCGTAGCTTAACGGATCC", "GATTACACCCTAGCTTAACGGTTCC"},
       "     3     28\nseq1                 GATTACACCG TAGGGGCTTA ACGGATCC\nseq2                 GATTACACCG "
       "TAG---CTTA ACGGATCC\nseq3                 GATTACACCC TAG---CTTA ACGGTTCC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string output = folder.Path("pinned.phy");
    FileRun run(folder.Write("pinned.fa", Fasta(c.letters)), output);
    ASSERT_TRUE(run.Align()) << run.state.report.engine_message;
    EXPECT_EQ(Slurp(output), c.phylip);
  }
}

// The run tells each stage's beginning as it comes, however short the stage: a watcher that only
// polls the stage number misses the short ones.
TEST(AlignmentRun, EveryStageTellsItsBeginningInOrder) {
  const TempFolder folder;
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "full");
    FileRun run(folder.Write("stages.fa", Fasta({"MKVLAWAGIVGLTEHKRD", "MKVLAAGIVGLTEHKRD", "MKVLAAGIVGLSEHKRD"})),
                folder.Path("stages.phy"));
    run.context.settings.quicktree = fast;
    RunMonitor monitor;
    std::vector<RunStage> begun;
    monitor.stage_begun = [&](RunStage stage) {
      EXPECT_EQ(monitor.stage.load(), static_cast<int>(stage));
      begun.push_back(stage);
    };
    run.state.monitor = &monitor;
    ASSERT_TRUE(run.Align()) << run.state.report.engine_message;
    EXPECT_EQ(begun, (std::vector<RunStage>{RunStage::Pairwise, RunStage::GuideTree, RunStage::Progressive,
                                            RunStage::Output}));
  }
}

TEST(AlignmentRun, EdgesOfTheRun) {
  const TempFolder folder;
  // One sequence: no guide tree, the output holds it.
  FileRun single(folder.Write("one.fa", ">only\nMKVL\n"), folder.Path("one.phy"));
  ASSERT_TRUE(single.Align());
  EXPECT_EQ(Slurp(folder.Path("one.phy")), "     1      4\nonly                 MKVL\n");
  EXPECT_TRUE(single.state.guide_tree.text.empty());

  // An input named *.dnd is read and left alone; nothing is written beside it.
  const std::string dnd = folder.Write("seqs.dnd", ">a\nMKVLAAGIVG\n>b\nMKVLAGIVG\n");
  FileRun tree_named(dnd, folder.Path("dnd.phy"));
  ASSERT_TRUE(tree_named.Align()) << tree_named.state.report.engine_message;
  EXPECT_EQ(Slurp(dnd), ">a\nMKVLAAGIVG\n>b\nMKVLAGIVG\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")), {}), 4);

  // An output folder that does not exist: nothing made.
  const std::string missing = folder.Path("no/such/folder/out.phy");
  FileRun nowhere(dnd, missing);
  EXPECT_FALSE(nowhere.Align());
  EXPECT_EQ(nowhere.state.report.engine_status, kStatusError);
  EXPECT_EQ(nowhere.state.report.engine_message, "Cannot open output file " + missing);

  // The output may not be the input, however it is named.
  FileRun onto_input(dnd, folder.Path("./") + "../" + std::filesystem::path(folder.Path("")).parent_path().filename().string() + "/seqs.dnd");
  EXPECT_FALSE(onto_input.Align());
  EXPECT_EQ(onto_input.state.report.engine_message, "The output file cannot be the input file " + dnd);
  EXPECT_EQ(Slurp(dnd), ">a\nMKVLAAGIVG\n>b\nMKVLAGIVG\n");

  // A run that fails (a user matrix that holds nothing) or is cancelled leaves an existing target as it was.
  const std::string target = folder.Write("target.phy", "keep me\n");
  FileRun failing(dnd, target);
  failing.context.settings.matrix.name = "/no/such/matrix";
  EXPECT_FALSE(failing.Align());
  EXPECT_EQ(failing.state.report.engine_message, "Matrix /no/such/matrix not found.");
  EXPECT_EQ(Slurp(target), "keep me\n");
  RunMonitor monitor;
  monitor.cancel = true;
  FileRun cancelled(dnd, target);
  cancelled.state.monitor = &monitor;
  EXPECT_FALSE(cancelled.Align());
  EXPECT_EQ(cancelled.state.report.engine_status, kStatusNone);
  EXPECT_EQ(Slurp(target), "keep me\n");

  // Nothing readable: the message, and no set loaded.
  FileRun unknown(folder.Write("junk.txt", "hello\n"), target);
  EXPECT_FALSE(unknown.Load());
  EXPECT_EQ(unknown.state.report.engine_message, "No sequences in file!  Bad format.");
  EXPECT_FALSE(unknown.state.loaded);
  EXPECT_FALSE(run_multiple_alignment(unknown.state));
  EXPECT_EQ(Slurp(target), "keep me\n");

  // A user matrix that cannot be read.
  PackedTable table;
  CodeXref xref{};
  EXPECT_FALSE(open_user_matrix(unknown.state, "", table, xref));
  unknown.state.report.Clear();
  EXPECT_FALSE(open_user_matrix(unknown.state, folder.Path("absent.mat"), table, xref));
  EXPECT_EQ(unknown.state.report.engine_message, "Cannot find matrix file " + folder.Path("absent.mat"));
}

}  // namespace
}  // namespace kauri::alignment
