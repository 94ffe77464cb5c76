/*
 * Checks the distance models of CCalculDistances against hand-worked values, values from an
 * independent program and slow per-site versions of the formulas. Buffers turns strings into
 * AlignedSequences, RunModel passes them to ComputeModelDistances and returns the matrix, and Pair
 * takes the one cell of a two-sequence run. The test strings and lists start at 0 while matrix
 * cells and the buffers start at 1, which explains the shifts in the loops. Other tests cover
 * refusals, the F84 warnings, the worker pool and equal results for one and eight threads.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "SequenceTestUtil.h"
#include "sequences/DistanceMethode.h"

namespace kauri {
namespace {

using test::Buffers;

// Runs one model on the given sequences; the matrix, or an empty one when refused.
SquareDistances RunModel(const std::vector<std::string>& seqs, int model, RecordingUi& ui, bool nucleotide = true,
                    int missing = 1, double penalty = 0.5, double a = -1.0, int threads = 1) {
  AlignedSequences d = Buffers(seqs);
  CCalculDistances calc(ui, threads);
  const int n = d.n, length = d.length;
  if (ComputeModelDistances(calc, d, n, length, model, nucleotide, missing, penalty, a) != 0) return {};
  // The matrix is a member of a local object, so without std::move it would be copied.
  return std::move(d.matrix);
}

// The optional arguments stand in another order than in RunModel: penalty and a come before
// missing and nucleotide. A refused run gives -1.0, as there is no cell to read.
double Pair(const std::vector<std::string>& seqs, int model, double penalty = 0.5, double a = -1.0, int missing = 1,
            bool nucleotide = true) {
  RecordingUi ui;
  const SquareDistances m = RunModel(seqs, model, ui, nucleotide, missing, penalty, a);
  return m.empty() ? -1.0 : m[1][2];
}

// Four related sequences; the expected values of the models that an independent program also
// computes were checked against it once.
const std::vector<std::string> kFixture = {
    "TCTAAATAGAATTTGATAAGATAGACGTCAGCAGTAAAGCTTCCTGGC", "TCTAGAAAAAATTAGAGAAGATAGCTAGTAGGAGGAAAGCTTCCTGTC",
    "TTTAAATGGAGTTAGTTAAGACGGACGTCTGCATGAAGGTTTCCTGAA", "TCTAAGCAATATTAGACAAGATGGGCGTCAATACTAAAGCTTCCTGAC"};
// Three sequences with 16 G or C each.
const std::vector<std::string> kEqualGc = {"AGAAAAGCAATCTCCGATTGTAGGCCGGAAATTCCTTTTT",
                                           "ACGAAAACAGTCTACGATTGTAGGCCGGAAATTCCTTTTT",
                                           "GGAAACGCTATATTCTATAGTTGACCGGAACTTCCTAAGT"};

TEST(ModelDistances, AgreeWithAnIndependentProgram) {
  struct Row {
    const char* label;
    const std::vector<std::string>* seqs;
    int model;
    double a;
    std::vector<double> lower;  // d21, d31, d41, d32, d42, d43 (as many as the pairs)
  };
  // The first uncorrected value is 13 differing sites of 48, 0.2708; Jukes-Cantor turns it into
  // -0.75 ln(1 - 4/3 * 13/48) = 0.3360. The Tamura row uses equal GC: with 16 of 40 in both
  // sequences, g1 + g2 - 2 g1 g2 = 0.48 is the same as 2g(1 - g), so forms of the formula with one
  // shared GC content agree with it.
  const std::vector<Row> rows = {
      {"uncorrected", &kFixture, kModelUncorrected, -1.0,
       {0.27083333333333331, 0.29166666666666669, 0.25, 0.45833333333333331, 0.33333333333333331,
        0.39583333333333331}},
      {"Jukes-Cantor", &kFixture, kModelJukesCantor, -1.0,
       {0.33601854189522029, 0.36935736382334555, 0.30409883108112323, 0.70834620663063841, 0.44083999867658918,
        0.56272919579992053}},
      {"Kimura 2-parameter", &kFixture, kModelKimura2p, -1.0,
       {0.33636809164990883, 0.37847275455614959, 0.32106492060791159, 0.75082096582948799, 0.44366350033127905,
        0.6399791176982168}},
      {"Jin-Nei gamma with a = 1.5", &kFixture, kModelJinNeiGamma, 1.5,
       {0.39237457942018628, 0.45796628201774592, 0.38555624117800658, 1.1174492964160878, 0.54658004552976491,
        0.94184786755522409}},
      // LogDet as -1/4 (ln det F - 1/2 sum ln of the base counts), det taken by a general LU routine.
      {"LogDet", &kFixture, kModelLogDet, -1.0,
       {0.35548217318368724, 0.36583017095711057, 0.33877059277452037, 0.81779192428215319, 0.47855340851239059,
        0.64615461969340648}},
      {"Tamura on equal GC", &kEqualGc, kModelTamura, -1.0,
       {0.13826736388314798, 0.43044079028956311, 0.6327610160916981}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    RecordingUi ui;
    const SquareDistances m = RunModel(*r.seqs, r.model, ui, true, 1, 0.5, r.a);
    ASSERT_FALSE(m.empty());
    const int n = static_cast<int>(r.seqs->size());
    std::size_t k = 0;
    // j walks the columns and i the rows below the diagonal, which yields the order d21, d31, d41,
    // d32 of the table. The mirrored cell must be equal to the last bit.
    for (int j = 1; j <= n; ++j)
      for (int i = j + 1; i <= n; ++i, ++k) {
        EXPECT_NEAR(m[i][j], r.lower[k], 1e-12) << i << "," << j;
        EXPECT_EQ(m[i][j], m[j][i]);
      }
    for (int i = 1; i <= n; ++i) EXPECT_EQ(m[i][i], 0.0);
    EXPECT_TRUE(ui.Messages().empty());
  }
}

TEST(ModelDistances, WorkedValuesAndUndefinedPairs) {
  const double u = UndefinedDistance;
  struct Row {
    const char* label;
    std::vector<std::string> seqs;
    int model;
    double penalty, a;
    int missing;
    bool nucleotide;
    double expected;
  };
  // In the first row 8 sites are compared, 6 match and 2 gaps weigh 0.5 each, so d = 1 - 6 / (8 +
  // 1). With estimation, 2 mismatches over 8 + 1 give p = 2/9, as gaps enlarge the denominator
  // without adding mismatches. Jukes-Cantor on bases is undefined from p = 0.75 without estimation
  // but already from 0.74 with it, here 37 differing sites of 50. Two rows take their expected
  // value from another Pair call on a simpler, equivalent input.
  const std::vector<Row> rows = {
      {"uncorrected, gaps at half penalty", {"ACGTACGTAC", "ACGTAC--GG"}, kModelUncorrected, 0.5, -1, 1, true,
       1.0 - 6.0 / 9.0},
      {"uncorrected, missing counts like a gap", {"ACGTACGTAC", "ACGTAC??GG"}, kModelUncorrected, 1.0, -1, 1, true,
       1.0 - 6.0 / 10.0},
      {"uncorrected, every site gapped with penalty 0", {"--", "AC"}, kModelUncorrected, 0.0, -1, 1, true, u},
      {"uncorrected, lower case differs as stored", {"ACGT", "acgt"}, kModelUncorrected, 0.5, -1, 1, true, 1.0},
      {"Kimura 2-parameter compares upper-cased", {"ACGT", "acgt"}, kModelKimura2p, 0.5, -1, 1, true, 0.0},
      {"Jukes-Cantor, p = 0.5", {"ACGT", "CAGT"}, kModelJukesCantor, 0.5, -1, 1, true, -0.75 * std::log(1.0 / 3.0)},
      {"Jukes-Cantor, p = 0.75 undefined", {"ACGT", "CATT"}, kModelJukesCantor, 0.5, -1, 1, true, u},
      {"Jukes-Cantor on proteins, b = 0.95", {"ARND", "ARNE"}, kModelJukesCantor, 0.5, -1, 1, false,
       -0.95 * std::log(1.0 - 0.25 / 0.95)},
      {"Jukes-Cantor on proteins, p = 0.95 undefined",
       {"AAAAAAAAAAAAAAAAAAAA", "RRRRRRRRRRRRRRRRRRRA"}, kModelJukesCantor, 0.5, -1, 1, false, u},
      {"Kimura 2-parameter, P = 0.2, Q = 0.1", {"AAAAAAAAAA", "GGCAAAAAAA"}, kModelKimura2p, 0.5, -1, 1, true,
       -0.5 * std::log(0.5 * std::sqrt(0.8))},
      {"Kimura 2-parameter, T against U is neither", {"AAAT", "AAAU"}, kModelKimura2p, 0.5, -1, 1, true, 0.0},
      {"Kimura 2-parameter, C against U is a transition", {"AAAC", "AAAU"}, kModelKimura2p, 0.5, -1, 1, true,
       -0.5 * std::log(0.5)},
      {"Kimura 2-parameter, no compared site", {"--AC", "AC??"}, kModelKimura2p, 0.5, -1, 1, true, u},
      {"Tajima-Nei, identical sequences", {"ACGTACGT", "ACGTACGT"}, kModelTajimaNei, 0.5, -1, 1, true, u},
      {"Tajima-Nei, a base absent", {"AACCGGAA", "AACCGGAG"}, kModelTajimaNei, 0.5, -1, 1, true, u},
      {"Tamura without G or C", {"AATTAATT", "AATAAATT"}, kModelTamura, 0.5, -1, 1, true, u},
      {"Tamura counts G and C in either case", {"acgtacgtaa", "gcgtacctaa"}, kModelTamura, 0.5, -1, 1, true,
       Pair({"ACGTACGTAA", "GCGTACCTAA"}, kModelTamura)},
      {"Jin-Nei gamma, estimated a of identical sequences", {"ACGTACGT", "ACGTACGT"}, kModelJinNeiGamma, 0.5, -1, 1,
       true, u},
      {"Kimura protein, p = 0.25", {"ARND", "ARNE"}, kModelKimuraProtein, 0.5, -1, 1, false,
       -std::log(1.0 - 0.25 - 0.2 * 0.25 * 0.25)},
      {"LogDet, one sequence without G", {"ACTTACTA", "ACGTACGT"}, kModelLogDet, 0.5, -1, 1, true, u},
      {"LogDet, U counts as T, gaps and missing bases left out", {"AC-CGTUA", "A?ACGUTC"}, kModelLogDet, 0.5, -1,
       1, true, Pair({"ACGTTA", "ACGTTC"}, kModelLogDet)},
      // Over the sites where both hold a base: F = [2 1 0 0; 1 2 0 0; 0 0 2 0; 0 0 0 2], det 12, base
      // counts 3, 3, 2, 2 in both, so d = -(ln 12 - ln 36) / 4.
      {"LogDet worked by hand, a gap, a missing base and an N left out", {"AA-CCGGTT?ACG", "AAGCCGGTTTCAN"},
       kModelLogDet, 0.5, -1, 1, true, 0.25 * std::log(3.0)},
      {"LogDet, no site where both hold a base", {"AC--?N", "--GT-A"}, kModelLogDet, 0.5, -1, 1, true, u},
      {"LogDet, one site in common", {"A---", "A?CG"}, kModelLogDet, 0.5, -1, 1, true, u},
      {"Jukes-Cantor with estimation, no '?' at p = 0.74 cut-off",
       {std::string(50, 'A'), std::string(37, 'C') + std::string(13, 'A')}, kModelJukesCantor, 0.5, -1, 0, true, u},
      {"Jukes-Cantor with estimation, penalty in the denominator only", {"ACGTAC--GT", "ACGTCAACGT"},
       kModelJukesCantor, 0.5, -1, 0, true, -0.75 * std::log(1.0 - (2.0 / 9.0) / 0.75)},
      {"Jukes-Cantor with estimation, no used site", {"--??", "?\?--"}, kModelJukesCantor, 0.5, -1, 0, true, u},
      {"Kimura 2-parameter with estimation, no used site", {"--??", "?\?--"}, kModelKimura2p, 0.5, -1, 0, true, u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const double d = Pair(r.seqs, r.model, r.penalty, r.a, r.missing, r.nucleotide);
    if (r.expected == u) EXPECT_EQ(d, u);
    else EXPECT_NEAR(d, r.expected, 1e-13);
  }
}

TEST(ModelDistances, DispatchRefusesModelsOfTheOtherDataType) {
  // Relies on the model constants being consecutive from kModelUncorrected to kModelF84; a new one
  // between them has to fit the rule for `refused` below.
  for (int model = kModelUncorrected; model <= kModelF84; ++model) {
    SCOPED_TRACE(model);
    for (const bool nucleotide : {true, false}) {
      RecordingUi ui;
      AlignedSequences d = Buffers({"ACGT", "ACGA"});
      CCalculDistances calc(ui, 1);
      const int result = ComputeModelDistances(calc, d, 2, 4, model, nucleotide, 1, 0.5, -1.0);
      const bool refused = nucleotide ? model == kModelKimuraProtein
                                      : !(model == kModelUncorrected || model == kModelJukesCantor ||
                                          model == kModelKimuraProtein);
      EXPECT_EQ(result, refused ? -1 : 0);
      // A refusal also leaves d without its buffers, so its matrix must not be read afterwards.
      EXPECT_EQ(d.allocated(), !refused);
      if (refused) {
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(ui.Messages()[0].text, nucleotide ? "This method is not applicable with nucleotides"
                                                    : "This method is not applicable with proteins");
        EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::None);
      }
    }
  }
}

TEST(F84, ImpossibleRatioWarnsOncePerCallAndHonoursQuiet) {
  // A and G 45% each, C and T 5% each.
  std::string s1 = std::string(9, 'A') + std::string(9, 'G') + "CT";
  std::string s2 = std::string(8, 'A') + "G" + std::string(9, 'G') + "CT";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    RecordingUi ui;
    AlignedSequences d = Buffers({s1, s2, s1});
    CCalculDistances calc(ui, 1);
    ASSERT_EQ(ComputeModelDistances(calc, d, 3, 20, kModelF84, true, 1, 0.5, -1.0, quiet), 0);
    if (quiet) {
      EXPECT_TRUE(ui.Messages().empty());
    } else {
      // Three sequences make three pairs, yet two messages are expected: the warning and the reset
      // notice belong to the call, not to the pair.
      ASSERT_EQ(ui.Messages().size(), 2u);
      EXPECT_EQ(ui.Messages()[0].text, "This transition/transversion ratio is impossible with these base frequencies");
      EXPECT_EQ(ui.Messages()[1].icon, MessageIcon::None);
    }
    EXPECT_GT(d.matrix[1][2], 0.0);
    EXPECT_LT(d.matrix[1][2], UndefinedDistance);
    // Identical sequences: the search shrinks t towards 0 without reaching it.
    EXPECT_GT(d.matrix[1][3], 0.0);
    EXPECT_LT(d.matrix[1][3], 1e-3);
  }
  // The parameters alone give the reset ratio 0.205 / 0.09.
  RecordingUi ui;
  CCalculDistances calc(ui, 1);
  // Sequences and sites count from 1, hence the empty first string and the leading blank. The
  // reset ratio is (fA fG + fC fT) / ((fA + fG)(fC + fT)) = (0.2025 + 0.0025) / (0.9 * 0.1) =
  // 0.205 / 0.09.
  const auto v = calc.F84Parameters({"", " " + s1}, 1, 20, false);
  EXPECT_NEAR(v.ttratio, 0.205 / 0.09, 1e-12);
  ASSERT_EQ(ui.Messages().size(), 2u);
  EXPECT_EQ(ui.Messages()[1].text,
            "Transition/transversion parameter reset\nso transition/transversion ratio is 2.277778");
}

// --- Sweep against simple per-site implementations of the formulas ---

char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool Gap(char c) { return c == '-' || c == '?'; }

// The sequences start from one random ancestor and redraw about a third of their sites, sometimes
// to the same letter, so they stay related. Repeated letters in the alphabet are drawn more often.
// Taking rng() modulo the size gives the same data with any standard library, which the standard
// distributions do not promise.
std::vector<std::string> RandomSeqs(std::mt19937& rng, int n, int length, const std::string& alphabet) {
  std::vector<std::string> seqs(n);
  std::string base(length, 'A');
  for (char& c : base) c = alphabet[rng() % alphabet.size()];
  for (auto& s : seqs) {
    s = base;
    for (char& c : s)
      if (rng() % 3 == 0) c = alphabet[rng() % alphabet.size()];
  }
  return seqs;
}

double NaiveUncorrected(const std::string& a, const std::string& b, double penalty) {
  int g = 0, m = 0;
  const int L = static_cast<int>(a.size());
  for (int k = 0; k < L; ++k) {
    if (Gap(a[k]) || Gap(b[k])) ++g;
    else if (a[k] == b[k]) ++m;
  }
  // Sites with a gap drop out of the matches and enter the denominator with the weight `penalty`;
  // if that denominator is 0 the result is NaN, which Defined maps to undefined.
  return 1.0 - m / ((L - g) + g * penalty);
}

// L receives the compared sites, ts the transitions, tv the transversions, and gi and gj the G or
// C of the first and second sequence. T against U falls in neither class, and a site with N adds
// to L but to neither class.
void NaiveSubst(const std::string& a, const std::string& b, double& L, double& ts, double& tv, double& gi,
                double& gj) {
  L = ts = tv = gi = gj = 0;
  auto purine = [](char c) { return c == 'A' || c == 'G'; };
  auto pyr = [](char c) { return c == 'C' || c == 'T' || c == 'U'; };
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (Gap(a[k]) || Gap(b[k])) continue;
    ++L;
    const char x = Up(a[k]), y = Up(b[k]);
    if (x != y && purine(x) && purine(y)) ++ts;
    else if ((x == 'C' && (y == 'T' || y == 'U')) || (y == 'C' && (x == 'T' || x == 'U'))) ++ts;
    else if ((purine(x) && pyr(y)) || (pyr(x) && purine(y))) ++tv;
    gi += x == 'G' || x == 'C';
    gj += y == 'G' || y == 'C';
  }
}

double NaiveTajima(const std::string& a, const std::string& b) {
  const std::string bases = "ATCG";
  double L = 0, m = 0, count[4] = {0, 0, 0, 0}, pair[4][4] = {};
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (Gap(a[k]) || Gap(b[k])) continue;
    ++L;
    if (a[k] == b[k]) ++m;
    const char x = Up(a[k]), y = Up(b[k]);
    // A matching site adds 2 to its base, a differing one 1 to each of its two bases. Matching is
    // on the stored letters, so A against a counts as a difference, adds just 1 to A and enters no
    // pair. U is not in `bases`, so it adds to no base count.
    for (int q = 0; q < 4; ++q)
      if (x == bases[q] || y == bases[q]) count[q] += a[k] == b[k] ? 2 : 1;
    const auto px = bases.find(x), py = bases.find(y);
    if (px != std::string::npos && py != std::string::npos && px != py) ++pair[std::min(px, py)][std::max(px, py)];
  }
  double f[4];
  for (int q = 0; q < 4; ++q) f[q] = count[q] / (2 * L);
  double h = 0;
  for (int x = 0; x < 4; ++x)
    for (int y = x + 1; y < 4; ++y) h += (pair[x][y] / L) * (pair[x][y] / L) / (f[x] * f[y]);
  h /= 2;
  double S = 0;
  for (double q : f) S += q * q;
  const double p = 1 - m / L;
  // With identical sequences p and h are both 0 and p * p / h is NaN; a base absent from both
  // sequences gives 0 / 0 inside h. Either way the comparison uu > 0 is false and the pair is
  // undefined.
  const double bb = (1 - S + p * p / h) / 2;
  const double uu = 1 - p / bb;
  const double d = uu > 0 ? -bb * std::log(uu) : UndefinedDistance;
  return std::isfinite(d) ? d : UndefinedDistance;
}

// Turns infinities and NaN, which the formulas give for pairs they cannot handle, into the
// undefined marker.
double Defined(double d) { return std::isfinite(d) ? d : UndefinedDistance; }

TEST(ModelDistances, SweepAgainstPerSiteFormulas) {
  std::mt19937 rng(2024);
  const std::string dna = "ACGTACGTACGTacgu-?";
  for (const int length : {1, 63, 64, 65, 200}) {
    SCOPED_TRACE(length);
    const auto seqs = RandomSeqs(rng, 9, length, dna);
    RecordingUi ui;
    const SquareDistances unc = RunModel(seqs, kModelUncorrected, ui, true, 1, 0.3);
    const SquareDistances k2p = RunModel(seqs, kModelKimura2p, ui);
    const SquareDistances tam = RunModel(seqs, kModelTamura, ui);
    const SquareDistances jin = RunModel(seqs, kModelJinNeiGamma, ui, true, 1, 0.5, 0.7);
    const SquareDistances taj = RunModel(seqs, kModelTajimaNei, ui);
    const SquareDistances jinEstimated = RunModel(seqs, kModelJinNeiGamma, ui, true, 1, 0.5, -1.0);
    for (int i = 1; i <= 9; ++i)
      for (int j = i + 1; j <= 9; ++j) {
        const std::string& a = seqs[i - 1];
        const std::string& b = seqs[j - 1];
        // Compared to the last bit, as are the models below except Jin-Nei with an estimated a.
        // These expressions must therefore keep their order of operations; an algebraically equal
        // rewrite can fail.
        EXPECT_EQ(unc[i][j], Defined(NaiveUncorrected(a, b, 0.3)));
        double L, ts, tv, gi, gj;
        NaiveSubst(a, b, L, ts, tv, gi, gj);
        const double P = ts / L, Q = tv / L;
        double e = (1 - 2 * P - Q) * std::sqrt(1 - 2 * Q);
        // The test !(e > 0) also catches NaN, which arises when no site is compared and L is 0.
        EXPECT_EQ(k2p[i][j], (1 - 2 * Q < 0 || !(e > 0)) ? UndefinedDistance : Defined(-0.5 * std::log(e)));
        // C combines the GC shares of both sequences: with shares 0.4 and 0.5 it is 0.9 - 0.4 =
        // 0.5.
        const double C = (gi + gj) / L - 2 * gi * gj / (L * L);
        const double u1 = 1 - P / C - Q, u2 = 1 - 2 * Q;
        EXPECT_EQ(tam[i][j], (u1 > 0 && u2 > 0) ? Defined(-C * std::log(u1) - 0.5 * (1 - C) * std::log(u2))
                                                : UndefinedDistance);
        // A negative number raised to -1 / 0.7 gives NaN, so pairs that differ too much end as
        // undefined.
        const double dj = (0.7 / 2) * (std::pow(1 - 2 * P - Q, -1 / 0.7) + 0.5 * std::pow(1 - 2 * Q, -1 / 0.7) - 1.5);
        EXPECT_EQ(jin[i][j], Defined(dj));
        EXPECT_EQ(taj[i][j], NaiveTajima(a, b));
        // a estimated from the variance of the site scores (1 transition, 2 transversion).
        const double mu = (ts + 2 * tv) / L;
        double variance = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
          if (Gap(a[k]) || Gap(b[k])) continue;
          double one, two, x1, x2, x3;
          // Runs the counter on one site at a time: x1 receives the transition and x2 the
          // transversion, while one, x3 and two are not used.
          NaiveSubst(a.substr(k, 1), b.substr(k, 1), one, x1, x2, x3, two);
          const double score = x1 + 2 * x2;
          variance += (mu - score) * (mu - score);
        }
        variance /= L;
        // Scores 0, 0, 1, 2 give mu = 0.75, variance 0.6875 and a = 0.8182. When the scores do not
        // vary, the division by 0 makes pairA infinite or NaN and the distance undefined.
        const double pairA = mu * mu / variance;
        const double de =
            Defined((pairA / 2) * (std::pow(1 - 2 * P - Q, -1 / pairA) + 0.5 * std::pow(1 - 2 * Q, -1 / pairA) - 1.5));
        if (de == UndefinedDistance) EXPECT_EQ(jinEstimated[i][j], UndefinedDistance);
        else EXPECT_NEAR(jinEstimated[i][j], de, 1e-9 * (1 + std::fabs(de)));
      }
  }
}

// The matrix does not depend on the number of threads, for every model. The data are large
// enough that their pairs are shared among the threads.
TEST(ModelDistances, SameForAnyThreadCount) {
  std::mt19937 rng(99);
  const auto dna = RandomSeqs(rng, 200, 1500, "ACGTACGTACGTAG-?");
  const auto prot = RandomSeqs(rng, 200, 1500, "ARNDCEQGHILKMFPSTWYV-");
  for (int model = kModelUncorrected; model <= kModelF84; ++model)
    for (const int missing : {0, 1}) {
      SCOPED_TRACE(model * 10 + missing);
      const bool nucleotide = model != kModelKimuraProtein;
      const auto& seqs = nucleotide ? dna : prot;
      RecordingUi ui;
      const SquareDistances one = RunModel(seqs, model, ui, nucleotide, missing, 0.5, -1.0, 1);
      const SquareDistances many = RunModel(seqs, model, ui, nucleotide, missing, 0.5, -1.0, 8);
      ASSERT_FALSE(one.empty());
      for (int i = 1; i <= 200; ++i)
        for (int j = 1; j <= 200; ++j) ASSERT_EQ(one[i][j], many[i][j]) << i << "," << j;
    }
}

// Below the threshold the tasks run on the calling thread in order; above it each runs once,
// spread over the pool, which later steps reuse.
TEST(Workers, SmallStepsStayOnTheCallerAndLargeOnesAreShared) {
  sites::Workers workers(4);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  // The third argument decides where the step runs: one below kParallelFrom keeps it on the
  // calling thread. For that reason `order` needs no lock.
  workers.ForEach(1, 100, sites::Workers::kParallelFrom - 1, [&](int i) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(i);
  });
  std::vector<int> expected(100);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(order, expected);
  for (int step = 0; step < 3; ++step) {
    // Tasks on several threads increment these, hence the atomics; index 0 lies outside the range
    // 1 to 1000 and must stay 0. ForEach has to return after the last task, as the counts are read
    // at once.
    std::vector<std::atomic<int>> runs(1001);
    workers.ForEach(1, 1000, sites::Workers::kParallelFrom, [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
    EXPECT_EQ(runs[0], 0);
  }
}

// F84 from the per-site likelihood sums of its search, site by site.
TEST(F84, AgreesWithTheSiteBySiteSearch) {
  std::mt19937 rng(5);
  const auto seqs = RandomSeqs(rng, 6, 150, "AACGGTTC-?U");
  RecordingUi ui;
  const SquareDistances m = RunModel(seqs, kModelF84, ui);
  AlignedSequences d = Buffers(seqs);
  CCalculDistances calc(ui, 1);
  const auto f = calc.F84Parameters(d.sequences, 6, 150, true);
  auto klass = [](char c) {
    switch (Up(c)) {
      case 'A': return 0;
      case 'C': return 1;
      case 'G': return 2;
      case 'T':
      case 'U': return 3;
      default: return 4;
    }
  };
  const double freq[4] = {f.fA, f.fC, f.fG, f.fT};
  const double ratio[4] = {f.fAR, f.fCY, f.fGR, f.fTY};
  for (int i = 1; i <= 6; ++i)
    for (int j = i + 1; j <= 6; ++j) {
      std::vector<double> S1, S2, S3;
      for (int k = 0; k < 150; ++k) {
        const int x = klass(seqs[i - 1][k]), y = klass(seqs[j - 1][k]);
        double v[4], e[4];
        // A known base is certain; an unknown state allows all four, weighted by frequency in v
        // and by 1 in e. So A against A gives S1 = fA * fA, S2 = fA * fAR and S3 = fA, while A
        // against C gives S2 = S3 = 0.
        for (int q = 0; q < 4; ++q) {
          v[q] = x < 4 ? (q == x ? freq[q] : 0) : freq[q];
          e[q] = y < 4 ? (q == y ? 1 : 0) : 1;
        }
        S1.push_back((x < 4 ? freq[x] : 1) * (y < 4 ? freq[y] : 1));
        S2.push_back((v[0] + v[2]) * (e[0] * ratio[0] + e[2] * ratio[2]) +
                     (v[1] + v[3]) * (e[1] * ratio[1] + e[3] * ratio[3]));
        S3.push_back(e[0] * v[0] + e[1] * v[1] + e[2] * v[2] + e[3] * v[3]);
      }
      double t = 0.1, step = 0.1;
      for (int counter = 1; counter < 100 && std::fabs(step) > 0.00002; ++counter) {
        double slope = 0;
        for (int k = 0; k < 150; ++k) {
          // The site probability blends identity (S3), a draw within purines or pyrimidines (S2)
          // and a draw from all bases (S1); at t = 0 the weights are 1, 0 and 0. dP is its
          // derivative by t, and dP / P adds up to the slope of the log-likelihood.
          const double P = std::exp(-t) * S3[k] + (std::exp(-f.xv * t) - std::exp(-t)) * S2[k] +
                           (1 - std::exp(-f.xv * t)) * S1[k];
          const double dP = std::exp(-t) * (S2[k] - S3[k]) + f.xv * std::exp(-f.xv * t) * (S1[k] - S2[k]);
          slope += dP / P;
        }
        // Uphill the step keeps its size, downhill it goes back at half its size. If t = 0.1 is
        // already too far, t becomes 0.05, then 0.025 and so on.
        step = slope < 0 ? -std::fabs(step) / 2 : std::fabs(step);
        t += step;
      }
      // A step still at 0.1 means that the search never turned back: after 99 steps t is about 10
      // and no maximum was met, so the pair is undefined.
      const double expected = step >= 0.1 ? UndefinedDistance : t * f.fracchange;
      EXPECT_NEAR(m[i][j], expected, 1e-9) << i << "," << j;
    }
}

TEST(LogDet, DeterminantWithAZeroPivotUsesARowExchange) {
  // det = -(-1) for this permutation-like matrix: rows 1 and 2 exchanged from the identity x 2.
  std::array<std::array<double, 5>, 5> F{};
  // Index 0 is not used. The first pivot is 0, so rows have to be exchanged, which flips the sign:
  // the determinant is -(2 * 2) * 3 * 1 = -12, for which the function returns -1.0.
  F[1][2] = 2;
  F[2][1] = 2;
  F[3][3] = 3;
  F[4][4] = 1;
  EXPECT_EQ(CCalculDistances::LogDetLogDeterminant(F), -1.0);  // det = -12, not positive
  std::array<std::array<double, 5>, 5> G{};
  G[1][2] = 2;
  G[2][1] = -2;
  G[3][3] = 3;
  G[4][4] = 1;
  EXPECT_NEAR(CCalculDistances::LogDetLogDeterminant(G), std::log(12.0), 1e-14);
  std::array<std::array<double, 5>, 5> H{};
  for (int k = 1; k <= 4; ++k)
    for (int c = 1; c <= 4; ++c) H[k][c] = (k == c ? 5.0 : 1.0);
  EXPECT_NEAR(CCalculDistances::LogDetLogDeterminant(H), std::log(512.0), 1e-12);  // (5-1)^3 (5+3)
}

// LogDet of a pair site by site: F over the sites where both hold a base (U with T), the base
// counts of each sequence taken from those sites (`allSites`: from every site, gaps as A, as the
// formula first stood; the same on data without gaps).
double NaiveLogDet(const std::string& a, const std::string& b, bool allSites = false) {
  // Gaps and '?' get -2 and other letters -1, because allSites turns the former into A and still
  // leaves out the latter.
  auto state = [](char c) {
    switch (Up(c)) {
      case 'A': return 0;
      case 'C': return 1;
      case 'G': return 2;
      case 'T':
      case 'U': return 3;
      case '-':
      case '?': return -2;
      default: return -1;
    }
  };
  std::array<std::array<double, 5>, 5> F{};
  int ci[4] = {0, 0, 0, 0}, cj[4] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < a.size(); ++k) {
    int x = state(a[k]), y = state(b[k]);
    if (allSites) {
      x = x == -2 ? 0 : x;
      y = y == -2 ? 0 : y;
      if (x >= 0) ++ci[x];
      if (y >= 0) ++cj[y];
    }
    if (x < 0 || y < 0) continue;
    ++F[x + 1][y + 1];
    if (!allSites) {
      ++ci[x];
      ++cj[y];
    }
  }
  const double l = CCalculDistances::LogDetLogDeterminant(F);
  // The value -1.0 marks a determinant that is not positive. It cannot be mistaken for a
  // logarithm: F holds whole counts, so a positive determinant is at least 1 and its logarithm at
  // least 0.
  if (l == -1.0) return UndefinedDistance;
  double logs = 0.0;
  for (int x = 0; x < 4; ++x) logs += std::log(static_cast<double>(ci[x])) + std::log(static_cast<double>(cj[x]));
  return Defined(-0.25 * (l - 0.5 * logs));
}

// Bit for bit: over the sites both hold on data with gaps, missing bases, U and lower case, and as
// the formula first stood (every site, counts per sequence) on data without them.
TEST(LogDet, SweepAgainstThePerSiteFormula) {
  std::mt19937 rng(31);
  for (const bool gaps : {true, false})
    for (const int length : {5, 64, 200}) {
      SCOPED_TRACE(::testing::Message() << "gaps " << gaps << ", length " << length);
      const auto seqs = RandomSeqs(rng, 8, length, gaps ? "ACGTACGTACGTacgU-?" : "AACCGGTTAcgt");
      RecordingUi ui;
      const SquareDistances m = RunModel(seqs, kModelLogDet, ui);
      ASSERT_FALSE(m.empty());
      for (int i = 1; i <= 8; ++i)
        for (int j = i + 1; j <= 8; ++j) {
          EXPECT_EQ(m[i][j], NaiveLogDet(seqs[i - 1], seqs[j - 1])) << i << "," << j;
          if (!gaps) {
            EXPECT_EQ(m[i][j], NaiveLogDet(seqs[i - 1], seqs[j - 1], true)) << i << "," << j;
          }
        }
    }
}

// A pair of 400 sites with 80 sites where one or both hold no base has the LogDet of the same pair
// with those sites taken out, whatever stands there and whichever missing-base mode.
TEST(LogDet, SitesWithoutABaseAreLeftOut) {
  std::mt19937 rng(400);
  std::string a(400, 'A');
  for (char& c : a) c = "ACGT"[rng() % 4];
  std::string b = a;
  for (char& c : b)
    if (rng() % 4 == 0) c = "ACGT"[rng() % 4];
  struct Case {
    const char* label;
    // The last site, first + 79 * step, has to stay below 400; the largest here is 3 + 395 = 398.
    int first, step;    // sites first, first + step, ... (80 of them)
    char inA, inB;      // what each sequence holds there (0: its base)
  };
  const std::vector<Case> cases = {
      {"a run of 80 gaps in the second", 150, 1, 0, '-'},
      {"a run of 80 missing bases in the first", 10, 1, '?', 0},
      {"N every fifth site in the second", 0, 5, 0, 'N'},
      {"R in one, y in the other", 3, 5, 'R', 'y'},
      {"gaps in both", 200, 2, '-', '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string x = a, y = b, xOut, yOut;
    std::vector<bool> out(400, false);
    for (int k = 0, site = c.first; k < 80; ++k, site += c.step) {
      out[site] = true;
      if (c.inA != 0) x[site] = c.inA;
      if (c.inB != 0) y[site] = c.inB;
    }
    for (int k = 0; k < 400; ++k)
      if (!out[k]) {
        xOut += x[k];
        yOut += y[k];
      }
    const double removed = Pair({xOut, yOut}, kModelLogDet);
    // Two undefined results would be equal without proving anything, so the reference distance
    // must be a real one.
    ASSERT_NE(removed, UndefinedDistance);
    for (const int missing : {0, 1}) EXPECT_EQ(Pair({x, y}, kModelLogDet, 0.5, -1.0, missing), removed);
  }
}

// Estimation of missing bases against a per-site version of its steps.
struct Pemv {
  // Held by reference, so the vector given to the constructor must outlive this object.
  const std::vector<std::string>& s;
  int n, L;
  std::vector<std::vector<std::array<double, 4>>> prob;
  std::vector<int> known;

  static bool Base(char c) { return !Gap(c); }
  // Share of equal letters over the sites where both sequences hold a base, compared as stored, so
  // c and C differ; -1 says that there is no such site.
  double Similarity(int i, int k) const {
    int c = 0, m = 0;
    for (int l = 0; l < L; ++l)
      if (Base(s[i][l]) && Base(s[k][l])) {
        ++c;
        m += s[i][l] == s[k][l];
      }
    return c > 0 ? static_cast<double>(m) / c : -1;
  }
  Pemv(const std::vector<std::string>& seqs) : s(seqs), n(static_cast<int>(seqs.size())), L(static_cast<int>(seqs[0].size())) {
    known.assign(L, 0);
    for (int l = 0; l < L; ++l)
      for (int i = 0; i < n; ++i) known[l] += Base(s[i][l]);
    prob.assign(n, std::vector<std::array<double, 4>>(L, std::array<double, 4>{}));
    for (int i = 0; i < n; ++i)
      for (int l = 0; l < L; ++l) {
        // The probabilities stay 0 for sites that are not '?' and for sites where no sequence
        // holds a base, which also avoids dividing by known = 0.
        if (s[i][l] != '?' || known[l] == 0) continue;
        for (int x = 0; x < 4; ++x)
          for (int k = 0; k < n; ++k) {
            const double sik = Similarity(i, k);
            if (k == i || sik < 0 || !Base(s[k][l])) continue;
            // Sequence k votes for its own base and spreads the rest over the other three: with
            // similarity 0.7 and two known bases it adds 0.35 to its base and 0.05 to each of the
            // others. U or a lower-case letter matches none of ACGT and adds the small share to
            // all four. A sequence without a common site adds nothing though known counts it, so
            // the four need not sum to 1.
            prob[i][l][x] += s[k][l] == "ACGT"[x] ? sik / known[l] : (1 - sik) / (3.0 * known[l]);
          }
      }
  }
};

TEST(Pemv, EstimatesFromSimilarSequences) {
  // The two complete sequences equal the third elsewhere: its '?' is an A for sure.
  const std::vector<std::string> seqs = {"ACGTA", "ACGTA", "ACGT?"};
  const Pemv p(seqs);
  // Both donors have similarity 1 and known is 2, so A gets 1/2 + 1/2 and C gets 0.
  EXPECT_DOUBLE_EQ(p.prob[2][4][0], 1.0);
  EXPECT_DOUBLE_EQ(p.prob[2][4][1], 0.0);
  RecordingUi ui;
  const SquareDistances m = RunModel(seqs, kModelJukesCantor, ui, true, 0);
  EXPECT_EQ(m[1][3], 0.0);
  EXPECT_EQ(m[1][2], 0.0);
}

TEST(Pemv, SweepAgainstPerSiteSteps) {
  std::mt19937 rng(17);
  const auto seqs = RandomSeqs(rng, 7, 90, "ACGTACGTAcg?\?-U");
  const Pemv p(seqs);
  RecordingUi ui;
  const SquareDistances jc = RunModel(seqs, kModelJukesCantor, ui, true, 0, 0.4);
  const SquareDistances k2 = RunModel(seqs, kModelKimura2p, ui, true, 0);
  auto idx = [](char c) {
    const std::string b = "ACGT";
    const auto k = b.find(Up(c));
    return k == std::string::npos ? 4 : static_cast<int>(k);
  };
  for (int i = 0; i < 7; ++i)
    for (int j = i + 1; j < 7; ++j) {
      const std::string &a = seqs[i], &b = seqs[j];
      // The counting functions take strings that start at position 1, hence the leading blank.
      // They supply the differences at sites where both sequences hold a base; the loop adds the
      // expected share of the sites with a '?'.
      double sum = CDistanceMethode::CountMismatches(" " + a, " " + b, 90);
      int u = 0;
      double ts = CDistanceMethode::CountTransitions(" " + a, " " + b, 90);
      double tv = CDistanceMethode::CountTransversions(" " + a, " " + b, 90);
      int uk = 0;
      for (int l = 0; l < 90; ++l) {
        const bool qa = a[l] == '?', qb = b[l] == '?';
        const bool ba = Pemv::Base(a[l]), bb = Pemv::Base(b[l]);
        if (ba && bb) {
          ++u;
          ++uk;
        } else if (qa && bb) {
          // U has no index here, so it counts as a full mismatch; the Kimura part below maps it to
          // T instead.
          const int x = idx(b[l]);
          sum += 1 - (x < 4 ? p.prob[i][l][x] : 0);
          ++u;
        } else if (ba && qb) {
          const int x = idx(a[l]);
          sum += 1 - (x < 4 ? p.prob[j][l][x] : 0);
          ++u;
        } else if (qa && qb) {
          double both = 0;
          // The chance that two unknown bases differ, summed over x: sequence i holds x and
          // sequence j does not.
          for (int x = 0; x < 4; ++x) both += (1 - p.prob[j][l][x]) * p.prob[i][l][x];
          sum += both;
          ++u;
        }
        // The Kimura sums leave out a site where no sequence holds a base; the Jukes-Cantor part
        // above still counts it in u when both are '?'.
        if (p.known[l] == 0 || (ba && bb)) continue;
        const auto K2 = [&](const std::array<double, 4>& q, char other) {
          int x = idx(other);
          if (Up(other) == 'U') x = 3;
          if (x < 4) {
            // In the order A, C, G, T the transition partner lies two places on, A with G and C
            // with T; the neighbours at one and three places are transversions.
            ts += q[(x + 2) % 4];
            tv += q[(x + 1) % 4] + q[(x + 3) % 4];
          }
          ++uk;
        };
        if (qa && bb) K2(p.prob[i][l], b[l]);
        else if (ba && qb) K2(p.prob[j][l], a[l]);
        else if (qa && qb) {
          const auto &x = p.prob[i][l], &y = p.prob[j][l];
          ts += x[0] * y[2] + x[1] * y[3] + x[2] * y[0] + x[3] * y[1];
          tv += (y[1] + y[3]) * (x[0] + x[2]) + (y[0] + y[2]) * (x[1] + x[3]);
          ++uk;
        }
      }
      // Gap sites enter the denominator with the weight 0.4 given to the Jukes-Cantor run. Without
      // a used site pp is 1, above the 0.74 limit, so the distance is undefined.
      const double pp = u == 0 ? 1.0 : sum / (CDistanceMethode::CountGapSites(" " + a, " " + b, 90) * 0.4 + u);
      const double djc = pp < 0.74 ? -0.75 * std::log(1 - pp / 0.75) : UndefinedDistance;
      EXPECT_NEAR(jc[i + 1][j + 1], djc, 1e-12);
      const double P = ts / uk, Q = tv / uk;
      const double e = (1 - 2 * P - Q) * std::sqrt(1 - 2 * Q);
      const double dk = (uk == 0 || 1 - 2 * Q < 0 || !(e > 0)) ? UndefinedDistance : -0.5 * std::log(e);
      EXPECT_NEAR(k2[i + 1][j + 1], dk, 1e-12);
    }
}

}  // namespace
}  // namespace kauri
