// Profiles and their gap penalties, the choice of matrix and gap coefficients of a step, the
// profile alignment of small groups, and the alignment score.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "AlignmentTestUtil.h"
#include "alignment/AlignmentScore.h"
#include "alignment/MatrixTables.h"
#include "alignment/ProfileAlignment.h"
#include "alignment/ProfileTables.h"

namespace kauri::alignment {
namespace {

using test::Letters;
using test::LoadSequences;

std::uint8_t Code(char c) {
  if (c == '-') return inserted_gap_code;
  return static_cast<std::uint8_t>(residue_index(residue_alphabet, c));
}

// Work rows of a group as the profile alignment lays them out (padded to the longest row).
struct Group {
  explicit Group(const std::vector<std::string>& letters, std::vector<int> w = {}) : weights(std::move(w)) {
    std::size_t length = 0;
    for (const std::string& s : letters) length = std::max(length, s.size());
    for (const std::string& s : letters) {
      std::vector<std::uint8_t> row(length + 1, inserted_gap_code);
      for (std::size_t p = 0; p < s.size(); ++p) row[p] = Code(s[p]);
      row[length] = 127;
      rows.push_back(row);
    }
    if (weights.empty()) weights.assign(letters.size(), 100 / static_cast<int>(letters.size()));
    this->length = static_cast<int>(length);
  }
  [[nodiscard]] ProfileGroup View() const { return {rows, weights, 0, static_cast<int>(rows.size()), length}; }
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<int> weights;
  int length = 0;
};

struct Penalties {
  std::vector<long long> open, extend;  // rows 0..L
};

Penalties PenaltiesOf(const Group& g, bool is_dna, long long gap, long long extension) {
  const EngineSettings settings;
  std::vector<int> gaps;
  ProfileTable profile;
  compute_gap_coefficients(g.View(), is_dna, settings, gap, extension, gaps, profile);
  Penalties p;
  for (int r = 0; r <= g.length; ++r) {
    p.open.push_back(profile[static_cast<std::size_t>(r)][gap_open_column]);
    p.extend.push_back(profile[static_cast<std::size_t>(r)][gap_extend_column]);
  }
  return p;
}

TEST(ProfileGapPenalties, TableOfColumns) {
  struct Case {
    const char* label;
    std::vector<std::string> group;
    bool is_dna;
    long long gap, extension;
    std::vector<long long> open, extend;  // rows 0..L; both ends 0
  };
  // Residue weights (as floats): A 87 -> 0.93, L 79 -> 1.01 (1.00999999), G 139 -> 0.41
  // (0.40999999), W 77 -> 1.03 (1.02999997).
  const std::vector<Case> cases = {
      // A column of glycines away from gaps: 0.41 as a float is 0.4099999964, so 409, not 410.
      {"glycines", {"AGGGA", "AGGGA"}, false, 1000, 20, {0, 930, 409, 409, 409, 0}, {0, 20, 20, 20, 20, 0}},
      // S N D Q in four columns of one sequence of the two: G / 2 there, the weights not used.
      {"hydrophilic run", {"LSNDQL", "LLLLLL"}, false, 1000, 20, {0, 1009, 500, 500, 500, 500, 0},
       {0, 20, 20, 20, 20, 20, 0}},
      // Three columns of a run are not enough: the residue weights, (S 56 + L 101) / 2 = 78...
      {"short run", {"LSNDL", "LLLLL"}, false, 1000, 20, {0, 1009, 779, 720, 879, 0}, {0, 20, 20, 20, 20, 0}},
      // A gap column of one sequence in two: G x 1/2, E / 2; x 3.5, 3.0, 2.5 on the three columns
      // before it, x 3.5, 3.0, 2.5, 2.0 on the four after it (1029 for a column of W).
      {"near a gap", {"WWWWW-WWWWWW", "WWWWWWWWWWWW"}, false, 1000, 20,
       {0, 1029, 1029, 2572, 3087, 3601, 500, 3601, 3087, 2572, 2058, 1029, 0},
       {0, 20, 20, 20, 20, 20, 10, 20, 20, 20, 20, 20, 0}},
      // Between two gap columns the later one's marks stand: x 3.5 before the second, after x 3.5.
      {"between gaps", {"WW-WW-WW", "WWWWWWWW"}, false, 1000, 20, {0, 3087, 3601, 500, 3087, 3601, 500, 3601, 0},
       {0, 20, 20, 10, 20, 20, 10, 20, 0}},
      // The coefficient that a user matrix of large values gives: the raised penalties pass the
      // range of 32 bits and stay exact (1029999971 x 3.5, 3.0, 2.5, 2.0).
      {"near a gap, a large coefficient", {"WWWW-WWWWW", "WWWWWWWWWW"}, false, 1000000000, 10000,
       {0, 1029999971, 2574999927, 3089999913, 3604999898, 500000000, 3604999898, 3089999913, 2574999927, 2059999942,
        0},
       {0, 10000, 10000, 10000, 10000, 5000, 10000, 10000, 10000, 10000, 0}},
      // Leading and trailing gaps are not counted (no gap columns, no raised neighbours); the
      // residue weights count them as 0: (103 + 103) / 3 = 68.
      {"end gaps", {"--WWW", "WWW--", "WWWWW"}, false, 900, 20, {0, 612, 612, 926, 612, 0}, {0, 20, 20, 20, 20, 0}},
      // Every sequence with a gap: 0 raised to 1, E / 2.
      {"all gaps", {"AC-GT", "AC-GT"}, true, 1500, 665, {0, 1500, 1500, 1, 1500, 0}, {0, 665, 665, 332, 665, 0}},
      // Nucleotides: no distance to gaps, no residue weights.
      {"dna near a gap", {"ACGT-ACGTA", "ACGTTACGTA"}, true, 1500, 665,
       {0, 1500, 1500, 1500, 1500, 750, 1500, 1500, 1500, 1500, 0},
       {0, 665, 665, 665, 665, 332, 665, 665, 665, 665, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Penalties p = PenaltiesOf(Group(c.group), c.is_dna, c.gap, c.extension);
    EXPECT_EQ(p.open, c.open);
    EXPECT_EQ(p.extend, c.extend);
  }
}

TEST(ProfileGapPenalties, ResidueAndHydrophilicWeights) {
  const Group g({"GSNDQW", "AAAAAA", "GPGP-W"});
  std::vector<int> residue, hydrophilic;
  residue_gap_weights(g.View(), residue);
  // Column 0: G 41 + A 93 + G 41 = 175 / 3.
  EXPECT_EQ(residue[0], 58);
  EXPECT_EQ(residue[4], (87 + 93) / 3);  // Q, A and a gap, which adds 0
  hydrophilic_gap_weights(g.View(), "GPSNDQEKR", hydrophilic);
  // Sequence 1 has the run G S N D Q (5 columns), sequence 3 G P G P then a gap.
  EXPECT_EQ(hydrophilic, (std::vector<int>{66, 66, 66, 66, 33, 0}));
}

TEST(Profiles, MatrixAndFrequencyRows) {
  const AlignmentContext context;
  ScoreMatrix m{};
  int nam = 0;
  expand_score_matrix(identity_table, context.residues.protein_code_xref, m, false, 100, nam);
  // Weights 30 and 70; column 2 gaps in the first sequence; column 3 gaps in both.
  const Group g({"AC-", "AAW-"}, {30, 70});
  const ProfileGroup view{g.rows, g.weights, 0, 2, 4};
  std::vector<int> gaps;
  ProfileTable p1;
  compute_gap_coefficients(view, false, context.settings, 1000, 20, gaps, p1);
  EXPECT_EQ(gaps, (std::vector<int>{0, 0, 0, 0}));  // the gaps are all trailing
  build_matrix_profile(view, gaps, m, p1);
  const int A = Code('A'), C = Code('C'), W = Code('W');
  EXPECT_EQ(p1[1][A], 1000);
  EXPECT_EQ(p1[2][A], 700);  // (70 x 1000) / 100
  EXPECT_EQ(p1[2][C], 300);
  EXPECT_EQ(p1[3][W], 700);
  EXPECT_EQ(p1[4][A], 0);
  ProfileTable p2 = p1;
  build_frequency_profile(view, p2);
  EXPECT_EQ(p2[2][A], 7);
  EXPECT_EQ(p2[2][C], 3);
  EXPECT_EQ(p2[3][inserted_gap_code], 3);

  // A column where every sequence has an inner gap takes the matrix's gap column (all 0).
  const Group inner({"A-C", "A-C"});
  compute_gap_coefficients(inner.View(), false, context.settings, 1000, 20, gaps, p1);
  EXPECT_EQ(gaps[1], 2);
  build_matrix_profile(inner.View(), gaps, m, p1);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(p1[2][static_cast<std::size_t>(r)], 0);

  // Weights that add up to 0: a frequency profile of zeros.
  const Group weightless({"AC"}, {0});
  build_frequency_profile(weightless.View(), p2);
  EXPECT_EQ(p2[1][A], 0);
}

TEST(ProfileScoringChoice, TablesScalesAndCoefficients) {
  struct Case {
    const char* label;
    std::string matrix;
    bool negative;
    double pcid;
    int len1, len2;
    const std::int16_t* table;
    float scale;
    int gap;
  };
  // gapopen 10: G = negated average mismatch x scale x 10 / (logdiff x logmin).
  const std::vector<Case> cases = {
      {"blosum 60 is not above 60", "blosum", false, 60.0, 100, 100, blosum45_table.data(), 0.75f, 0},
      {"blosum above 80", "blosum", false, 80.5, 100, 100, blosum80_table.data(), 0.75f, 0},
      {"blosum 30 to 40", "blosum", false, 35.0, 100, 100, blosum45_table.data(), 0.5f, 0},
      {"blosum low", "blosum", false, 10.0, 100, 100, blosum30_table.data(), 0.6f, 0},
      {"pam", "pam", false, 65.0, 100, 100, pam60_table.data(), 0.75f, 0},
      {"gonnet 30, minlen 90", "gonnet", false, 30.0, 150, 90, gonnet250_table.data(), 0.375f, 0},
      {"gonnet 30, minlen 150", "gonnet", false, 30.0, 150, 200, gonnet120_table.data(), 0.375f, 0},
      {"gonnet above 35", "gonnet", false, 36.0, 150, 200, gonnet80_table.data(), 0.1875f, 0},
      {"gonnet low, short", "gonnet", false, 20.0, 50, 60, gonnet350_table.data(), 0.375f, 0},
      {"negative blosum", "blosum", true, 90.0, 100, 100, blosum40_table.data(), 0.75f, 1000},
      {"negative pam", "pam", true, 90.0, 100, 100, pam120_table.data(), 0.75f, 1000},
      {"negative gonnet", "gonnet", true, 90.0, 100, 100, gonnet250_table.data(), 0.375f, 1000},
      // Identity: no average mismatch, so G = 100 x (gapopen + 1 / log10 100).
      {"identity", "id", false, 50.0, 100, 100, identity_table.data(), 0.75f, 1050},
      // A group of one residue per sequence: the lengths are left out (no infinite value).
      {"identity, one residue", "id", false, 50.0, 1, 100, identity_table.data(), 0.75f, 1100},
      {"identity, no residue", "id", false, 50.0, 0, 100, identity_table.data(), 0.75f, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AlignmentContext context;
    context.settings.matrix.name = c.matrix;
    context.settings.negative = c.negative;
    context.settings.gapopen = 10.0f;
    context.settings.gapext = 0.2f;
    EngineReport report;
    ProfileScoring s;
    ASSERT_TRUE(choose_profile_scoring(context, c.pcid, c.len1, c.len2, s, report));
    EXPECT_EQ(s.table.data(), c.table);
    EXPECT_EQ(s.scale, c.scale);
    EXPECT_EQ(s.extension, 20);
    if (c.gap != 0) {
      EXPECT_EQ(s.gap, c.gap);
    }
  }

  // Gonnet 250 (average mismatch 82) at scale 0.375 for lengths 96 and 120: logmin = 1 / log10 96,
  // logdiff = 1 + 0.5 log10 0.8; very different lengths hold logdiff at 0.9, raising G.
  AlignmentContext context;
  EngineReport report;
  ProfileScoring s;
  ASSERT_TRUE(choose_profile_scoring(context, 30.0, 120, 96, s, report));
  EXPECT_EQ(s.gap, 640);  // 82 x 0.375 x 10 x log10 96 / 0.95154
  ASSERT_TRUE(choose_profile_scoring(context, 30.0, 900, 96, s, report));
  EXPECT_EQ(s.gap, 677);  // ... / 0.9
  // A user matrix of the largest values, -32767 off the diagonal over 20 letters: the average
  // mismatch is 622573000 / 171 = 3640777, and G = 3640777 x 0.75 x 100 x log10(minlen) with the
  // gap opening 100, exact however long the sequences.
  {
    AlignmentContext large;
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    const test::TempFolder folder;
    const std::string path = folder.Write(
        "large.mat", test::UserMatrixText(letters, [](std::size_t i, std::size_t j) { return i == j ? 32767 : -32767; },
                                          -32767));
    ASSERT_GT(load_user_matrix_file(path, large.user_protein_matrix, large.user_protein_xref, report), 0);
    large.settings.matrix.name = path;
    large.settings.gapopen = 100.0f;
    ASSERT_TRUE(choose_profile_scoring(large, 30.0, 100, 100, s, report));
    EXPECT_EQ(s.gap, 546116550);
    ASSERT_TRUE(choose_profile_scoring(large, 30.0, 100000000, 100000000, s, report));
    EXPECT_EQ(s.gap, 2184466200LL);
  }
  // A user matrix that holds nothing is reported.
  context.settings.matrix.name = "/no/such/matrix";
  EXPECT_FALSE(choose_profile_scoring(context, 30.0, 150, 90, s, report));
  EXPECT_EQ(report.engine_status, kStatusError);
  EXPECT_EQ(report.engine_message, "Matrix /no/such/matrix not found.");
}

TEST(ProfileScoringChoice, Nucleotides) {
  AlignmentContext context;
  context.is_dna = true;
  activate_all_values(context.settings, true);
  EngineReport report;
  ProfileScoring s;
  ASSERT_TRUE(choose_profile_scoring(context, 50.0, 100, 100, s, report));
  EXPECT_EQ(s.table.data(), iub_dna_table.data());
  EXPECT_EQ(s.gap, 1500);
  EXPECT_EQ(s.extension, 665);  // 6.66 as a float is 6.6599998
  const auto A = Code('A'), G = Code('G'), C = Code('C'), T = Code('T'), U = Code('U');
  // The scores raised by 900 (the negative matrix is off): A-A 1900, transitions 1900 x 0.5.
  EXPECT_EQ(s.matrix[A][A], 1900);
  EXPECT_EQ(s.matrix[A][G], 950);
  EXPECT_EQ(s.matrix[C][T], 950);
  EXPECT_EQ(s.matrix[U][C], 950);
  EXPECT_EQ(s.matrix[A][C], 0);
  context.settings.transweight = 0.0f;
  context.settings.dnamatrix.name = "identity";
  ASSERT_TRUE(choose_profile_scoring(context, 50.0, 100, 100, s, report));
  EXPECT_EQ(s.matrix[A][G], 0);
  EXPECT_EQ(s.matrix[G][A], 0);
  EXPECT_EQ(s.gap, 990);  // 100 x 15 x 0.66
  context.settings.dnamatrix.name = "/no/such/matrix";
  EXPECT_FALSE(choose_profile_scoring(context, 50.0, 100, 100, s, report));
  EXPECT_EQ(report.engine_message, "Matrix /no/such/matrix not found.");
}

// Two groups of the loaded sequences aligned in one step.
struct Step {
  Step(const std::vector<std::string>& letters, std::vector<std::uint8_t> labels, bool is_dna = false) : state(context) {
    LoadSequences(state, letters, is_dna);
    activate_all_values(context.settings, is_dna);
    const int n = static_cast<int>(letters.size());
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) state.sequences.tmat[i][j] = i == j ? 0.0 : 50.0;
    groups = GroupSet(labels.size() + 1, 0);
    std::copy(labels.begin(), labels.end(), groups.begin() + 1);
    aligned.assign(labels.size() + 1, 1);
  }
  int Align() { return align_profiles_dp(state, groups, aligned, report); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 1; i <= state.seq_count; ++i) rows.push_back(Letters(state, i));
    return rows;
  }
  AlignmentContext context;
  AlignmentState state;
  GroupSet groups;
  std::vector<std::uint8_t> aligned;
  EngineReport report;
};

TEST(ProfileAlignment, SmallGroups) {
  struct Case {
    const char* label;
    std::vector<std::string> in;
    std::vector<std::uint8_t> labels;
    bool is_dna;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"identical", {"MKVLAAGIVG", "MKVLAAGIVG"}, {1, 2}, false, {"MKVLAAGIVG", "MKVLAAGIVG"}},
      {"one insertion", {"MKVLAWAGIVGL", "MKVLAAGIVGL"}, {1, 2}, false, {"MKVLAWAGIVGL", "MKVLA-AGIVGL"}},
      {"free end gaps", {"WWWWKKKKKCCCC", "KKKKK"}, {1, 2}, false, {"WWWWKKKKKCCCC", "----KKKKK----"}},
      // Two bases inserted near the end cost more than the three mismatches they would save.
      {"dna, end mismatches", {"ACGTACGTTTGCA", "ACGTACGTGCA"}, {1, 2}, true, {"ACGTACGTTTGCA", "ACGTACGTGCA--"}},
      {"dna insertion", {"GATTACACCGTAGGGGCTTAACGGATCC", "GATTACACCGTAGCTTAACGGATCC"}, {1, 2}, true,
       {"GATTACACCGTAGGGGCTTAACGGATCC", "GATTACACCGTAG---CTTAACGGATCC"}},
      // Group 2 is the larger: the labels are exchanged, and the profile of two comes first.
      {"larger second group", {"MKVLWAGIVG", "MKVLAGIVG", "MKVLAGIVG"}, {1, 2, 2}, false,
       {"MKVLWAGIVG", "MKVL-AGIVG", "MKVL-AGIVG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Step step(c.in, c.labels, c.is_dna);
    EXPECT_GE(step.Align(), 0);
    EXPECT_EQ(step.Rows(), c.out);
  }
  Step swapped({"MKVLWAGIVG", "MKVLAGIVG", "MKVLAGIVG"}, {1, 2, 2});
  swapped.Align();
  EXPECT_EQ(swapped.groups, (GroupSet{0, 2, 1, 1}));

  // A group left empty by the aligned flags: nothing happens.
  Step empty({"MKV", "MKVL"}, {1, 2});
  empty.aligned[2] = 0;
  EXPECT_EQ(empty.Align(), 0);
  EXPECT_EQ(empty.groups, (GroupSet{0, 1, 0}));
  EXPECT_EQ(empty.Rows(), (std::vector<std::string>{"MKV", "MKVL"}));
}

// The best score of two profiles by plain dynamic programming over the whole matrix: a match
// scores profile_score; P2 columns j1..j2 against a gap at P1 position i cost open_gap1(i, j1)
// and extend_gap1(i, j) for each, P1 columns against a gap at P2 position j likewise with
// open_gap2 and extend_gap2; a gap at either end of P1 (for the first kind) or of P2 (for the
// second) is free.
long long BestProfileScore(const ProfileTable& p1, int l1, const ProfileTable& p2, int l2) {
  const auto score = [&](int i, int j) {
    long long sum = 0;
    for (int c = 0; c < 32; ++c)
      sum += static_cast<long long>(p1[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]) *
             p2[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)];
    return sum / 10;
  };
  const auto go1 = [&](int i) { return p1[static_cast<std::size_t>(i)][gap_open_column]; };
  const auto ge1 = [&](int i) { return p1[static_cast<std::size_t>(i)][gap_extend_column]; };
  const auto go2 = [&](int j) { return p2[static_cast<std::size_t>(j)][gap_open_column]; };
  const auto ge2 = [&](int j) { return p2[static_cast<std::size_t>(j)][gap_extend_column]; };
  constexpr long long kNone = -(1LL << 50);
  const auto cells = static_cast<std::size_t>((l1 + 1) * (l2 + 1));
  std::vector<long long> match(cells, kNone), gap1(cells, kNone), gap2(cells, kNone);
  const auto at = [&](int i, int j) { return static_cast<std::size_t>(i * (l2 + 1) + j); };
  match[0] = 0;
  for (int i = 0; i <= l1; ++i)
    for (int j = 0; j <= l2; ++j) {
      if (i > 0 && j > 0) {
        const std::size_t d = at(i - 1, j - 1);
        match[at(i, j)] = std::max({match[d], gap1[d], gap2[d]}) + score(i, j);
      }
      if (j > 0) {  // P2 column j against a gap
        const bool end = i == 0 || i == l1;
        const long long open = end ? 0 : go2(j) + go1(i), extend = end ? 0 : ge2(j);
        const std::size_t w = at(i, j - 1);
        gap1[at(i, j)] = std::max(std::max(match[w], gap2[w]) - open - extend, gap1[w] - extend);
      }
      if (i > 0) {  // P1 column i against a gap
        const bool end = j == 0 || j == l2;
        const long long open = end ? 0 : go1(i) + go2(j), extend = end ? 0 : ge1(i);
        const std::size_t n = at(i - 1, j);
        gap2[at(i, j)] = std::max(std::max(match[n], gap1[n]) - open - extend, gap2[n] - extend);
      }
    }
  return std::max({match[at(l1, l2)], gap1[at(l1, l2)], gap2[at(l1, l2)]});
}

// Rows of one group of aligned sequences: a common ancestor with substitutions, gaps and columns
// of the group's own, all rows of one length.
std::vector<std::string> RandomGroup(std::mt19937& random, const std::string& ancestor, int rows, bool is_dna) {
  const std::string letters = is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
  const auto pick = [&] { return letters[random() % letters.size()]; };
  std::vector<std::string> out(static_cast<std::size_t>(rows));
  for (const char c : ancestor) {
    const bool own_column = random() % 6 == 0;
    for (std::string& row : out) {
      if (own_column) row += random() % 3 == 0 ? pick() : '-';
      const unsigned x = random() % 100;
      row += x < 12 ? '-' : x < 40 ? pick() : c;
    }
  }
  return out;
}

TEST(ProfileAlignment, StepScoreIsTheBestOfItsScoring) {
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 160; ++trial) {
    SCOPED_TRACE(trial);
    const bool is_dna = trial % 2 == 0;
    const std::string letters = is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    std::string ancestor(static_cast<std::size_t>(trial < 150 ? 3 + random() % 30 : 120 + random() % 60), 'A');
    for (char& c : ancestor) c = letters[random() % letters.size()];
    const int n1 = 1 + static_cast<int>(random() % 4);
    const int n2 = 1 + static_cast<int>(random() % static_cast<unsigned>(n1));
    std::vector<std::string> rows = RandomGroup(random, ancestor, n1, is_dna);
    for (const std::string& r : RandomGroup(random, ancestor, n2, is_dna)) rows.push_back(r);
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(n1), 1);
    labels.resize(static_cast<std::size_t>(n1 + n2), 2);
    Step step(rows, labels, is_dna);
    std::vector<int>& weights = step.state.sequences.seq_weights;
    for (int k = 0; k < n1 + n2; ++k) weights[static_cast<std::size_t>(k)] = 1 + static_cast<int>(random() % 60);

    // The profiles of the step, built as the aligner builds them.
    const auto residues = [](const std::string& r) { return static_cast<int>(r.size() - std::count(r.begin(), r.end(), '-')); };
    int sum1 = 0, sum2 = 0;
    for (int k = 0; k < n1 + n2; ++k) (k < n1 ? sum1 : sum2) += residues(rows[static_cast<std::size_t>(k)]);
    ProfileScoring scoring;
    ASSERT_TRUE(choose_profile_scoring(step.context, 50.0, sum1 / n1, sum2 / n2, scoring, step.report));
    std::vector<std::string> letters1(rows.begin(), rows.begin() + n1), letters2(rows.begin() + n1, rows.end());
    const Group g1(letters1, std::vector<int>(weights.begin(), weights.begin() + n1));
    const Group g2(letters2, std::vector<int>(weights.begin() + n1, weights.begin() + n1 + n2));
    std::vector<int> gaps;
    ProfileTable p1, p2;
    compute_gap_coefficients(g1.View(), is_dna, step.context.settings, scoring.gap, scoring.extension, gaps, p1);
    build_matrix_profile(g1.View(), gaps, scoring.matrix, p1);
    compute_gap_coefficients(g2.View(), is_dna, step.context.settings, scoring.gap, scoring.extension, gaps, p2);
    build_frequency_profile(g2.View(), p2);

    EXPECT_EQ(step.Align(), BestProfileScore(p1, g1.length, p2, g2.length) / 100);
  }
}

// User matrices of values up to +-32767 over profiles of 1000 to 1150 columns, gap openings up to
// 100: the step's score is still the best of its scoring, whose sums pass the range of 32 bits.
TEST(ProfileAlignment, LargeScoresAreExact) {
  std::mt19937 random(20270105);
  const test::TempFolder folder;
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    const bool is_dna = trial % 2 == 0;
    const std::string letters = is_dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
    // A symmetric matrix of large values, the diagonal the highest of each row.
    const std::size_t r = letters.size();
    std::vector<int> values(r * r);
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 0; j <= i; ++j)
        values[i * r + j] = values[j * r + i] =
            i == j ? 32767 - static_cast<int>(random() % 100) : -32767 + static_cast<int>(random() % 10000);
    const std::string path = folder.Write(
        "large.mat", test::UserMatrixText(letters, [&](std::size_t i, std::size_t j) { return values[i * r + j]; },
                                          -32767));
    std::string ancestor(static_cast<std::size_t>(1000 + random() % 150), 'A');
    for (char& c : ancestor) c = letters[random() % letters.size()];
    // Groups that keep most of the ancestor's columns, so that the matches add up: each group
    // loses a few columns, and its rows differ by substitutions and gaps in place.
    const auto group = [&](int count, std::vector<std::string>& rows) {
      std::string kept;
      for (const char c : ancestor)
        if (random() % 100 >= 2) kept += c;
      for (int k = 0; k < count; ++k) {
        std::string row = kept;
        for (char& c : row) {
          const unsigned x = random() % 100;
          if (x < 25) c = x < 5 ? '-' : letters[random() % letters.size()];
        }
        rows.push_back(row);
      }
    };
    const int n1 = 1 + static_cast<int>(random() % 3);
    const int n2 = 1 + static_cast<int>(random() % static_cast<unsigned>(n1));
    std::vector<std::string> rows;
    group(n1, rows);
    group(n2, rows);
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(n1), 1);
    labels.resize(static_cast<std::size_t>(n1 + n2), 2);
    Step step(rows, labels, is_dna);
    AlignmentContext& context = step.context;
    ASSERT_GT(load_user_matrix_file(path, is_dna ? context.user_dna_matrix : context.user_protein_matrix,
                                    is_dna ? context.user_dna_xref : context.user_protein_xref, step.report),
              0);
    (is_dna ? context.settings.dnamatrix : context.settings.matrix).name = path;
    context.settings.gapopen = trial < 2 ? 10.0f : static_cast<float>(50 + random() % 51);
    context.settings.gapext = static_cast<float>(random() % 100) / 10.0f;

    const auto residues = [](const std::string& row) {
      return static_cast<int>(row.size() - std::count(row.begin(), row.end(), '-'));
    };
    int sum1 = 0, sum2 = 0;
    for (int k = 0; k < n1 + n2; ++k) (k < n1 ? sum1 : sum2) += residues(rows[static_cast<std::size_t>(k)]);
    ProfileScoring scoring;
    ASSERT_TRUE(choose_profile_scoring(context, 50.0, sum1 / n1, sum2 / n2, scoring, step.report));
    std::vector<int>& weights = step.state.sequences.seq_weights;
    for (int k = 0; k < n1 + n2; ++k) weights[static_cast<std::size_t>(k)] = 1 + static_cast<int>(random() % 60);
    std::vector<std::string> letters1(rows.begin(), rows.begin() + n1), letters2(rows.begin() + n1, rows.end());
    const Group g1(letters1, std::vector<int>(weights.begin(), weights.begin() + n1));
    const Group g2(letters2, std::vector<int>(weights.begin() + n1, weights.begin() + n1 + n2));
    std::vector<int> gaps;
    ProfileTable p1, p2;
    compute_gap_coefficients(g1.View(), is_dna, context.settings, scoring.gap, scoring.extension, gaps, p1);
    build_matrix_profile(g1.View(), gaps, scoring.matrix, p1);
    compute_gap_coefficients(g2.View(), is_dna, context.settings, scoring.gap, scoring.extension, gaps, p2);
    build_frequency_profile(g2.View(), p2);

    // The trial reaches beyond 32 bits: in its score, or in its dearest gap opening.
    long long open1 = 0, open2 = 0;
    for (const ProfileRow& row : p1) open1 = std::max<long long>(open1, row[gap_open_column]);
    for (const ProfileRow& row : p2) open2 = std::max<long long>(open2, row[gap_open_column]);
    const long long best = BestProfileScore(p1, g1.length, p2, g2.length);
    ASSERT_GT(std::max(best, open1 + open2), 1LL << 31);
    EXPECT_EQ(step.Align(), best / 100);
  }
}

TEST(AlignmentScore, PairsAndGapRuns) {
  // Rows 1 and 2: one gap run each side, the run of row 2 covered by no run of row 1.
  const std::vector<std::uint8_t> a = {0, Code('A'), inserted_gap_code, inserted_gap_code, Code('C'), Code('D'), 253};
  const std::vector<std::uint8_t> b = {0, Code('A'), Code('C'), inserted_gap_code, Code('C'), inserted_gap_code, 253};
  EXPECT_EQ(count_gap_runs(a.data(), b.data(), 5, 5), 1);  // position 5 is the last and not looked at
  EXPECT_EQ(count_gap_runs(a.data(), b.data(), 6, 6), 2);
  EXPECT_EQ(count_gap_runs(a.data(), a.data(), 5, 5), 0);
  EXPECT_EQ(count_gap_runs(b.data(), a.data(), 5, 5), 1);

  AlignmentContext context;
  AlignmentState state(context);
  LoadSequences(state, {"MKW"}, false);
  EXPECT_EQ(score_final_alignment(state), 0);
  // Two identical rows: the BLOSUM 45 diagonal over positions 1..L-1 (M 6, K 5, not W).
  LoadSequences(state, {"MKW", "MKW"}, false);
  EXPECT_EQ(score_final_alignment(state), 11);
  std::ostringstream diagnostics;
  state.report.diagnostics = &diagnostics;
  // Each of the two gap runs between the rows costs 100 x gapopen (10): 6 - 2 x 10.
  LoadSequences(state, {"M-KW", "MK-W"}, false);
  context.settings.gapopen = 10.0f;
  EXPECT_EQ(score_final_alignment(state), -14);
  EXPECT_EQ(diagnostics.str(), "Alignment Score -14\n");
}

}  // namespace
}  // namespace kauri::alignment
