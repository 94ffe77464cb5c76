// The weighted runs of the method runner against their results as recorded, bit for bit: MW with
// weights (1/D)^p and with weight matrices, in every run mode and start option, and the circular
// order, on the example matrices and on random ones. Each row keeps the status, the edge count,
// the total length and the least-squares sum as exact doubles, and a digest of every bit the run
// hands back (edges, lengths, tree metric, statistics, per-step arrays, messages).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/MyFunctions.h"
#include "platform/RecordingUi.h"

namespace kauri {
namespace {

// The distances of a PHYLIP square matrix of examples/.
PackedDistances ReadExample(const std::string& name) {
  // KAURI_SOURCE_DIR has to be defined by the build as a string. Wrapping it in std::string first
  // is what makes the + that follows a string concatenation. A path that cannot be opened does not
  // stop the function here; it shows up in the stream check at the end.
  std::ifstream in(std::string(KAURI_SOURCE_DIR) + "/examples/" + name);
  // The starting 0 matters when the file did not open: the read then leaves n untouched, the
  // matrix is made for 0 objects and the loops do not run, so the failure is reported at the end
  // instead of an arbitrary count being used.
  int n = 0;
  in >> n;
  // Nothing in this function writes slot 0, yet RunOne reads the object count from D[0], so the
  // count has to be put there by MakePacked. The loops below fill in pair values only.
  PackedDistances D = MakePacked(n);
  for (int i = 1; i <= n; ++i) {
    // The label is read as one token that ends at white space. A name with a space in it would
    // push its second word into the first number, fail that read and, through the stream state,
    // all the later ones.
    std::string label;
    in >> label;
    // The whole row is read, although only its right part is kept, because the stream has to stand
    // at the next row's label when the inner loop ends.
    for (int j = 1; j <= n; ++j) {
      double v = 0.0;
      in >> v;
      // Only the part above the diagonal is stored. The diagonal and the lower half are read and
      // dropped, so in a file that is not symmetric the upper value of a pair counts. For n = 3
      // the kept pairs are (1,2), (1,3) and (2,3).
      if (j > i) D[PackedIndex(i, j, n)] = v;
    }
  }
  // One check is enough because a failed read leaves the stream failed: it covers a file that did
  // not open, one that is too short and a token that is not a number. Reaching the end right after
  // the last value does not count as a failure. It is an EXPECT since ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(static_cast<bool>(in)) << name;
  return D;
}

// Values from the generator's own integers (its sequence is fixed by the standard), spread over
// four decades, a few of them 0.
PackedDistances RandomDistances(int n, unsigned seed) {
  // The raw generator is used with plain arithmetic because the standard leaves the algorithms of
  // its distributions open; the same seed could give other values with another library, and the
  // recorded rows would no longer apply.
  std::mt19937 rng(seed);
  PackedDistances D = MakePacked(n);
  // The loop starts at 1 to keep the object count in slot 0. Each slot takes exactly one draw, so
  // an added or dropped call of the generator would shift the values after it and with them the
  // recorded results.
  for (std::size_t k = 1; k < D.size(); ++k) {
    const std::uint32_t r = rng();
    // One draw decides both whether the value is 0 and what it is otherwise. A draw of 46 is
    // divisible by 23 and gives 0.0; a draw of 250007 leaves 20, so it becomes (1 + 50007) / 1000
    // = 50.008. Values that are not 0 lie from 0.001 to 100. The zeros bring in the pairs for
    // which (1/D)^p has no finite value when p is positive.
    D[k] = r % 23 == 0 ? 0.0 : static_cast<double>(1 + r % 100000) / 1000.0;
  }
  return D;
}

// A weight matrix of whole numbers 0 to 4 and one of spread values, for the runs with a file.
PackedDistances WeightMatrix(int n, int kind) {
  PackedDistances W = MakePacked(n);
  // The seed depends on the size alone, so two matrices with the same number of objects get the
  // same weights. A rooted run asks for one object more and so gets another sequence: 5 objects
  // use seed 102, their rooted run 103.
  std::mt19937 rng(97 + n);
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      // Kind 0 gives 3, 1, 4, 2, 0 for i = 1 to 5 and then repeats, so the pairs (5, j) with j > 5
      // have weight 0. Kind 1 gives 0.01 to 99.99 and no zero. The generator is drawn from only
      // for kind 1, one draw per pair in row order, so the order of the two loops is part of the
      // data.
      W[PackedIndex(i, j, n)] = kind == 0 ? static_cast<double>((3 * i + 5 * j) % 5)
                                          : static_cast<double>(1 + rng() % 9999) / 100.0;
    }
  }
  return W;
}

// A named input. The name is used only in the text of a failure and is not part of the digest, so
// it can change without touching the recorded rows; the values in D cannot.
struct Matrix {
  const char* name;
  PackedDistances D;
};

// The settings of one call of RunMethod. The defaults describe a plain MW run with weights from a
// power, and Runs() sets just the fields in which a run differs, so a changed default would alter
// the runs that rely on it.
struct WeightedRun {
  int method = kMethodMw;
  // 0 is the plain mode; the other values used are kRunModeReticulogram and kRunModeRooted. The
  // mode also decides in RunOne how many objects the buffers are sized for.
  int runMode = 0;
  int mwOption = 1;
  // 1 takes the weights from the power p, 2 from a matrix. RunOne builds a matrix only for 2 and
  // passes an empty one otherwise.
  int weightMode = 1;
  // The exponent of (1/D)^p. It stays 0 in the circular order runs and in those with a weight
  // matrix, but is passed on in both.
  double p = 0.0;
  // Chooses the formula in WeightMatrix. It has an effect only when weightMode is 2 and is not
  // itself handed to the engine.
  int weightKind = 0;
  int criterion = 1;
};

// Builds the trace line of a run from its settings. Each field of the run appears in it, so a
// failure names one case without counting rows in the table.
std::string Describe(const Matrix& m, const WeightedRun& r) {
  // snprintf gets the size of the buffer, so a longer matrix name would cut the text short and not
  // write past its end.
  char text[160];
  std::snprintf(text, sizeof text, "%s method %d mode %d option %d weights %d p %g kind %d criterion %d", m.name,
                r.method, r.runMode, r.mwOption, r.weightMode, r.p, r.weightKind, r.criterion);
  // The return type turns the local array into a string of its own, so nothing points into the
  // buffer once the function has ended.
  return text;
}

// FNV-1a over the bytes of values.
class Digest {
 public:
  // Each step depends on the value so far, so the order of the calls counts as much as their data:
  // swapping two of them in RunOne changes the digest of unchanged results. Lengths and borders
  // are not mixed in; adding "ab" and then "c" gives the same value as adding "a" and then "bc".
  void Add(const void* data, std::size_t size) {
    // Reading through unsigned char is allowed for an object of any type, and it gives bytes from
    // 0 to 255. A signed char could be negative and would then flip the high bits of the value in
    // the xor below.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The xor comes before the multiplication, which is what sets FNV-1a apart from FNV-1. The
    // product wraps modulo 2^64, which is well defined for an unsigned type. The bytes go in as
    // they lie in memory, so the result depends on the byte order of the machine.
    for (std::size_t k = 0; k < size; ++k) m_value = (m_value ^ bytes[k]) * 0x100000001b3ULL;
  }
  // Meant for element types without padding, like the 32-bit integers and doubles used here,
  // because padding bytes have no fixed value. The whole vector goes in, used or not; an empty one
  // leaves the digest as it was.
  template <class T>
  void Add(const std::vector<T>& values) {
    Add(values.data(), values.size() * sizeof(T));
  }
  // Takes the bits and not the numeric value: 0.0 and -0.0 compare equal but give different
  // digests, and so do two results that differ in the last bit only.
  void Add(double v) { Add(&v, sizeof v); }
  // There is no closing step, so the value can be read at any point and more data can still be
  // added afterwards.
  [[nodiscard]] std::uint64_t Value() const { return m_value; }

 private:
  // The usual start value of the 64-bit form. It is also what an empty digest returns.
  std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

// What is kept of a run. The rows of kRecorded fill these fields by position, so their order here
// is the order of the columns in the table and of the printed row in the test.
struct Outcome {
  int status = 0;
  int edges = 0;
  // The total and the sum below are also part of the digest. They are kept as numbers too because
  // a changed digest tells that something moved, but not what or by how much.
  double total = 0.0;
  double leastSquares = 0.0;
  std::uint64_t digest = 0;
};

// The number of extra edges asked for, which shows in the recorded edge counts: 13 in the plain
// mode become 16 in the reticulogram mode. It also enters the buffer sizes in RunOne, whose full
// contents are digested, so another value changes the digests of the other modes as well.
constexpr int kReticulations = 3;

// Does one run from scratch: it makes its own interface, context and engine, so no state passes
// from one run to the next and a row does not depend on those before it. It sizes and fills the
// output buffers, calls the engine once and then reduces what came back to an Outcome.
Outcome RunOne(const PackedDistances& D, const WeightedRun& run) {
  const int rows = static_cast<int>(D[0]);
  // A rooted run works on one object more than the matrix has. With 8 rows n is 9, and the
  // recorded edge count is 2 * 9 - 3 = 15 where the plain run has 2 * 8 - 3 = 13. The matrix keeps
  // its 8 rows; the buffers and the weights follow n.
  const int n = run.runMode == kRunModeRooted ? rows + 1 : rows;
  // Collects the messages of the run, which are digested at the end. The context is built on it
  // and the engine on the context; as locals are destroyed in reverse order, the engine goes
  // first.
  RecordingUi ui;
  EngineContext context(ui);
  CMyFunctions engine(context);
  // A copy of n as std::size_t, so that the sizes below are computed in that type without mixing
  // signed and unsigned values.
  const std::size_t nn = static_cast<std::size_t>(n);
  // One slot in front and then n(n+1)/2 values, which makes 37 for n = 8. The zero fill gives
  // slots that the run does not write a fixed value in the digest.
  PackedDistances T(nn * (nn + 1) / 2 + 1, 0.0);
  // Two entries per edge, with room for the extra edges and some to spare: for n = 8 that is 2 *
  // (16 + 3) + 6 = 44, while 16 edges need 32. The spare entries are digested too, so changing the
  // size changes the digest even when the tree is the same.
  std::vector<std::int32_t> vertices(2 * (2 * nn + kReticulations) + 6, 0);
  // One entry per edge, 16 + 3 + 3 = 22 for n = 8, again zero filled and digested over its full
  // length.
  std::vector<double> lengths(2 * nn + kReticulations + 3, 0.0);
  // Both arrays have 7 slots and start at -1, not 0, so that an untouched slot can be told from a
  // step whose result is 0. The digest thereby also covers which slots were written.
  std::vector<double> sums(kReticulations + 4, -1.0), crits(kReticulations + 4, -1.0);
  // Sized by n and not by rows, so that in a rooted run the added object has weights too. In the
  // other weight mode the argument is an empty vector.
  const PackedDistances weights = run.weightMode == 2 ? WeightMatrix(n, run.weightKind) : PackedDistances();
  FitStatistics stats;
  int edges = 0;
  Outcome o;
  // The buffers have to have their full size before this call, since they are filled in place. n
  // and kReticulations, from which the sizes were computed, go in alongside them and must stay the
  // same values. The arguments are matched by position and several neighbours are plain integers,
  // so a swapped pair would still compile.
  o.status = engine.RunMethod(D, n, run.method, run.mwOption, run.weightMode, weights, run.p, T, stats, vertices,
                              lengths, edges, run.runMode, run.criterion, kReticulations, sums, crits, false);
  o.edges = edges;
  o.total = stats.totalLength;
  o.leastSquares = stats.leastSquares;
  Digest digest;
  // The status and the edge count go in by address and size. A plain Add(edges) would pick the
  // overload for double and digest the converted number, not the bytes of the integer.
  digest.Add(&o.status, sizeof o.status);
  digest.Add(&edges, sizeof edges);
  // The arrays go in whole and not just up to the edge count, so a write behind the last edge is
  // noticed as well.
  digest.Add(vertices);
  digest.Add(lengths);
  digest.Add(T);
  // The four numbers are added one by one, in this fixed order, and not as the bytes of the
  // struct, which could contain padding.
  for (double v : {stats.leastSquares, stats.meanDeviation, stats.maxDeviation, stats.totalLength}) digest.Add(v);
  digest.Add(sums);
  digest.Add(crits);
  // Only the text of each message counts, in the order in which they were recorded. A reworded
  // message therefore changes the digests of the runs that give it, even if their numbers are
  // unchanged.
  for (const RecordedMessage& m : ui.Messages()) digest.Add(m.text.data(), m.text.size());
  o.digest = digest.Value();
  return o;
}

// The order of this list is the order of the blocks in kRecorded, 75 rows for each matrix. A new
// matrix belongs at the end; placed earlier it would shift the rows of those after it.
std::vector<Matrix> Matrices() {
  // The plain edge count is 2n - 3: the recorded 13 for both example files means 8 objects, and
  // the random matrices with 5, 9 and 14 objects give 7, 15 and 25. The second argument of
  // RandomDistances is the seed, so changing it means other data and other results.
  return {{"sample", ReadExample("sample.phy")},
          {"gene", ReadExample("gene.phy")},
          {"random5", RandomDistances(5, 11)},
          {"random9", RandomDistances(9, 12)},
          {"random14", RandomDistances(14, 13)}};
}

// Every run of one matrix: the circular order in each run mode, then MW with each p (and its
// negative) and with each weight matrix, in each run mode and start option.
std::vector<WeightedRun> Runs() {
  // Gives 75 runs: 3 with the circular order and 3 * 2 * (10 + 2) = 72 with MW. The same list is
  // used for each matrix, and its order is fixed by the recorded rows.
  std::vector<WeightedRun> runs;
  // Both loops below walk through the modes in this order, so reordering it would move rows in the
  // two parts of every block.
  const int modes[] = {0, kRunModeReticulogram, kRunModeRooted};
  for (int mode : modes) {
    // A new object in each pass starts again from the defaults, so no setting of one run leaks
    // into the next. Weight mode, p and criterion keep their defaults here.
    WeightedRun r;
    r.method = kMethodCircularOrder;
    r.runMode = mode;
    runs.push_back(r);
  }
  // The mode changes slowest, then the start option, then the weights. With all three counted from
  // 0, a run stands at 3 + 24 * mode + 12 * option + weight. The rooted run with option 2 and p =
  // -8 is thus at 3 + 48 + 12 + 9 = 72 of its block.
  for (int mode : modes) {
    // The two start options can end in the same tree. The option itself is not digested, so such
    // rows are equal to the last bit, as for the first matrix in the plain mode with p = -4.
    for (int option : {1, 2}) {
      // The exponents are powers of two and so exact as doubles. Positive ones favour short
      // distances and negative ones long distances, which explains how far the recorded sums
      // spread: on the random matrices they go from about 2^-35 at p = 8 to beyond 2^60 at p = -8.
      for (double p : {0.5, 1.0, 2.0, 4.0, 8.0, -0.5, -1.0, -2.0, -4.0, -8.0}) {
        WeightedRun r;
        r.runMode = mode;
        r.mwOption = option;
        r.p = p;
        // Ties the criterion to the sign of p, so both values are run with MW without doubling the
        // number of rows.
        r.criterion = p > 0 ? 1 : 2;
        runs.push_back(r);
      }
      // The two runs with a weight matrix follow the ten powers and take the places 10 and 11 in
      // each group of twelve.
      for (int kind : {0, 1}) {
        WeightedRun r;
        r.runMode = mode;
        r.mwOption = option;
        // Switches RunOne to a weight matrix; without it weightKind would have no effect. p keeps
        // its default of 0.
        r.weightMode = 2;
        r.weightKind = kind;
        // Kind 0 runs with criterion 1 and kind 1 with criterion 2, so here too both values occur.
        r.criterion = 1 + kind;
        runs.push_back(r);
      }
    }
  }
  return runs;
}

// The results of today's engine, in the order of Matrices() x Runs().
const Outcome kRecorded[] = {
    {1, 13, 0x1.14672acba2692p+0, 0x1.fae84b55ea4e5p-14, 0xffd72261d3fba1f1ULL},
    {1, 16, 0x1.fb6bf915409acp+0, 0x1.58b662b34b489p-14, 0x42ec6c680e920c8eULL},
    {1, 15, 0x1.38871dd6b9016p+13, 0x1.cc07e8b67763ap-10, 0x6cd67447c58bf181ULL},
    {1, 13, 0x1.1465b8acea44dp+0, 0x1.1dad4aa109bfep-14, 0x8ac8003b83184e0eULL},
    {1, 13, 0x1.1464da42ac5f2p+0, 0x1.43ef1f41b29b7p-15, 0x72f0c82cae667f84ULL},
    {1, 13, 0x1.1462f4cd54431p+0, 0x1.a6d4e2556d77ap-17, 0x07c80c0376f7c321ULL},
    {1, 13, 0x1.1461b30ce81afp+0, 0x1.6f6aa4b7bd284p-20, 0x96ad44ea48e3e282ULL},
    {1, 13, 0x1.14637505dc9cbp+0, 0x1.0293bf41d0926p-26, 0x167c6177d98ae857ULL},
    {1, 13, 0x1.1468bfec225f3p+0, 0x1.c47652d294d15p-13, 0x2234fc2526e6edcaULL},
    {1, 13, 0x1.14693350b39c3p+0, 0x1.962bfca9365bap-12, 0x67a08a3a5f47a174ULL},
    {1, 13, 0x1.14795761e7d24p+0, 0x1.4c194b4e1bf25p-10, 0xd7354b3ffe01a93bULL},
    {1, 13, 0x1.1469fc491419bp+0, 0x1.ce1a17a0fb9c8p-7, 0xb550720d7e4f189fULL},
    {1, 13, 0x1.146b3d6c52336p+0, 0x1.e4cb7aa5ba76ep+0, 0xdbfc7fba9871a0c2ULL},
    {1, 13, 0x1.142413bc5572dp+0, 0x1.4538eb57b8812p-13, 0x29ac356cfbebe363ULL},
    {1, 13, 0x1.146b82a550604p+0, 0x1.79915dc8f09bep-8, 0x74bd6d4f35260536ULL},
    {1, 13, 0x1.1465b8acea44bp+0, 0x1.1dad4aa109c2p-14, 0x0f2b4077dd71ed88ULL},
    {1, 13, 0x1.1464da42ac5f1p+0, 0x1.43ef1f41b29cep-15, 0x95e3a4cf7d83488fULL},
    {1, 13, 0x1.1462e037171d2p+0, 0x1.a6d4e688764f3p-17, 0x02390e9a53675c80ULL},
    {1, 13, 0x1.1461cdb856148p+0, 0x1.6f6aac2f93ccfp-20, 0x6560556a93a69749ULL},
    {1, 13, 0x1.144ef6636f88bp+0, 0x1.092fb9885f2e1p-26, 0x9e122bacd1907384ULL},
    {1, 13, 0x1.146cfdcdc134dp+0, 0x1.c47e0aa8b0b28p-13, 0x8511edee43a765cdULL},
    {1, 13, 0x1.1467f664dc4bp+0, 0x1.962dbad34530ap-12, 0x23f52bdc4b43bd5bULL},
    {1, 13, 0x1.1471c8eee3503p+0, 0x1.4c1c33c920918p-10, 0x0231b2a48d2f63b2ULL},
    {1, 13, 0x1.1469fc491419bp+0, 0x1.ce1a17a0fb9c8p-7, 0xb550720d7e4f189fULL},
    {1, 13, 0x1.146b3d6c5226fp+0, 0x1.e4cb7aa5ba765p+0, 0x0f80042e6546a9b2ULL},
    {1, 13, 0x1.1424fea4dfffp+0, 0x1.453d51c7ba0efp-13, 0x3c8605ddc3954c69ULL},
    {1, 13, 0x1.146b9bc3ace5p+0, 0x1.799165cf9bb9ep-8, 0x457038eb54d5c8b9ULL},
    {1, 16, 0x1.fb6c1174b3262p+0, 0x1.8140c1a3d04b8p-15, 0x1c4ec605d33ec20aULL},
    {1, 16, 0x1.fb6c78de1549fp+0, 0x1.b08042f0bb069p-16, 0x820a3e34e55a2701ULL},
    {1, 16, 0x1.e506cbd791b3ap+0, 0x1.121b2e8b536cap-17, 0x4632943ed360c3e7ULL},
    {1, 16, 0x1.e5058a17258b7p+0, 0x1.b8054111df9bbp-21, 0x4310382a0c23a98cULL},
    {1, 16, 0x1.0533c6cca8ac9p+1, 0x1.058735a2ec6aap-27, 0x5601db5d68cd3e84ULL},
    {1, 16, 0x1.fb6cd46dba94p+0, 0x1.35e3a7f4bd7bfp-13, 0x04f6a75660ea5616ULL},
    {1, 16, 0x1.fb69bddd441b4p+0, 0x1.17f6b5af14c82p-12, 0x6a53e1c19b998754ULL},
    {1, 16, 0x1.fb727b903235dp+0, 0x1.ced64b3b6c67ep-11, 0x7b185b0b9be620dfULL},
    {1, 16, 0x1.fb711d5dcb33fp+0, 0x1.490f85b5d335cp-7, 0xd3af69406e733c61ULL},
    {1, 16, 0x1.05413cf7febd7p+1, 0x1.5fdd3f2727051p+0, 0xe64a84bed9d79f3fULL},
    {1, 16, 0x1.fb38ceb5afafdp+0, 0x1.6b1afca5b338cp-14, 0x219cfd31e9109e69ULL},
    {1, 16, 0x1.055cc6517735cp+1, 0x1.145dc64653e26p-8, 0xf0f988cb3e282b58ULL},
    {1, 16, 0x1.fb6c1174b326p+0, 0x1.8140c1a3d049cp-15, 0x5fa08695b2712d8aULL},
    {1, 16, 0x1.fb6c78de154ap+0, 0x1.b08042f0bb0f3p-16, 0x383ae9b25f4b5c96ULL},
    {1, 16, 0x1.e506b741548ddp+0, 0x1.122064a4cc82fp-17, 0x6ea0d8f3ad8f1c35ULL},
    {1, 16, 0x1.e505a4c293854p+0, 0x1.b7f97cd70dacdp-21, 0xa52c5279eba0f7f8ULL},
    {1, 16, 0x1.f636778d20f8ap+0, 0x1.e842ef5bc6ae7p-28, 0x26196a8098588a2cULL},
    {1, 16, 0x1.fb7049bb3218fp+0, 0x1.35a337595dc35p-13, 0x7f6ce5a99434c3f8ULL},
    {1, 16, 0x1.fb6858748ba75p+0, 0x1.17c763ee00a5fp-12, 0x2bd6f10bd33e4ffbULL},
    {1, 16, 0x1.fb6a3bc41e27dp+0, 0x1.ce535c8e9a8e5p-11, 0x194a49798927dc60ULL},
    {1, 16, 0x1.fb711d5dcb33fp+0, 0x1.490f85b5d335cp-7, 0xd3af69406e733c61ULL},
    {1, 16, 0x1.05413cf7feb73p+1, 0x1.5fdd3f2727083p+0, 0x6d259cf23341f078ULL},
    {1, 16, 0x1.fb39b3a47b5cp+0, 0x1.6cc229d21a6d3p-14, 0xf7a06751c7b0f029ULL},
    {1, 16, 0x1.055cceed3d892p+1, 0x1.145cdb29672a1p-8, 0x42a8f8ee2217d3e8ULL},
    {1, 15, 0x1.38872a5c87497p+13, 0x1.ef8c7f39daff4p-13, 0xd5ec91ed025460b3ULL},
    {1, 15, 0x1.38872a4e2a932p+13, 0x1.952300db10dedp-12, 0xb1c1578836d58496ULL},
    {1, 15, 0x1.388730f996fa9p+13, 0x1.4a564ebaa6109p-10, 0x675f9a2d8939117eULL},
    {1, 15, 0x1.38876c88ab21ap+13, 0x1.c081ac24181ebp-7, 0xb8f203ceadf28f43ULL},
    {1, 15, 0x1.388730d6a97b2p+13, 0x1.832f017046a84p+0, 0xc7f2862bec9367a5ULL},
    {1, 15, 0x1.3887201afbe3fp+13, 0x1.71f95d2f33d2dp-9, 0x9c9518c762de30b2ULL},
    {1, 15, 0x1.388727b8cc87fp+13, 0x1.ce98ad3238b1dp-10, 0x78782219fa747a2cULL},
    {1, 15, 0x1.388728ecff017p+13, 0x1.4b1a1c586bd74p-11, 0xf613f29f0cc6f224ULL},
    {1, 15, 0x1.3887233b696bbp+13, 0x1.f5843327ce1aap-13, 0x615def61d2a35cdcULL},
    {1, 15, 0x1.d4bfff861a60bp+15, 0x1.3bde22e8d3b8ap+31, 0xa83b72799ba5fe92ULL},
    {1, 15, 0x1.38871c05ccf83p+13, 0x1.96bd96626e64dp-9, 0xf42a0666e9363c32ULL},
    {1, 15, 0x1.38871fa777fefp+13, 0x1.492fed0be85eep-4, 0xf8c85447566729e5ULL},
    {1, 15, 0x1.38872bde5c39ep+13, 0x1.f152bf1fb624cp-13, 0x71d10acdf4251534ULL},
    {1, 15, 0x1.38872a4e2dd9fp+13, 0x1.952300d9beca9p-12, 0xb518b5961bd2c859ULL},
    {1, 15, 0x1.388730f996fa9p+13, 0x1.4a564ebaa6109p-10, 0x675f9a2d8939117eULL},
    {1, 15, 0x1.38873b1748cf1p+13, 0x1.c081b43c5972bp-7, 0x15f22c86fbdbda6bULL},
    {1, 15, 0x1.38872b005f5b4p+13, 0x1.8a4c78eeb74ap+0, 0xb17d8e87efd23955ULL},
    {1, 15, 0x1.38871fc9fc858p+13, 0x1.7430a11009355p-9, 0x59310305b6cb2739ULL},
    {1, 15, 0x1.38872839dc3b2p+13, 0x1.d3b45066eb274p-10, 0x602cc82d4250461cULL},
    {1, 15, 0x1.388729f30c435p+13, 0x1.52490c5d5b153p-11, 0x42955dc0c0e502e7ULL},
    {1, 15, 0x1.38872cd970434p+13, 0x1.f128ff4da2e03p-13, 0x004c098d270b20e8ULL},
    {1, 15, 0x1.d4c09a8811091p+14, 0x1.da05fdc24abeap+29, 0xdcb035c09140eee3ULL},
    {1, 15, 0x1.38871c05ccf82p+13, 0x1.96bd96628980dp-9, 0x540b6e0e26f4dd67ULL},
    {1, 15, 0x1.38871f40e4e06p+13, 0x1.493df31031fd8p-4, 0x9f2348dcee431ae1ULL},
    {1, 13, 0x1.042ada57b5068p+0, 0x1.8c89c23c62328p-8, 0xae6c0322747a6887ULL},
    {1, 16, 0x1.93e8bdde5b88fp+0, 0x1.918ab74947573p-9, 0xac672ff11c197fe4ULL},
    {1, 15, 0x1.3886b4fe4fdf2p+13, 0x1.f1e7a586a417dp-8, 0x0fd97c0aba2139dbULL},
    {1, 13, 0x1.03f513b73da4p+0, 0x1.b327a920d450dp-9, 0x38f387d8be567ad3ULL},
    {1, 13, 0x1.03c319f22edb4p+0, 0x1.e02740e0bb96dp-10, 0xb38a13bd336bababULL},
    {1, 13, 0x1.0369b62258376p+0, 0x1.29d6719d16bb7p-11, 0x4a48fcddc6f3e6a5ULL},
    {1, 13, 0x1.02dcd224fa126p+0, 0x1.f7ecebce29c57p-15, 0xc9d189200bd16f25ULL},
    {1, 13, 0x1.033497886b193p+0, 0x1.fad4f6b7c9263p-21, 0xcc5708f253c046c5ULL},
    {1, 13, 0x1.0466222d7a9cfp+0, 0x1.6b22c498c8eeap-7, 0xbd9b148f78ca1176ULL},
    {1, 13, 0x1.04b3fab174829p+0, 0x1.4e09be32b59c9p-6, 0xeb243b847805b179ULL},
    {1, 13, 0x1.05618f3792aa3p+0, 0x1.1ddd46d16827ep-4, 0x7c3fbc8327afd057ULL},
    {1, 13, 0x1.0c508a8ad54cfp+0, 0x1.abf48c359b04dp-1, 0x6651d220c2feb181ULL},
    {1, 13, 0x1.134f6f671488p+0, 0x1.545dead319658p+6, 0x4d5ae31e4b3bc980ULL},
    {1, 13, 0x1.06356093c51eep+0, 0x1.b353507f8ec67p-7, 0x452f64fc6e0c30deULL},
    {1, 13, 0x1.04c330a7a8127p+0, 0x1.60e8d31869ae8p-2, 0x96a4d55f994ead74ULL},
    {1, 13, 0x1.03f56265fa085p+0, 0x1.b32965060d9aep-9, 0xa3d3874ced9be1baULL},
    {1, 13, 0x1.03c25ac9e9aadp+0, 0x1.e02adf2537601p-10, 0x66c2834ff90d6534ULL},
    {1, 13, 0x1.0368ad4db88edp+0, 0x1.29d6ce56e9c62p-11, 0xfd1f13e4fcb0d93fULL},
    {1, 13, 0x1.02dd1698a363ep+0, 0x1.f7ee0d55b39f3p-15, 0xa1b8fd9916829c60ULL},
    {1, 13, 0x1.02e520892dc43p+0, 0x1.01cc51925793dp-20, 0xe16c4e70a7e66b1cULL},
    {1, 13, 0x1.047af18c68aacp+0, 0x1.6b2b2ac4c7393p-7, 0xc2bc9a8bec3565d5ULL},
    {1, 13, 0x1.04cbc075c4185p+0, 0x1.4e15188318b0fp-6, 0x3c39cee7c94904fdULL},
    {1, 13, 0x1.03c218b89e1f8p+0, 0x1.1ee5de443aeddp-4, 0xd176ae913bb09b70ULL},
    {1, 13, 0x1.0c508a8ad54cfp+0, 0x1.abf48c359b04dp-1, 0x6651d220c2feb181ULL},
    {1, 13, 0x1.12f59c04510a1p+0, 0x1.5468e60c9b0a5p+6, 0x1c1b8a09e1fa48cfULL},
    {1, 13, 0x1.061b2fba05cefp+0, 0x1.b35d315954f51p-7, 0xd1e336472643440cULL},
    {1, 13, 0x1.04c55c32acb99p+0, 0x1.60ea07b9d608p-2, 0x3632a5c52f0ed66cULL},
    {1, 16, 0x1.93c0659977f6cp+0, 0x1.c7c91b7eaa3c4p-10, 0xf1e7e91323a0534fULL},
    {1, 16, 0x1.9399607ab15a6p+0, 0x1.045ae924f637ap-10, 0xd259a4026c9d9dc0ULL},
    {1, 16, 0x1.aa52b2ad580a5p+0, 0x1.502856606151cp-12, 0x9939975dea079565ULL},
    {1, 16, 0x1.a9c481dd26a6p+0, 0x1.3107f1db64e61p-15, 0x5f9761175530cf82ULL},
    {1, 16, 0x1.a3607d3bec138p+0, 0x1.5047a7963e80ap-21, 0xf7b49f1108e1321bULL},
    {1, 16, 0x1.941dfd9453158p+0, 0x1.642c068339937p-8, 0x8554d844f40afc36ULL},
    {1, 16, 0x1.945bad2aef36cp+0, 0x1.3db22daee966cp-7, 0x1d3bcd95dfdff595ULL},
    {1, 16, 0x1.94e5ddbdd0cebp+0, 0x1.00420a7e89b9ep-5, 0x917652fe3c3087f7ULL},
    {1, 16, 0x1.7d3676c944339p+0, 0x1.55182cfc3af3ap-2, 0x31b78c67f0af8e68ULL},
    {1, 16, 0x1.b0441d098447p+0, 0x1.88acec64c2f5fp+2, 0xc9a46ec81c05be88ULL},
    {1, 16, 0x1.a58b37864b58cp+0, 0x1.e2291cc164dadp-8, 0x78e4a44e4c9b8f1fULL},
    {1, 16, 0x1.93af11b136faep+0, 0x1.730b48ff3b444p-3, 0x2593147afc36ba85ULL},
    {1, 16, 0x1.93bf4992aa377p+0, 0x1.c78b503a827dep-10, 0x4e56ed5c3fbb37ceULL},
    {1, 16, 0x1.939840fa3409p+0, 0x1.042355b45ac0ep-10, 0xd7daefec1cdb5eccULL},
    {1, 16, 0x1.aa5207126dd88p+0, 0x1.5040cc9f289ccp-12, 0x6740adaa34192064ULL},
    {1, 16, 0x1.a9c4bcc6fda88p+0, 0x1.30f680233fc4cp-15, 0x0b912a3c4c42464fULL},
    {1, 16, 0x1.8c27de64bc5acp+0, 0x1.4c0f5ae212683p-21, 0x378d94fb658c75bdULL},
    {1, 16, 0x1.9439b5fd9415p+0, 0x1.63f37668a1a2p-8, 0x2079023f39017742ULL},
    {1, 16, 0x1.9484d375a6b88p+0, 0x1.3d970a7e12db7p-7, 0x3b1e4fc5b7671b6aULL},
    {1, 16, 0x1.93670196ec65cp+0, 0x1.00fbe98ca1586p-5, 0x4eda978e76b3218cULL},
    {1, 16, 0x1.7d3676c944339p+0, 0x1.55182cfc3af3ap-2, 0x31b78c67f0af8e68ULL},
    {1, 16, 0x1.b0511dad8245fp+0, 0x1.8a00ecf9d33edp+2, 0x81e4997aebb111f2ULL},
    {1, 16, 0x1.a59df1456ea32p+0, 0x1.e342f97288a48p-8, 0x45be93077d49aadcULL},
    {1, 16, 0x1.93b6705266b0cp+0, 0x1.73042f8e89e24p-3, 0x76f5cc0b03a3e7eaULL},
    {1, 15, 0x1.3886b1c561a8fp+13, 0x1.58b344e5f56ap-7, 0xaef52861e5d52dbaULL},
    {1, 15, 0x1.3886aa90858a8p+13, 0x1.2c1990cd6d3c7p-6, 0xb2e243cf8712717eULL},
    {1, 15, 0x1.3886a180e617bp+13, 0x1.d15f113acfdc3p-5, 0xbc39bf274839a442ULL},
    {1, 15, 0x1.3886d5faac9aep+13, 0x1.338f4c801a6a7p-1, 0xdd6eb4deef52c09cULL},
    {1, 15, 0x1.3886c6a339833p+13, 0x1.79a107139c5cfp+6, 0x303203f1c00fbe59ULL},
    {1, 15, 0x1.3886aec000addp+13, 0x1.0f0e811aa0fdcp-7, 0x333f76f32fd70c1cULL},
    {1, 15, 0x1.3886bbaf64d05p+13, 0x1.45640abe9586fp-8, 0x032fdf6c5a3f555aULL},
    {1, 15, 0x1.3886c12c778cfp+13, 0x1.c0bc7ddaabe1ep-10, 0x8226d3afb3a42e46ULL},
    {1, 15, 0x1.3886d6fb8958ep+13, 0x1.08d7e962fe3a6p-12, 0x525d89d8b8f302c3ULL},
    {1, 15, 0x1.86a04f0ae5364p+15, 0x1.8ad063f38434p+30, 0xe448734cf61bc8d0ULL},
    {1, 15, 0x1.3886d10300b1dp+13, 0x1.2209b624d2605p-6, 0xb068bc0e02279b5dULL},
    {1, 15, 0x1.38869fffab431p+13, 0x1.c75b3c53fba3p-3, 0xb30075f25883bf0fULL},
    {1, 15, 0x1.3886bffb1eadap+13, 0x1.58d9b494007ffp-7, 0x729f1a5ceccda92dULL},
    {1, 15, 0x1.3886bebbce407p+13, 0x1.2c1a68c219ea1p-6, 0xd63dad0d43d3c1b7ULL},
    {1, 15, 0x1.3886bcc475445p+13, 0x1.d15f1a3b0e9a7p-5, 0xb32647c1fb253327ULL},
    {1, 15, 0x1.3886d5faac9aep+13, 0x1.338f4c801a6a7p-1, 0xdd6eb4deef52c09cULL},
    {1, 15, 0x1.3886bde9f6779p+13, 0x1.7bdcac8e32b38p+6, 0x43d449d139c85582ULL},
    {1, 15, 0x1.3886aec000addp+13, 0x1.0f0e811aa0fdcp-7, 0x333f76f32fd70c1cULL},
    {1, 15, 0x1.3886bbaf64d05p+13, 0x1.45640abe9586fp-8, 0x032fdf6c5a3f555aULL},
    {1, 15, 0x1.3886c12c778cfp+13, 0x1.c0bc7ddaabe1ep-10, 0x8226d3afb3a42e46ULL},
    {1, 15, 0x1.3886d6fb8958ep+13, 0x1.08d7e962fe3a6p-12, 0x525d89d8b8f302c3ULL},
    {1, 15, 0x1.3886d76c6885bp+13, 0x1.3b8b5b5056e3ep+29, 0x84eb289a71babd71ULL},
    {1, 15, 0x1.3886cf476eebfp+13, 0x1.228dac899f855p-6, 0xeb12b65172ff54edULL},
    {1, 15, 0x1.38869fffab431p+13, 0x1.c75b3c53fba3p-3, 0xb30075f25883bf0fULL},
    {1, 7, 0x1.34afde6127645p+6, 0x1.5a83785f918aap+9, 0xd789b37d10e1efcdULL},
    {1, 10, 0x1.d0fdd2aa67598p+7, 0x1.440e854a0c0f6p+9, 0xa81e75721e61d58dULL},
    {1, 9, 0x1.3a0c170fd10d2p+13, 0x1.104b1ff73a86fp+10, 0x822234799996c78cULL},
    {1, 7, 0x1.a3602fa27e9eep+6, 0x1.3fe47fa27f2f8p+6, 0xa001d4fe27e8dbfeULL},
    {1, 7, 0x1.9c1e9574e325ep+6, 0x1.9827d2c530bafp+3, 0x7abc333229866d1fULL},
    {1, 7, 0x1.8ab2e0a268d0cp+6, 0x1.3597faf4e91c6p-2, 0xd0688dcea073e3ecULL},
    {1, 7, 0x1.dc09c0dd75b9p+5, 0x1.9156e9f58315dp-13, 0x6d84239a77c75263ULL},
    {1, 7, 0x1.a590f02490bd6p+5, 0x1.443dbce484639p-35, 0x9f7f36b2b01622b3ULL},
    {1, 7, 0x1.a8148e4bfa03dp+6, 0x1.a3dfeb90faf26p+11, 0xa01edc96e2fd7210ULL},
    {1, 7, 0x1.a74fd084a56b4p+6, 0x1.66167d4f7997p+14, 0x0ab3364757fa05e6ULL},
    {1, 7, 0x1.072c5ffb6c365p+7, 0x1.7177b68c1fac5p+19, 0x1d3fbde49f0116c4ULL},
    {1, 7, 0x1.10fe10703128p+7, 0x1.2ab8a446f6d57p+28, 0x2d4b53c443e3a352ULL},
    {1, 7, 0x1.1276712321e52p+7, 0x1.63c82ef79e793p+45, 0xc321c7146a0070c5ULL},
    {1, 7, 0x1.451dd95a55a49p+6, 0x1.34df354386bf6p+10, 0x9782428866200253ULL},
    {1, 7, 0x1.317b00339b616p+6, 0x1.b091e8f3b593p+14, 0xf86727fb658914f5ULL},
    {1, 7, 0x1.a3602fa27e9eep+6, 0x1.3fe47fa27f2f8p+6, 0xa001d4fe27e8dbfeULL},
    {1, 7, 0x1.9c1e9574e325ep+6, 0x1.9827d2c530bafp+3, 0x7abc333229866d1fULL},
    {1, 7, 0x1.8ab2e0a268d0cp+6, 0x1.3597faf4e91c6p-2, 0xd0688dcea073e3ecULL},
    {1, 7, 0x1.dc09c0dd75b9p+5, 0x1.9156e9f58315dp-13, 0x6d84239a77c75263ULL},
    {1, 7, 0x1.a590f02490bd6p+5, 0x1.443dbce484639p-35, 0x9f7f36b2b01622b3ULL},
    {1, 7, 0x1.a81241f9977dp+6, 0x1.a3dffec3b7d54p+11, 0x81b23556fce2c02dULL},
    {1, 7, 0x1.a74fd084a56b4p+6, 0x1.66167d4f7997p+14, 0x0ab3364757fa05e6ULL},
    {1, 7, 0x1.072c5ffb6c364p+7, 0x1.7177b68c1fac6p+19, 0xb9d99cf8aeb6b706ULL},
    {1, 7, 0x1.10fe10703128p+7, 0x1.2ab8a446f6d57p+28, 0x2d4b53c443e3a352ULL},
    {1, 7, 0x1.1276712321e52p+7, 0x1.63c82ef79e793p+45, 0xc321c7146a0070c5ULL},
    {1, 7, 0x1.451cb244b5d73p+6, 0x1.34df5846c2d82p+10, 0xd92594f478499885ULL},
    {1, 7, 0x1.317b00339b616p+6, 0x1.b091e8f3b593p+14, 0xf86727fb658914f5ULL},
    {1, 10, 0x1.e4e13f2880a06p+7, 0x1.2204732c556dp+6, 0x57183f351fadd6e6ULL},
    {1, 10, 0x1.e09ee8cda2f9ep+7, 0x1.8b310656429b4p+3, 0x5c7f7b53a9e20adbULL},
    {1, 10, 0x1.e24f1d6518ab7p+7, 0x1.30c1345f8b86ep-2, 0x87f065bfd62548b6ULL},
    {1, 10, 0x1.8781b6cbc3b3ep+7, 0x1.9156e9f58315cp-13, 0x8706830195d5a4d4ULL},
    {1, 10, 0x1.5b4d379b9d0adp+7, 0x1.443dbce484639p-35, 0x632c096bb070cb59ULL},
    {1, 10, 0x1.ebd486ab22054p+7, 0x1.3a10f81171f58p+11, 0x2a768f828bee974cULL},
    {1, 10, 0x1.05bb9901188d2p+8, 0x1.039e5d0036539p+14, 0x4afb11d15ef0b92bULL},
    {1, 10, 0x1.0265eec67ba03p+8, 0x1.4e2b3b68291f5p+18, 0x27293351b887b2eeULL},
    {1, 10, 0x1.08430fe7e3182p+8, 0x1.8190fcdb58834p+26, 0x8af91f3471eb1683ULL},
    {1, 10, 0x1.08e008fb1ef91p+8, 0x1.c394d9b901ea6p+43, 0x46cd32f1d7022877ULL},
    {1, 10, 0x1.d7a6de82023ecp+7, 0x1.2e1642c6b21efp+10, 0xbb4918e3d7e9870fULL},
    {1, 10, 0x1.eeabc07b62979p+7, 0x1.a04e1aad87e29p+14, 0xecf32c3910545e1eULL},
    {1, 10, 0x1.e4e13f2880a06p+7, 0x1.2204732c556dp+6, 0x57183f351fadd6e6ULL},
    {1, 10, 0x1.e09ee8cda2f9ep+7, 0x1.8b310656429b4p+3, 0x5c7f7b53a9e20adbULL},
    {1, 10, 0x1.e24f1d6518ab7p+7, 0x1.30c1345f8b86ep-2, 0x87f065bfd62548b6ULL},
    {1, 10, 0x1.8781b6cbc3b3ep+7, 0x1.9156e9f58315cp-13, 0x8706830195d5a4d4ULL},
    {1, 10, 0x1.5b4d379b9d0adp+7, 0x1.443dbce484639p-35, 0x632c096bb070cb59ULL},
    {1, 10, 0x1.ebd02606f0043p+7, 0x1.39fe5ad4f1b04p+11, 0x1254728008fd6942ULL},
    {1, 10, 0x1.05bb9901188d2p+8, 0x1.039e5d0036539p+14, 0x4afb11d15ef0b92bULL},
    {1, 10, 0x1.0265eec67ba03p+8, 0x1.4e2b3b6829208p+18, 0x4ad27c8d8548666bULL},
    {1, 10, 0x1.08430fe7e3182p+8, 0x1.8190fcdb58834p+26, 0x8af91f3471eb1683ULL},
    {1, 10, 0x1.08e008fb1ef91p+8, 0x1.c394d9b901ea6p+43, 0x46cd32f1d7022877ULL},
    {1, 10, 0x1.d7b12d19fd2e1p+7, 0x1.2e0e790025099p+10, 0x086dd8edef156f01ULL},
    {1, 10, 0x1.eeabc07b62979p+7, 0x1.a04e1aad87e29p+14, 0xecf32c3910545e1eULL},
    {1, 9, 0x1.3ac6f2fa1a955p+13, 0x1.51e692858b22p+6, 0xa1e88f31b3953c3dULL},
    {1, 9, 0x1.3aa83443bb46fp+13, 0x1.99e319607c599p+3, 0x063f772979ec8f8aULL},
    {1, 9, 0x1.3a93ada95839bp+13, 0x1.35991eb5893ddp-2, 0x88017d5d0b37519cULL},
    {1, 9, 0x1.39aa867ad09d7p+13, 0x1.9156e9f784726p-13, 0xc8729c70a9a7389cULL},
    {1, 9, 0x1.397a8f4cff288p+13, 0x1.443dbce484638p-35, 0x079acab8a27b2922ULL},
    {1, 9, 0x1.3aac79a109011p+13, 0x1.246f1100accb2p+13, 0xc4eec8f68c4fb0f8ULL},
    {1, 9, 0x1.3aa8994a93f49p+13, 0x1.dbfc25f4d8f44p+15, 0xea41c32d04f15f37ULL},
    {1, 9, 0x1.3ba3aa5ac945cp+13, 0x1.16fe6d32afb3fp+21, 0xdd29ba612c32dc9dULL},
    {1, 9, 0x1.3c08cfd919e98p+13, 0x1.080929bd40de1p+32, 0x4906028f567730c9ULL},
    {1, 9, 0x1.3c1a92812e531p+13, 0x1.a3f52b236ca91p+56, 0xf4268c4606dadcd9ULL},
    {1, 9, 0x1.3a14975d7fd1fp+13, 0x1.b654c1449cad6p+10, 0x6efe7487f9cd7387ULL},
    {1, 9, 0x1.3a349d1e9bf2bp+13, 0x1.bc735df3ae327p+15, 0xdb22d210d0ea83deULL},
    {1, 9, 0x1.3adb5eb3a1234p+13, 0x1.51fc48ffc4408p+6, 0xf106c2512a99f2f4ULL},
    {1, 9, 0x1.3aa8388485c55p+13, 0x1.99e3090901825p+3, 0x05ddd1bdf6066d40ULL},
    {1, 9, 0x1.3a93ada95839bp+13, 0x1.35991eb5893ddp-2, 0x88017d5d0b37519cULL},
    {1, 9, 0x1.39aa867ad09d7p+13, 0x1.9156e9f784726p-13, 0xc8729c70a9a7389cULL},
    {1, 9, 0x1.397a8f4cff288p+13, 0x1.443dbce484638p-35, 0x079acab8a27b2922ULL},
    {1, 9, 0x1.3abf8d6bf208cp+13, 0x1.273b30cd898c8p+13, 0x2defb38d6e3bfb2eULL},
    {1, 9, 0x1.3a2d2030e7f42p+13, 0x1.002a910f23f9ap+16, 0x81aadf3c7c71883aULL},
    {1, 9, 0x1.3ba3aa5ac945cp+13, 0x1.16fe6d32afb3fp+21, 0xdd29ba612c32dc9dULL},
    {1, 9, 0x1.3c08cfde8f6ccp+13, 0x1.08092a0762f9bp+32, 0xd913b7f90066948cULL},
    {1, 9, 0x1.3c1a92812e531p+13, 0x1.a3f52b236ca91p+56, 0xf4268c4606dadcd9ULL},
    {1, 9, 0x1.3a14975d7fd1fp+13, 0x1.b654c1449cad6p+10, 0x6efe7487f9cd7387ULL},
    {1, 9, 0x1.3a348f79adf42p+13, 0x1.bc73717a5f6c4p+15, 0x9c0d1a083cc80831ULL},
    {1, 15, 0x1.2aad8f09208d4p+7, 0x1.33b2734791fa7p+14, 0xe9985dd328af0036ULL},
    {1, 18, 0x1.14a8990c44847p+8, 0x1.0c9d0bb20680ep+14, 0x4ba9069ecd15d203ULL},
    {1, 17, 0x1.3c4c36cf9348ep+13, 0x1.4036f724c07edp+14, 0x77980183f80af7bbULL},
    {1, 15, 0x1.2ccad65e72dcbp+7, 0x1.1c1c9b64e5e9dp+11, 0xdfd003b1f1010fdcULL},
    {1, 15, 0x1.1aad39aa89035p+7, 0x1.4497b3dfcba8ep+8, 0xadcda786c62c6605ULL},
    {1, 15, 0x1.ffb264ad96443p+6, 0x1.653f4b3f6eb5cp+2, 0x2b336b85de795b9aULL},
    {1, 15, 0x1.e7509919a9b12p+5, 0x1.39fa30021be3bp-9, 0x2f8b83a11eb516b8ULL},
    {1, 15, 0x1.7e98df2d1123bp+5, 0x1.439bd48e828cap-29, 0xa383c420c358aea1ULL},
    {1, 15, 0x1.5a1781866dfd1p+7, 0x1.4df4dacf47182p+16, 0xd1ecdef8bca39904ULL},
    {1, 15, 0x1.782a6103b884p+7, 0x1.ebd3632608d4dp+18, 0x547b0531d95df296ULL},
    {1, 15, 0x1.c8b0405eb3aa3p+7, 0x1.389d5d46e908ep+24, 0x2c1c40c7d67dfa1fULL},
    {1, 15, 0x1.c7e5226a5a342p+7, 0x1.59e4f525b2e87p+35, 0x779ca5804107fac4ULL},
    {1, 15, 0x1.49672dcdf43aep+8, 0x1.8053ba963a7cp+58, 0xf9617f8c171f4771ULL},
    {1, 15, 0x1.757210aaf32a6p+7, 0x1.bd3abbddd340bp+14, 0xc79845d5fb4a5b76ULL},
    {1, 15, 0x1.3f22b28b91f99p+7, 0x1.10d24a004616p+19, 0x7aa01ae5c506411eULL},
    {1, 15, 0x1.2cca6b5b9241fp+7, 0x1.37bfbd91ab9eep+11, 0x3030d233f93bd935ULL},
    {1, 15, 0x1.17d7e2a21debfp+7, 0x1.5d05295aa4c19p+8, 0xc3555f0f8f2e054fULL},
    {1, 15, 0x1.ebbc1788e12d3p+6, 0x1.9dcf29ec60369p+2, 0x393a25247985c664ULL},
    {1, 15, 0x1.002224b000861p+6, 0x1.b1a52d026b07ep-9, 0xd08a095f66e97812ULL},
    {1, 15, 0x1.4ccc90e58ff96p+5, 0x1.f0cf20836dddep-29, 0x0a6d2e0e34666136ULL},
    {1, 15, 0x1.637797f5d8819p+7, 0x1.4f5973d6a6d66p+16, 0x8faad36e93eb17cdULL},
    {1, 15, 0x1.7821dfef80808p+7, 0x1.ebe057e79f1cp+18, 0x88a1972be6c7fef8ULL},
    {1, 15, 0x1.c1aa70d8e7d7p+7, 0x1.563f1206b5ac2p+24, 0xdb09a5ef668868b0ULL},
    {1, 15, 0x1.c7e5226a5a342p+7, 0x1.59e4f525b2e87p+35, 0x779ca5804107fac4ULL},
    {1, 15, 0x1.69f832af43cfep+8, 0x1.334050b8a2b54p+59, 0x164e87d8b81b6e23ULL},
    {1, 15, 0x1.7048c7dba54bep+7, 0x1.cac7cf16c010fp+14, 0x3d88348a5c7527bdULL},
    {1, 15, 0x1.3f22b28b91f99p+7, 0x1.10d24a004616p+19, 0x7aa01ae5c506411eULL},
    {1, 18, 0x1.27c7fe1d3d7fbp+8, 0x1.e8730b9786dafp+10, 0x6ba3fd02e1e66febULL},
    {1, 18, 0x1.15311e252d867p+8, 0x1.1a3afb35f4ba2p+8, 0x703e230cc449ada0ULL},
    {1, 18, 0x1.b1d519c35665bp+7, 0x1.46a18c2f9acacp+2, 0x477502699ff2fc77ULL},
    {1, 18, 0x1.af7e5bbdeae75p+6, 0x1.2d663e6985308p-9, 0x686c74219aaf9e01ULL},
    {1, 18, 0x1.51998745707cbp+6, 0x1.3cab9bb3afa4bp-29, 0x9365e46c7f223d8eULL},
    {1, 18, 0x1.2aa4a0a204f77p+8, 0x1.0a55b84ac1cddp+16, 0xb8f0135d54ca2fcaULL},
    {1, 18, 0x1.233c32ae8e6f2p+8, 0x1.74583ecef022bp+18, 0xd9ea6f86fc47c865ULL},
    {1, 18, 0x1.5d78c3389fbffp+8, 0x1.56bbc5cff1aabp+23, 0x8bf78df30db1ea93ULL},
    {1, 18, 0x1.7498316fabcb6p+8, 0x1.31c458d7d06dep+34, 0x2f3692c8d21a499eULL},
    {1, 18, 0x1.f0cf1d6ba6681p+8, 0x1.dfd07fd2302abp+56, 0xfdc424c190c10e83ULL},
    {1, 18, 0x1.37403b5ea73d5p+8, 0x1.934e3c3358f03p+14, 0x383e40be4237fccaULL},
    {1, 18, 0x1.09e7884dadc01p+8, 0x1.ce91e9cb769eap+18, 0x4284e9846e61c481ULL},
    {1, 18, 0x1.0c341d8a61b65p+8, 0x1.0c9bac226aee3p+11, 0x72e89ceea5f6acfbULL},
    {1, 18, 0x1.077d3d508ad8p+8, 0x1.311a5b72f2b8p+8, 0x5d3ec96bd001dcd8ULL},
    {1, 18, 0x1.8f53ecb65b6b3p+7, 0x1.7abe676484bf3p+2, 0xef765b16c680e675ULL},
    {1, 18, 0x1.7d28866f4be2p+6, 0x1.7f86a59ce2c27p-9, 0x7ee48ffe6e36d5c9ULL},
    {1, 18, 0x1.2c3ca4f25e1bfp+6, 0x1.e9dd327f642aap-29, 0xeac139435f66f67aULL},
    {1, 18, 0x1.2b03ff8708819p+8, 0x1.0c5bdf52ae1c7p+16, 0x681f077895ec034cULL},
    {1, 18, 0x1.23071db364558p+8, 0x1.742207d4b3067p+18, 0x43e61027b53c818aULL},
    {1, 18, 0x1.47a51a0860905p+8, 0x1.950a9ef02fdf7p+23, 0x4649d77c099e9856ULL},
    {1, 18, 0x1.7498316fabcb6p+8, 0x1.31c458d7d06dep+34, 0x2f3692c8d21a499eULL},
    {1, 18, 0x1.ec73df8e5214ap+8, 0x1.7870152c52c27p+57, 0xe259ede096e1f4c0ULL},
    {1, 18, 0x1.44368913f1fb1p+8, 0x1.713e28bec545p+14, 0xcc9ef14bcf0e4aecULL},
    {1, 18, 0x1.09e7884dadc01p+8, 0x1.ce91e9cb769eap+18, 0x4284e9846e61c481ULL},
    {1, 17, 0x1.3c4506fd18903p+13, 0x1.1e46ccf3b2634p+11, 0x60499d172be0e824ULL},
    {1, 17, 0x1.3c1544cca30c6p+13, 0x1.44c8ad6b70128p+8, 0xd9bc7347078d6553ULL},
    {1, 17, 0x1.3bd064ce1d673p+13, 0x1.6534426ce17a2p+2, 0x188802c8bd9c9c4bULL},
    {1, 17, 0x1.39da024e041fep+13, 0x1.3e462ee61531cp-9, 0x5474f6bb40da6d38ULL},
    {1, 17, 0x1.39b01ee449928p+13, 0x1.1b60f0a2e8b27p-30, 0x0918415c220cb6b4ULL},
    {1, 17, 0x1.3cd5a6e9f9d15p+13, 0x1.90e70620c8d9p+16, 0xcb59b13d23a0e559ULL},
    {1, 17, 0x1.3d1c188291f68p+13, 0x1.45da8a27935eep+19, 0xbacefa5532dae21cULL},
    {1, 17, 0x1.3e7c4f5119b6p+13, 0x1.aea012cdb3e66p+24, 0x0a65f3db642f408fULL},
    {1, 17, 0x1.3ee9b80caae5fp+13, 0x1.b149f68538b25p+35, 0x3ac7ded1dc7b0ccdULL},
    {1, 17, 0x1.40c10fec374f3p+13, 0x1.3af63e079e02ap+61, 0x3431e7bb02b5e47eULL},
    {1, 17, 0x1.3d5e3b2ab43cp+13, 0x1.ede43facc5d61p+14, 0xc79d449164f6360cULL},
    {1, 17, 0x1.3b280f923d76cp+13, 0x1.4e07bdc23577p+19, 0xc3c6e596eb0420d4ULL},
    {1, 17, 0x1.3c3181808d5c5p+13, 0x1.280ff197c852ep+11, 0x585e4f61c590fc1fULL},
    {1, 17, 0x1.3c16b83fb3d8dp+13, 0x1.5d32069963cdep+8, 0x763ac85f31feac44ULL},
    {1, 17, 0x1.3ba504543b08p+13, 0x1.9dcde81cd22aap+2, 0xe6af7fe2ffa7c5e8ULL},
    {1, 17, 0x1.3a06a68e8dea9p+13, 0x1.cef114b6e9087p-9, 0x6eccac78a23653afULL},
    {1, 17, 0x1.397c8048f447p+13, 0x1.f0cdafdeef101p-29, 0x0b1d47c5ed596649ULL},
    {1, 17, 0x1.3d16d39c07dfbp+13, 0x1.998359b00a551p+16, 0x283da4c45187f968ULL},
    {1, 17, 0x1.3d72b0eb61091p+13, 0x1.5e20a8a5cfc0bp+19, 0x6d4bdabc2dd453f2ULL},
    {1, 17, 0x1.3e4b1599fb275p+13, 0x1.e3bef69185439p+24, 0xdd490cece88cae48ULL},
    {1, 17, 0x1.3ec5bfc054913p+13, 0x1.fbd9c55a44ea2p+35, 0xb7472a603187b25fULL},
    {1, 17, 0x1.400ead0cdee9p+13, 0x1.09fa555471cdcp+63, 0x44611b683e9d8921ULL},
    {1, 17, 0x1.3dca8defc7dfcp+13, 0x1.fa3eb732ee7b3p+14, 0x67d045e69b88f90cULL},
    {1, 17, 0x1.3bb5d80747fb2p+13, 0x1.4eb941231538p+19, 0xeb745ec5963182bdULL},
    {1, 25, 0x1.6c8f310310d24p+7, 0x1.63d6f93a13f8ep+15, 0x86bffdba1950f6b8ULL},
    {1, 28, 0x1.3db4019aababap+8, 0x1.3bee0dc80df6p+15, 0x1ac6c602b607ca6fULL},
    {1, 27, 0x1.3d60c4b11c45dp+13, 0x1.75322bf951e77p+15, 0xa089da70c7886a31ULL},
    {1, 25, 0x1.6be75ca3c95fap+7, 0x1.96da7f05c4d85p+12, 0x2d20113b13409650ULL},
    {1, 25, 0x1.3ddf180ccce44p+7, 0x1.d2c4919a36ae5p+9, 0x3c94d42f129787b2ULL},
    {1, 25, 0x1.02d01cea1bdd4p+7, 0x1.3ffd15751836ep+4, 0x599349a01ed8667bULL},
    {1, 25, 0x1.7279d7ddfde2bp+6, 0x1.371d470598957p-6, 0x14c548b729ea43f0ULL},
    {1, 25, 0x1.04bbf83eaad3fp+6, 0x1.0b996b49379dbp-15, 0x889e98eb48935d9aULL},
    {1, 25, 0x1.c1510fd5cdb6ep+7, 0x1.fb1e37dbb54f6p+17, 0x37a239b3dd66258cULL},
    {1, 25, 0x1.1736d43a3c555p+8, 0x1.8860eee84b87ep+20, 0x85309939a7094df8ULL},
    {1, 25, 0x1.4a40daff1b929p+8, 0x1.f2223a6264ef9p+25, 0x0a7da1658052f282ULL},
    {1, 25, 0x1.7cfc9672d7eb5p+8, 0x1.3cf525343f4b3p+37, 0xa9edc0f084567480ULL},
    {1, 25, 0x1.027c336b7e89ep+9, 0x1.46536f19d9ab7p+61, 0x0ea30ee4452eeabdULL},
    {1, 25, 0x1.9ea9c6ba0dd12p+7, 0x1.232bfc22ed2fdp+16, 0x02728c66295e4820ULL},
    {1, 25, 0x1.7f44f10315c96p+7, 0x1.c7a83abedfb16p+20, 0x35928318d0ad2828ULL},
    {1, 25, 0x1.743e1b534b86ep+7, 0x1.a66ee3d1732d7p+12, 0x5818fabd765062d7ULL},
    {1, 25, 0x1.4d82cf221c081p+7, 0x1.fe5b8b68767c1p+9, 0xe51dd0146dfdcd5eULL},
    {1, 25, 0x1.0d4f4691ea34ep+7, 0x1.76dcedaa726cap+4, 0xa7141d41b5b4da70ULL},
    {1, 25, 0x1.7279d7ddfde2bp+6, 0x1.371d470598957p-6, 0x14c548b729ea43f0ULL},
    {1, 25, 0x1.c4d9ac3b10b22p+5, 0x1.0cc6dc51137a9p-15, 0x73bced4f8611184dULL},
    {1, 25, 0x1.c1510fd5cdb6ep+7, 0x1.fb1e37dbb54f6p+17, 0x37a239b3dd66258cULL},
    {1, 25, 0x1.16faa1c5252aap+8, 0x1.8d09008af3acfp+20, 0x9857ef44665bab2eULL},
    {1, 25, 0x1.3faae354599d6p+8, 0x1.05e78bedbceacp+26, 0xf70e1725bfec647cULL},
    {1, 25, 0x1.88a6ff61a1e62p+8, 0x1.511ddbdf49211p+37, 0x4438e231f2b46fb5ULL},
    {1, 25, 0x1.027c336b7e89ep+9, 0x1.46536f19d9ab7p+61, 0x0ea30ee4452eeabdULL},
    {1, 25, 0x1.a680188d3ed65p+7, 0x1.244db63632f42p+16, 0x3b9f96319a69f483ULL},
    {1, 25, 0x1.9828178a72234p+7, 0x1.f6134dd4e07fdp+20, 0x77b7eeef4da1942cULL},
    {1, 28, 0x1.1ee1842dd19dp+8, 0x1.7599cb3320a6bp+12, 0x9cc168d710cb80bbULL},
    {1, 28, 0x1.f50cb2ba09f23p+7, 0x1.ac34cc1371cb5p+9, 0x292d1f2cdfe3827fULL},
    {1, 28, 0x1.77946062dd1e2p+7, 0x1.2d6c4d12d30b7p+4, 0x2bab4a1094652f31ULL},
    {1, 28, 0x1.0efc6fbda8061p+7, 0x1.279c534b8f762p-6, 0x78f78d1d6870a4eeULL},
    {1, 28, 0x1.a5b5c7160491fp+6, 0x1.0b7627b3b8cf9p-15, 0x77c26f7cd1629529ULL},
    {1, 28, 0x1.56a94e33ebbb6p+8, 0x1.afd86272bcf9p+17, 0x2aa437f3faf20121ULL},
    {1, 28, 0x1.796517c6d1db6p+8, 0x1.4b603a2890f89p+20, 0x7d96903f52e709beULL},
    {1, 28, 0x1.aa3164a49a393p+8, 0x1.900b90d3d43ap+25, 0xbd536c5fa8364708ULL},
    {1, 28, 0x1.df814092cb5b4p+8, 0x1.dbfb332162203p+36, 0xdb36d9c1789032f7ULL},
    {1, 28, 0x1.2e31d9e5aacc6p+9, 0x1.8ce3c029414bdp+60, 0xe1118c2d66c41791ULL},
    {1, 28, 0x1.48c2b35316f66p+8, 0x1.07402bd143842p+16, 0xf64b3ee4ce5ad66fULL},
    {1, 28, 0x1.65614332db09cp+8, 0x1.8c32563700cd1p+20, 0xb3f5cd6bd592f2c0ULL},
    {1, 28, 0x1.22d702fb3af97p+8, 0x1.82fa569bf28f8p+12, 0x5a0cbbb6183aa288ULL},
    {1, 28, 0x1.01be50045b964p+8, 0x1.d6e6ddd430e86p+9, 0xd6258ebace507f38ULL},
    {1, 28, 0x1.8a4eb6de62851p+7, 0x1.609e149b7b32ap+4, 0x13d01fadad3c827eULL},
    {1, 28, 0x1.0efc6fbda8061p+7, 0x1.279c534b8f762p-6, 0x78f78d1d6870a4eeULL},
    {1, 28, 0x1.4b43e8a2ca3a7p+6, 0x1.0bddeaa071cc8p-15, 0xf36bfb3cf919529eULL},
    {1, 28, 0x1.56a94e33ebbb6p+8, 0x1.afd86272bcf9p+17, 0x2aa437f3faf20121ULL},
    {1, 28, 0x1.8f564c2710af5p+8, 0x1.42c9bdaf27a2cp+20, 0x68f6f4d058b62967ULL},
    {1, 28, 0x1.bfebbea8ffecp+8, 0x1.9f68f8934da88p+25, 0xc29069a1cd313f9aULL},
    {1, 28, 0x1.0a1b19b2dd635p+9, 0x1.fbd6d9d0a7a8p+36, 0xbd42e66b4d12b425ULL},
    {1, 28, 0x1.2e31d9e5aacc6p+9, 0x1.8ce3c029414bdp+60, 0xe1118c2d66c41791ULL},
    {1, 28, 0x1.41b7cf0238824p+8, 0x1.078f9e279e8eap+16, 0xeadab31d2a964bacULL},
    {1, 28, 0x1.468a12ab90763p+8, 0x1.b6c9d65564519p+20, 0xf49d589a9e329692ULL},
    {1, 27, 0x1.3d1da3986d066p+13, 0x1.9888f3eaee8fdp+12, 0x961c3c3c6c9e9e0bULL},
    {1, 27, 0x1.3caefe60a46c9p+13, 0x1.d35e5f9414aa7p+9, 0x19d305a6080994a4ULL},
    {1, 27, 0x1.3c0299cc1385cp+13, 0x1.3ff4fad48825ep+4, 0xf1e714cf39c618a4ULL},
    {1, 27, 0x1.3af46f502f835p+13, 0x1.35e184172ee44p-6, 0xbda7585b091bf515ULL},
    {1, 27, 0x1.3a580b4f826fcp+13, 0x1.0b99621d26498p-15, 0x97cebd48b7627f1eULL},
    {1, 27, 0x1.3e5a57e0b841ep+13, 0x1.12d3de57d4c2bp+18, 0x7d12737369124532ULL},
    {1, 27, 0x1.3f4961a441da9p+13, 0x1.d3c9d87434df3p+20, 0x76965f78bbf107c1ULL},
    {1, 27, 0x1.42641069e7c36p+13, 0x1.30b47b8b29f86p+26, 0x12b3cc95e2e00a17ULL},
    {1, 27, 0x1.4476ad38ce82ep+13, 0x1.a23a9c6d0d4e1p+37, 0x27818619f7223889ULL},
    {1, 27, 0x1.445ac27d24eaep+13, 0x1.858577961e139p+62, 0x543f53f9440d54c3ULL},
    {1, 27, 0x1.3dc85ab80899ap+13, 0x1.3212f86e2600fp+16, 0x4fc34064c2c72c86ULL},
    {1, 27, 0x1.3e271bdad95afp+13, 0x1.ef8203f073321p+20, 0x3741ee7523c6da25ULL},
    {1, 27, 0x1.3d871c7785fcap+13, 0x1.a210eb91bbe72p+12, 0x1dec3721e35dba45ULL},
    {1, 27, 0x1.3cd23455a6828p+13, 0x1.e51019b043d3bp+9, 0x76042facab9bf53aULL},
    {1, 27, 0x1.3c42125017acep+13, 0x1.76dcce9933033p+4, 0xb519ee4e214fb3feULL},
    {1, 27, 0x1.3af46f502f835p+13, 0x1.35e184172ee44p-6, 0xbda7585b091bf515ULL},
    {1, 27, 0x1.3a0c13bd64b3dp+13, 0x1.0ca3ed75dc802p-15, 0xfffbb0744b3323dbULL},
    {1, 27, 0x1.3ea0e7d2fdcbep+13, 0x1.1abffb3ee9522p+18, 0x3d42065187ab039bULL},
    {1, 27, 0x1.3f4961a441da9p+13, 0x1.d3c9d87434df3p+20, 0x76965f78bbf107c1ULL},
    {1, 27, 0x1.42641069e7c36p+13, 0x1.30b47b8b29f86p+26, 0x12b3cc95e2e00a17ULL},
    {1, 27, 0x1.433c9f7fa9d97p+13, 0x1.b5ef3eb745626p+37, 0x2fb6a22f3d12365cULL},
    {1, 27, 0x1.4694d49188467p+13, 0x1.123552f37e00ep+65, 0x97157a3862806edaULL},
    {1, 27, 0x1.3e40aba7adbabp+13, 0x1.37150e5104593p+16, 0x7940fc483f4670caULL},
    {1, 27, 0x1.3e51cb09c5354p+13, 0x1.039fe217292adp+21, 0x3343d5b9a78c4332ULL},
};

// Walks through matrices and runs in the order of the table and compares each result with its row.
// The checks do not stop at the first difference, so one pass shows every row that changed.
TEST(WeightedRunsGolden, EveryRunKeepsItsRecordedBits) {
  // Built once and shared by all runs, which take the matrix by const reference, so each run of a
  // matrix starts from the same values.
  const std::vector<Matrix> matrices = Matrices();
  const std::vector<WeightedRun> runs = Runs();
  const std::size_t recorded = sizeof kRecorded / sizeof kRecorded[0];
  // 5 matrices with 75 runs each need 375 rows. The loop below goes over the runs and not over the
  // table, so surplus rows would be noticed only here.
  EXPECT_EQ(recorded, matrices.size() * runs.size());
  // Runs on across the matrices and is not reset between them: the first run of the second matrix
  // is row 75.
  std::size_t k = 0;
  for (const Matrix& m : matrices) {
    for (const WeightedRun& r : runs) {
      // Adds the settings of the run to each failure reported until the end of this pass of the
      // loop.
      SCOPED_TRACE(Describe(m, r));
      const Outcome o = RunOne(m.D, r);
      char row[200];
      // Writes the result in the form of a table row, ready to be put into kRecorded. %a prints a
      // double in hexadecimal and so without rounding, and the digest is padded to 16 digits. The
      // cast matches the argument to %llx, as std::uint64_t may be unsigned long on some
      // platforms.
      std::snprintf(row, sizeof row, "    {%d, %d, %a, %a, 0x%016llxULL},", o.status, o.edges, o.total, o.leastSquares,
                    static_cast<unsigned long long>(o.digest));
      // Keeps the index inside the table when there are more runs than rows. Each run beyond its
      // end is a failure that prints its row, and the loop goes on, so one pass gives the rows for
      // all added runs.
      if (k >= recorded) {
        ADD_FAILURE() << "no recorded result; today's:\n" << row;
      } else {
        const Outcome& want = kRecorded[k];
        // The row is attached to each of the five checks, so the complete new result can be read
        // whichever of them fails.
        EXPECT_EQ(o.status, want.status) << row;
        EXPECT_EQ(o.edges, want.edges) << row;
        // Compares the bytes because == is both too loose and too strict for this: it takes 0.0
        // and -0.0 as equal, and it would reject a NaN that has exactly the recorded bits.
        EXPECT_EQ(std::memcmp(&o.total, &want.total, sizeof o.total), 0) << row;
        EXPECT_EQ(std::memcmp(&o.leastSquares, &want.leastSquares, sizeof o.leastSquares), 0) << row;
        // If this is the only check that fails, the change lies in what the digest alone covers:
        // the edges, their lengths, the tree metric, the two deviations, the arrays per step or
        // the messages.
        EXPECT_EQ(o.digest, want.digest) << row;
      }
      // Stands outside both branches so that the index moves on after each run, whatever its
      // outcome, and the following runs still meet their own rows.
      ++k;
    }
  }
}

}  // namespace
}  // namespace kauri
