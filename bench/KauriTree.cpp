// kauri_tree METHOD FILE [--norefit] [--threads N]: builds the tree of a distance matrix with the
// engine and prints it in Newick form; the compute time and the peak memory go to stderr as
// "seconds=S peak_kb=K". A standard output that is FILE is refused (exit 2) before it is read.
// Used by the peer comparison script.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ProgramMain.h"
#include "bench/DistanceFile.h"
#include "bench/NewickWriter.h"
#include "bench/SilentUi.h"
#include "bench/TreeRun.h"

namespace {

constexpr const char* kUsage =
    "usage: kauri_tree METHOD FILE [--norefit] [--threads N]\n"
    "  METHOD   nj, bionj, unj or addtree\n"
    "  FILE     distance matrix: the number of objects, then per object a name and its distances\n"
    "  --norefit  the method's own edge lengths, without the least-squares refit\n"
    "  --threads  worker threads of the engine (0, the default, uses every processor)\n";

// Returns 0 after a printed tree or the help text, 2 when the arguments or the input are refused,
// and 1 when the engine's result can't be used. The method name is checked before the file is
// opened, so a misspelt one costs no reading of a large matrix.
int Run(int argc, char** argv) {
  std::string methodName, path;
  bool refit = true;
  int threads = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--norefit") {
      refit = false;
    } else if (arg == "--threads" && a + 1 < argc) {
      long value = 0;
      // The increment takes the value out of the loop, so it is not read as METHOD or FILE next.
      // The message can then print argv[a], which is already the value and no longer the option.
      if (!kauri::bench::WholeNumber(argv[++a], 0, 4096, value)) {
        std::fprintf(stderr, "kauri_tree: --threads wants a count from 0 to 4096, not \"%s\"\n", argv[a]);
        return 2;
      }
      threads = static_cast<int>(value);
    } else if (arg == "-h" || arg == "--help") {
      kauri::bench::Print(kUsage);
      return 0;
    } else if (methodName.empty()) {
      // What matches no option fills METHOD first and FILE second, wherever the options stand:
      // "--norefit nj m.txt" and "nj m.txt --norefit" give the same run.
      methodName = arg;
    } else if (path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "kauri_tree: unexpected argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  // The path is filled only once the method name is, so this one test catches either missing.
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const int method = kauri::bench::MethodFromName(methodName);
  if (method == 0) {
    std::fprintf(stderr, "kauri_tree: unknown method \"%s\" (nj, bionj, unj or addtree)\n", methodName.c_str());
    return 2;
  }

  if (!kauri::bench::CheckStandardOutput("kauri_tree", {path})) return 2;
  kauri::bench::DistanceFile file;
  if (!kauri::bench::LoadTreeInput("kauri_tree", path, file) || !kauri::bench::CompleteTreeInput("kauri_tree", path, file))
    return 2;
  // Differences up to 1e-9 pass without a word; a larger one only warns, and the run goes on.
  if (file.asymmetry > 1e-9) {
    std::fprintf(stderr, "kauri_tree: warning: the matrix is not symmetric (up to %g); the upper triangle is used\n",
                 file.asymmetry);
  }

  kauri::bench::SilentUi ui;
  kauri::EngineContext context(ui);
  context.threads = threads;
  kauri::CMyFunctions engine(context);
  // The buffers are set up for the same refit choice that picks the engine call below; change both
  // together.
  kauri::bench::TreeBuffers buffers(file.n, refit);
  // A view, not a copy: what a method writes here changes file.packed. Later steps take only the
  // names from the file.
  const std::span<double> matrix(file.packed.data(), file.packed.size());

  // Only the tree building is timed, without reading the matrix or writing the Newick text.
  const auto start = std::chrono::steady_clock::now();
  // Without the refit the method works in the matrix read from the file.
  const int status = refit ? kauri::bench::RunWholeMethod(engine, matrix, file.n, method, buffers)
                           : kauri::bench::RunMethodWithoutRefit(engine, matrix, file.n, method, buffers);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 1) {
    std::fprintf(stderr, "kauri_tree: the engine could not build the tree\n");
    return 1;
  }

  std::string error;
  // An empty text means failure, with the reason in error. Since the whole text is made before
  // printing, a failed run puts no partial tree on standard output.
  const std::string newick =
      kauri::bench::WriteNewick(buffers.edges.vertices, buffers.edges.lengths, buffers.edges.count, file.names, error);
  if (newick.empty()) {
    std::fprintf(stderr, "kauri_tree: the engine returned an edge list that is not a tree: %s\n", error.c_str());
    return 1;
  }
  kauri::bench::Print(newick);
  kauri::bench::Print("\n");
  kauri::bench::ReportFigures(seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("kauri_tree", Run, argc, argv); }
