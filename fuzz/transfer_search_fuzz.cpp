// Feeds the complete-transfer methods replicate gene trees: the bytes after the first are Newick
// strings one after another, read as the validation reads them; each tree of 4 to 12 leaves becomes
// the gene data of a search against a caterpillar species tree on the same names, with the
// criterion, scenario, root options, sub-tree constraint and root edges taken from the first byte;
// with its bootstrap bit the transfers are then validated on all the strings as replicate trees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineContext.h"
#include "hgt/HgtCompleteTransfer.h"
#include "hgt/HgtContext.h"
#include "hgt/RootedTrees.h"
#include "hgt/TransferNewick.h"
#include "hgt/TransferTrees.h"
#include "platform/RecordingUi.h"

namespace {

class ByteRoots : public kauri::RootChoice {
 public:
  explicit ByteRoots(std::uint8_t byte) : byte_(byte) {}
  int ChooseRootEdge(const kauri::RootChoiceTree& tree) override {
    return 1 + (byte_ >> (tree.speciesTree ? 0 : 4)) % (2 * tree.n - 3);
  }

 private:
  std::uint8_t byte_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> texts;
  for (std::string text; texts.size() < 4 && kauri::CopyNextNewick(input, text) == 0;) texts.push_back(text);
  for (const std::string& text : texts) {
    kauri::TransferNewickTree tree;
    std::string reason;
    if (kauri::ReadNewickText(text, tree, reason) != 0) continue;
    const int N = tree.n;
    if (N < 4 || N > 12) continue;
    // The gene data: the tree's path lengths; the species: a caterpillar with unit lengths.
    const kauri::SquareDistances paths = kauri::PathLengths(tree.vertices, tree.lengths, 2 * N - 3, 2 * N - 2);
    kauri::SquareDistances S(N + 1), G(N + 1), T(N + 1), W(N + 1);
    for (int i = 1; i <= N; ++i) {
      for (int j = 1; j <= N; ++j) {
        G[i][j] = paths[i][j];
        S[i][j] = i == j ? 0.0 : 2.0 + (i > j ? i - j : j - i);
      }
      S[i][N + 1] = S[N + 1][i] = G[i][N + 1] = G[N + 1][i] = 10000.0;
    }
    for (int i = 1; i <= N + 1; ++i)
      for (int j = 1; j <= N + 1; ++j) W[i][j] = i == j ? 0.0 : 1.0;
    std::vector<std::string> names = tree.names;
    std::string missing;
    std::vector<std::string> geneNames = names;
    if (!kauri::MatchGeneNames(G, geneNames, names, N, missing)) continue;
    kauri::RecordingUi ui;
    kauri::EngineContext engine(ui);
    engine.threads = 1;
    kauri::HgtContext context(engine);
    if (kauri::NeighborJoining(context, S, T, N + 1) != 1) continue;
    kauri::HgtOptionRecord o;
    o.criterionRf = options & 1;
    o.multipleScenario = options & 2;
    o.noSpeciesRoot = !(options & 4);
    o.geneRoot = options & 8;
    o.noGeneRoot = !o.geneRoot;
    o.subtreeConstraint = options & 16;
    o.bootstrap = options & 32;
    ByteRoots roots(options);
    kauri::CompleteTransferMainRun main;
    main.speciesNames = &names;
    main.geneNames = &geneNames;
    main.rootChoice = &roots;
    kauri::CHgtCompleteTransfer search(context);
    search.transferCount = 3;
    std::vector<std::int32_t> sv, gv;
    std::vector<double> sl, gl;
    std::vector<kauri::TransferRecord> records(4);
    context.leafCount = N + 1;
    if (search.SearchTransfers(G, T, sv, sl, gv, gl, W, records, o, &main) != 0) continue;
    // A replicate run on the same tree, with the roots the main run saved.
    context.leafCount = N + 1;
    (void)search.SearchTransfers(G, T, sv, sl, gv, gl, W, records, o, nullptr);
    if (!o.bootstrap) continue;
    // The main run again, then its validation on every string.
    context.leafCount = N + 1;
    if (search.SearchTransfers(G, T, sv, sl, gv, gl, W, records, o, &main) != 0) continue;
    o.replicateCount = static_cast<int>(texts.size());
    const std::string file = kauri::ReplicateFileText(texts);
    kauri::TransferValidation validation;
    (void)search.ValidateTransfers(o, G, S, geneNames, names, kauri::ReplicatesOfText(file, o.replicateCount), 1,
                                   validation);
  }
  return 0;
}
