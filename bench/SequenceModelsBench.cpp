// Times ComputeModelDistances on simulated alignments and compares its matrices with those of a
// peer program.
//
//   bench_sequence_models generate DIR
//       writes dna_50.phy (2000 sites), dna_200.phy, dna_1000.phy (10000 sites), prot_200.phy
//       (2000 sites) and FASTA copies
//   bench_sequence_models time DIR [--threads N] [--repeat R]
//       times every model on its data (best of R runs, default 3), writes the upper triangles to
//       DIR/kauri_MODEL_DATA.txt and, when DIR/peer_MODEL_DATA.txt exists, prints the largest
//       difference from it.
// One line per run: "model=M data=D n=N sites=L threads=T seconds=S [max_diff=X]".
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/ProgramMain.h"
#include "bench/SilentUi.h"
#include "engine/WorkerPool.h"
#include "sequences/CalculDistances.h"

namespace {

using namespace kauri;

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

int Generate(const std::string& dir) {
  std::uint64_t seed = 20240601;
  for (const DataSet& d : kDataSets) {
    const auto seqs = Simulate(d, seed++);
    std::ofstream phy(dir + "/" + d.name + ".phy", std::ios::binary);
    std::ofstream fasta(dir + "/" + d.name + ".fasta", std::ios::binary);
    phy << d.n << " " << d.sites << "\n";
    for (int i = 0; i < d.n; ++i) {
      std::string name = std::to_string(i + 1);
      name.insert(name.begin(), 's');
      phy << name;
      for (std::size_t k = name.size(); k < 11; ++k) phy << ' ';
      phy << seqs[static_cast<std::size_t>(i)] << "\n";
      fasta << ">" << name << "\n" << seqs[static_cast<std::size_t>(i)] << "\n";
    }
    if (!phy || !fasta) {
      std::cerr << "bench_sequence_models: cannot write " << dir << "\n";
      return 2;
    }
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

bool Load(const std::string& path, AlignedSequences& data, bench::SilentUi& ui) {
  std::ifstream in(path, std::ios::binary);
  int n = 0, length = 0;
  if (!in || ReadSequenceCounts(in, n, length, ui) != 0 || !data.Allocate(n, length)) return false;
  CCalculDistances calc(ui, 1);
  bool nucleotide = true;
  return calc.ReadPhylipSequences(in, data, n, length, nucleotide, kModelUncorrected, true) == 0;
}

// The peer's upper triangle, row by row; empty when there is none.
std::vector<double> ReadTriangle(const std::string& path) {
  std::vector<double> v;
  std::ifstream in(path);
  double x = 0;
  while (in >> x) v.push_back(x);
  return v;
}

int Time(const std::string& dir, int threads, int repeat) {
  bench::SilentUi ui;
  for (const DataSet& d : kDataSets) {
    AlignedSequences original;
    if (!Load(dir + "/" + d.name + ".phy", original, ui)) {
      std::cerr << "bench_sequence_models: cannot read " << dir << "/" << d.name << ".phy\n";
      return 2;
    }
    for (const Model& m : kModels) {
      if (m.protein != d.protein) continue;
      double best = 1e300;
      AlignedSequences data;
      // A small data set takes well under a millisecond: the best of many runs.
      const int runs = d.n >= 1000 ? 1 : d.n <= 50 ? 50 * repeat : repeat;
      for (int r = 0; r < runs; ++r) {
        data = AlignedSequences();
        data.names = original.names;
        data.sequences = original.sequences;
        data.matrix = SquareDistances(d.n);
        data.n = d.n;
        data.length = d.sites;
        CCalculDistances calc(ui, threads);
        const auto start = std::chrono::steady_clock::now();
        const int result = ComputeModelDistances(calc, data, d.n, d.sites, m.command, !d.protein, 1, 0.0, -1.0, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 0) {
          std::cerr << "bench_sequence_models: model " << m.name << " failed\n";
          return 1;
        }
        best = std::min(best, seconds);
      }
      int undefined = 0;
      std::ofstream out(dir + "/kauri_" + m.name + "_" + d.name + ".txt");
      char buffer[40];
      for (int i = 1; i < d.n; ++i)
        for (int j = i + 1; j <= d.n; ++j) {
          undefined += data.matrix[i][j] == UndefinedDistance;
          std::snprintf(buffer, sizeof buffer, "%.17g\n", data.matrix[i][j]);
          out << buffer;
        }
      std::printf("model=%s data=%s n=%d sites=%d threads=%d seconds=%.4f undefined=%d", m.name, d.name.c_str(), d.n,
                  d.sites, WorkerPool::ResolveThreads(threads), best, undefined);
      const std::vector<double> peer = ReadTriangle(dir + "/peer_" + m.name + "_" + d.name + ".txt");
      if (!peer.empty()) {
        double maxDiff = 0;
        std::size_t k = 0;
        bool sized = peer.size() == static_cast<std::size_t>(d.n) * (d.n - 1) / 2;
        for (int i = 1; i < d.n && sized; ++i)
          for (int j = i + 1; j <= d.n; ++j, ++k) maxDiff = std::max(maxDiff, std::fabs(data.matrix[i][j] - peer[k]));
        if (sized) std::printf(" max_diff=%.3g", maxDiff);
        else std::printf(" max_diff=size-mismatch");
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: bench_sequence_models generate|time DIR [--threads N] [--repeat R]\n"
    "  generate   writes the data sets into the folder DIR\n"
    "  time       times every model on the data sets of DIR\n"
    "  --threads  worker threads, 0 to 4096 (0, the default, uses every processor)\n"
    "  --repeat   runs of each model, the best kept, 1 to 1000 (3)\n";

int Refuse(const std::string& what) {
  std::cerr << "bench_sequence_models: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 3) return Refuse("a command and a folder are wanted");
  const std::string command = argv[1], dir = argv[2];
  if (command != "generate" && command != "time") return Refuse("unknown command \"" + command + "\"");
  if (std::error_code error; !std::filesystem::is_directory(dir, error)) return Refuse(dir + " is not a folder");
  long threads = 0, repeat = 3;
  for (int k = 3; k < argc; k += 2) {
    const std::string option = argv[k];
    const bool isThreads = option == "--threads";
    if (!isThreads && option != "--repeat") return Refuse("unexpected argument \"" + option + "\"");
    const long low = isThreads ? 0 : 1, high = isThreads ? 4096 : 1000;
    if (k + 1 >= argc || !kauri::bench::WholeNumber(argv[k + 1], low, high, isThreads ? threads : repeat)) {
      return Refuse(option + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
  }
  if (command == "generate") return Generate(dir);
  return Time(dir, static_cast<int>(threads), static_cast<int>(repeat));
}
