// Times ComputeModelDistances on simulated alignments and compares its matrices with those of a
// peer program.
//
//   bench_sequence_models generate DIR
//       writes dna_50.phy (2000 sites), dna_200.phy, dna_1000.phy (10000 sites), prot_200.phy
//       (2000 sites) and FASTA copies
//   bench_sequence_models time DIR [--threads N] [--repeat R]
//       times every model on its data as read from DIR, whatever its sizes (best of R runs,
//       default 3), writes the upper triangles to DIR/kauri_MODEL_DATA.txt and, when
//       DIR/peer_MODEL_DATA.txt exists, prints the largest difference from it.
// One line per run: "model=M data=D n=N sites=L threads=T seconds=S [max_diff=X]", N and L the
// counts of the file, each line flushed as it is written and the first write that fails the end
// of the run, with the system's reason (exit 2). A file that cannot be read or holds no data set
// of its kind is refused, "bench_sequence_models: PATH: cause", exit 2; every file read (the data
// sets, the peer files) is read before any model runs, and a standard output or a result file that
// is one of them (by another path or a link too) is refused before that.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ProgramMain.h"
#include "bench/SilentUi.h"
#include "engine/WorkerPool.h"
#include "platform/FileRead.h"
#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"

namespace {

using namespace kauri;

constexpr const char* kProgram = "bench_sequence_models";

struct DataSet {
  std::string name;
  int n;
  int sites;
  bool protein;
};

// dna_50 is small enough that starting threads could cost more than the work itself. It comes
// last, so that the others keep the seeds they always had.
const std::vector<DataSet> kDataSets = {{"dna_200", 200, 10000, false},
                                        {"dna_1000", 1000, 10000, false},
                                        {"prot_200", 200, 2000, true},
                                        {"dna_50", 50, 2000, false}};

// Uniform double in [0, 1) from the top 53 bits, the same on every platform.
double Uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

// Each sequence is the ancestor changed at a share of its sites (from 2% to 30%), transitions
// twice as likely as each transversion, so that every pair has a distance under every model.
std::vector<std::string> Simulate(const DataSet& d, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::string dna = "ACGT";
  const std::string amino = "ARNDCQEGHILKMFPSTWYV";
  std::string ancestor(static_cast<std::size_t>(d.sites), 'A');
  for (char& c : ancestor) {
    if (d.protein) {
      c = amino[static_cast<std::size_t>(Uniform(rng) * 20)];
    } else {
      const double u = Uniform(rng);  // A 0.3, C 0.2, G 0.2, T 0.3
      c = u < 0.3 ? 'A' : u < 0.5 ? 'C' : u < 0.7 ? 'G' : 'T';
    }
  }
  std::vector<std::string> seqs;
  for (int i = 0; i < d.n; ++i) {
    const double rate = 0.02 + 0.28 * Uniform(rng);
    std::string s = ancestor;
    for (char& c : s) {
      if (Uniform(rng) >= rate) continue;
      if (d.protein) {
        c = amino[static_cast<std::size_t>(Uniform(rng) * 20)];
      } else {
        const std::size_t k = dna.find(c);
        const double u = Uniform(rng);
        if (u < 0.5) c = dna[k ^ 2];                 // transition: A<->G, C<->T
        else if (u < 0.75) c = dna[k ^ 1];           // transversion
        else c = dna[3 - k];                         // the other transversion
      }
    }
    seqs.push_back(std::move(s));
  }
  return seqs;
}

// DIR/NAME.EXTENSION.
std::string DataPath(const std::string& dir, const std::string& name, const char* extension) {
  return (std::filesystem::path(dir) / (name + extension)).string();
}

int Generate(const std::string& dir) {
  std::uint64_t seed = 20240601;
  for (const DataSet& d : kDataSets) {
    const auto seqs = Simulate(d, seed++);
    std::string phy = std::to_string(d.n) + " " + std::to_string(d.sites) + "\n", fasta;
    for (int i = 0; i < d.n; ++i) {
      std::string name = std::to_string(i + 1);
      name.insert(name.begin(), 's');
      phy += name;
      phy.append(name.size() < 11 ? 11 - name.size() : 0, ' ');
      phy += seqs[static_cast<std::size_t>(i)] + "\n";
      fasta += ">" + name + "\n" + seqs[static_cast<std::size_t>(i)] + "\n";
    }
    if (!bench::WriteOutputFile(kProgram, DataPath(dir, d.name, ".phy"), phy) ||
        !bench::WriteOutputFile(kProgram, DataPath(dir, d.name, ".fasta"), fasta))
      return 2;
  }
  return 0;
}

struct Model {
  const char* name;
  int command;
  bool protein;
};

const std::vector<Model> kModels = {{"JC69", kModelJukesCantor, false},
                                    {"K80", kModelKimura2p, false},
                                    {"F84", kModelF84, false},
                                    {"logdet", kModelLogDet, false},
                                    {"kimura_protein", kModelKimuraProtein, true}};

// Why the file of `in` was not read to its end: what its path names or why it could not be
// opened, or the failure of a read; empty when neither happened.
std::string ReadFaultOf(const TextFileStream& in) {
  const ReadFault fault = in.Fault();
  if (!in.is_open()) return fault.Reason();
  return fault.error != 0 ? CannotBeRead(fault.error) : std::string();
}

// The sequences of the file `path` for the data set `d`, as the sequence reader reads them; empty,
// or why the file is refused.
std::string Load(const std::string& path, const DataSet& d, AlignedSequences& data) {
  TextFileStream in(path);
  if (!in.is_open()) return ReadFaultOf(in);
  RecordingUi ui;
  int n = 0, length = 0;
  bool nucleotide = true;
  bool read = ReadSequenceCounts(in, n, length, ui) == 0;
  if (read && !data.Allocate(n, length)) {
    return "not enough memory for " + std::to_string(n) + " sequences of " + std::to_string(length) + " sites";
  }
  if (read) {
    CCalculDistances calc(ui, 1);
    read = calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelUncorrected, true) == 0;
  }
  if (std::string fault = ReadFaultOf(in); !fault.empty()) return fault;
  if (!read) {
    const std::vector<std::string> messages = ui.MessageTexts();
    return messages.empty() ? "the sequences cannot be read" : messages.back();
  }
  if (length == 0) return "the first line gives 0 sites: a distance matrix, not sequences";
  if (nucleotide == d.protein) {
    return nucleotide ? "nucleotide sequences, where the data set " + d.name + " is of proteins"
                      : "protein sequences, where the data set " + d.name + " is of nucleotides";
  }
  return {};
}

// The peer's upper triangle, row by row, in `values`: none when there is no file; false with why
// in `fault` when the file cannot be read.
bool ReadTriangle(const std::string& path, std::vector<double>& values, std::string& fault) {
  values.clear();
  TextFileStream in(path);
  if (!in.is_open() && in.Fault().Missing()) return true;
  double x = 0;
  while (in >> x) values.push_back(x);
  fault = ReadFaultOf(in);
  return fault.empty();
}

int Refuse(const std::string& path, const std::string& fault) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), fault.c_str());
  return 2;
}

// One model on one data set: the file its matrix is written to and the peer's file it is compared with.
struct ModelRun {
  std::size_t data;  // in kDataSets
  const Model* model;
  std::string result, peer;
};

int Time(const std::string& dir, int threads, int repeat) {
  bench::SilentUi ui;
  std::vector<std::string> inputs;  // the data sets first, in the order of kDataSets
  for (const DataSet& d : kDataSets) inputs.push_back(DataPath(dir, d.name, ".phy"));
  std::vector<ModelRun> runs;
  for (std::size_t k = 0; k < kDataSets.size(); ++k) {
    const DataSet& d = kDataSets[k];
    for (const Model& m : kModels) {
      if (m.protein != d.protein) continue;
      const std::string name = std::string(m.name) + "_" + d.name;
      runs.push_back({k, &m, DataPath(dir, "kauri_" + name, ".txt"), DataPath(dir, "peer_" + name, ".txt")});
      inputs.push_back(runs.back().peer);
    }
  }
  // No result may be written over a file that is read.
  if (!bench::CheckStandardOutput(kProgram, inputs)) return 2;
  for (const ModelRun& run : runs)
    if (!bench::OutputIsNoInput(kProgram, run.result, inputs)) return 2;
  // Every file is read before the first model is timed, so that a file refused costs no run.
  std::vector<AlignedSequences> read(kDataSets.size());
  for (std::size_t k = 0; k < kDataSets.size(); ++k) {
    const std::string& path = inputs[k];
    if (const std::string fault = Load(path, kDataSets[k], read[k]); !fault.empty()) return Refuse(path, fault);
  }
  std::vector<std::vector<double>> peers(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r)
    if (std::string fault; !ReadTriangle(runs[r].peer, peers[r], fault)) return Refuse(runs[r].peer, fault);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const DataSet& d = kDataSets[runs[r].data];
    const Model& m = *runs[r].model;
    const AlignedSequences& original = read[runs[r].data];
    // The counts of the file, which the models compute with.
    const int n = original.n, sites = original.length;
    double best = 1e300;
    AlignedSequences data;
    // A small data set takes well under a millisecond: the best of many runs.
    const int times = n >= 1000 ? 1 : n <= 50 ? 50 * repeat : repeat;
    for (int t = 0; t < times; ++t) {
      data = AlignedSequences();
      data.names = original.names;
      data.sequences = original.sequences;
      data.matrix = SquareDistances(n);
      data.n = n;
      data.length = sites;
      CCalculDistances calc(ui, threads);
      const auto start = std::chrono::steady_clock::now();
      const int result = ComputeModelDistances(calc, data, n, sites, m.command, !d.protein, 1, 0.0, -1.0, true);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result != 0) {
        std::fprintf(stderr, "%s: model %s failed\n", kProgram, m.name);
        return 1;
      }
      best = std::min(best, seconds);
    }
    int undefined = 0;
    std::string triangle;
    char buffer[40];
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        undefined += data.matrix[i][j] == UndefinedDistance;
        std::snprintf(buffer, sizeof buffer, "%.17g\n", data.matrix[i][j]);
        triangle += buffer;
      }
    if (!bench::WriteOutputFile(kProgram, runs[r].result, triangle)) return 2;
    const std::vector<double>& peer = peers[r];
    bench::Printf("model=%s data=%s n=%d sites=%d threads=%d seconds=%.4f undefined=%d", m.name, d.name.c_str(), n,
                  sites, WorkerPool::ResolveThreads(threads), best, undefined);
    if (!peer.empty()) {
      double maxDiff = 0;
      std::size_t k = 0;
      bool sized = peer.size() == static_cast<std::size_t>(n) * (n - 1) / 2;
      for (int i = 1; i < n && sized; ++i)
        for (int j = i + 1; j <= n; ++j, ++k) maxDiff = std::max(maxDiff, std::fabs(data.matrix[i][j] - peer[k]));
      if (sized) bench::Printf(" max_diff=%.3g", maxDiff);
      else bench::Print(" max_diff=size-mismatch");
    }
    bench::Print("\n");
    // Each line shows as its run ends; a full disk ends the timing at its first line.
    if (!bench::FlushOutput()) return 2;
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: bench_sequence_models generate|time DIR [--threads N] [--repeat R]\n"
    "  generate   writes the data sets into the folder DIR\n"
    "  time       times every model on the data sets of DIR\n"
    "  --threads  worker threads, 0 to 4096 (0, the default, uses every processor)\n"
    "  --repeat   runs of each model, the best kept, 1 to 1000 (3)\n";

int RefuseArguments(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n%s", kProgram, what.c_str(), kUsage);
  return 2;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    bench::Print(kUsage);
    return 0;
  }
  if (argc < 3) return RefuseArguments("a command and a folder are wanted");
  const std::string command = argv[1], dir = argv[2];
  if (command != "generate" && command != "time") return RefuseArguments("unknown command \"" + command + "\"");
  if (std::error_code error; !std::filesystem::is_directory(dir, error)) return RefuseArguments(dir + " is not a folder");
  long threads = 0, repeat = 3;
  for (int k = 3; k < argc; k += 2) {
    const std::string option = argv[k];
    const bool isThreads = option == "--threads";
    if (!isThreads && option != "--repeat") return RefuseArguments("unexpected argument \"" + option + "\"");
    const long low = isThreads ? 0 : 1, high = isThreads ? 4096 : 1000;
    if (k + 1 >= argc || !bench::WholeNumber(argv[k + 1], low, high, isThreads ? threads : repeat)) {
      return RefuseArguments(option + " wants a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
    }
  }
  if (command == "generate") return Generate(dir);
  return Time(dir, static_cast<int>(threads), static_cast<int>(repeat));
}

}  // namespace

int main(int argc, char** argv) {
  // Only the timing prints its results.
  const bool generate = argc > 1 && std::string(argv[1]) == "generate";
  return kauri::bench::RunGuarded(kProgram, Run, argc, argv,
                                  generate ? kauri::bench::Results::kFiles : kauri::bench::Results::kStandardOutput);
}
