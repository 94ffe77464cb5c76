// Timings of the alignment engine's input and output: reading 10 000 sequences of 1 000 residues
// in each of the seven sequence formats, and writing the same set as PHYLIP.
// Run: build/bench/bench_alignment_io
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "alignment/AlignmentOutput.h"
#include "alignment/SequenceReaders.h"
#include "bench/WorkFolder.h"

namespace {

using namespace kauri::alignment;

constexpr int kSequences = 10000;
// The EMBL and MSF headers in Text spell this length out as 1000, so a change here has to be made
// there too.
constexpr int kResidues = 1000;

// The same random protein set (fixed seed) for every format.
const std::vector<std::string>& Residues() {
  // Built on the first call and shared by all later ones, so the ten million random letters are
  // drawn once. The standard fixes the output of mt19937 for a given seed, and the plain remainder
  // avoids library-dependent distributions, so each run reads the same data.
  static const std::vector<std::string> set = [] {
    std::mt19937 random(17);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::vector<std::string> s(kSequences, std::string(kResidues, 'A'));
    for (auto& seq : s)
      for (char& c : seq) c = letters[random() % letters.size()];
    return s;
  }();
  return set;
}

// Names count from 1 and reach "seq10000", eight characters, which fits the 16-character name
// column of the ALN and MSF texts.
std::string Name(int i) { return "seq" + std::to_string(i + 1); }

// Residues from..to-1 in groups of ten separated by blanks.
std::string Groups(const std::string& seq, int from, int to) {
  std::string line;
  for (int p = from; p < to; ++p) {
    // The first test keeps a blank from opening the line: 60 residues come out as six groups with
    // five blanks, 65 characters.
    if (p > from && (p - from) % 10 == 0) line += ' ';
    line += seq[static_cast<std::size_t>(p)];
  }
  return line;
}

// Sixty residues to a line, each line prefixed.
void Lines(std::string& out, const std::string& seq, const std::string& prefix, const std::string& last_suffix = "") {
  // 1000 residues take 17 lines; the last starts at 960 and holds 40. Only there does p + 60 reach
  // the length, so the suffix, PIR's closing star, is written once per sequence.
  for (int p = 0; p < kResidues; p += 60) {
    out += prefix + Groups(seq, p, std::min(p + 60, kResidues));
    if (p + 60 >= kResidues) out += last_suffix;
    out += '\n';
  }
}

// Builds the whole file in memory. Most formats write one sequence after another through Lines;
// ALN and MSF are interleaved, with a slice of every sequence in each block, so their readers meet
// each name many times. A format without a case gives an empty text.
std::string Text(SequenceFormat format) {
  const auto& s = Residues();
  std::string out;
  switch (format) {
    case SequenceFormat::Embl:
      for (int i = 0; i < kSequences; ++i) {
        out += "ID   " + Name(i) + "  standard; PRT; 1000 AA.\nDE   benchmark entry\nSQ   SEQUENCE 1000 AA;\n";
        Lines(out, s[i], "     ");
        out += "//\n";
      }
      break;
    case SequenceFormat::Pir:
      for (int i = 0; i < kSequences; ++i) {
        out += ">P1;" + Name(i) + "\nbenchmark entry " + std::to_string(i) + "\n";
        Lines(out, s[i], "", "*");
      }
      break;
    case SequenceFormat::Pearson:
      for (int i = 0; i < kSequences; ++i) {
        (out += '>') += Name(i);
        out += " benchmark entry\n";
        Lines(out, s[i], "");
      }
      break;
    case SequenceFormat::Gde:
      for (int i = 0; i < kSequences; ++i) {
        out += "%" + Name(i) + "\n";
        Lines(out, s[i], "");
      }
      break;
    case SequenceFormat::Aln:
      out += "ALN W multiple sequence alignment\n\n";
      // Each of the 17 blocks ends its rows with the count of residues so far, 60, 120 and on to
      // 1000, and closes with a line of stars as wide as the block, set under the residues by 16
      // blanks.
      for (int p = 0; p < kResidues; p += 60) {
        const int to = std::min(p + 60, kResidues);
        for (int i = 0; i < kSequences; ++i) {
          std::string name = Name(i);
          name.resize(16, ' ');
          out += name + s[i].substr(static_cast<std::size_t>(p), static_cast<std::size_t>(to - p)) + " " +
                 std::to_string(to) + "\n";
        }
        out += std::string(16, ' ') + std::string(static_cast<std::size_t>(to - p), '*') + "\n\n";
      }
      break;
    case SequenceFormat::Msf:
      out += "PileUp\n\n   MSF: 1000  Type: P    Check:  0   ..\n\n";
      // The names are all listed before the "//" line, and the residues follow in 20 blocks of 50.
      for (int i = 0; i < kSequences; ++i) out += " Name: " + Name(i) + "  Len: 1000  Check: 0  Weight: 1.00\n";
      out += "\n//\n\n";
      for (int p = 0; p < kResidues; p += 50) {
        for (int i = 0; i < kSequences; ++i) {
          std::string name = Name(i);
          name.resize(16, ' ');
          out += name + Groups(s[i], p, std::min(p + 50, kResidues)) + "\n";
        }
        out += "\n";
      }
      break;
    case SequenceFormat::Rsf:
      out += "!!RICH_SEQUENCE 1.0\n..\n";
      for (int i = 0; i < kSequences; ++i) {
        out += "{\nname  " + Name(i) + "\ntype  PROTEIN\nlongname  " + Name(i) + "\nsequence\n";
        Lines(out, s[i], "  ");
        out += "}\n";
      }
      break;
    default:
      break;
  }
  return out;
}

// The folder of the files the benchmarks read and write: the program's own, which main makes.
std::filesystem::path& Folder() {
  // Returned by reference so that main can set it; it is empty until then, so no benchmark may run
  // earlier.
  static std::filesystem::path folder;
  return folder;
}

// Times the reading alone: the text is made and written before the loop and the file removed after
// it. The library may call this function several times while it settles the iteration count, and
// each call writes its file anew.
void BM_Read(benchmark::State& state, SequenceFormat format) {
  const std::string path = (Folder() / std::string(sequence_format_name(format)).substr(0, 3)).string();
  const std::string text = Text(format);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first read.
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    // A new context and engine for each iteration keep one read from building on the last; their
    // construction is part of the time.
    AlignmentContext context;
    context.settings.infile = path;
    AlignmentState engine(context);
    const int read = read_sequence_file(engine);
    // Checks the count first, then the length of the last sequence, which sits at index kSequences
    // because the engine numbers sequences from 1. A reader that stops early thus reports an error
    // instead of a fast time.
    if (read != kSequences || engine.sequences.seq_lengths[kSequences] != kResidues)
      state.SkipWithError(engine.report.engine_message.empty() ? "wrong count" : engine.report.engine_message.c_str());
    benchmark::DoNotOptimize(engine.sequences.seq_codes.data());
  }
  std::filesystem::remove(path);
  // The file's size in millions of bytes, not a rate.
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_WritePhylip(benchmark::State& state) {
  const std::string input = (Folder() / "input.fasta").string();
  std::ofstream(input, std::ios::binary) << Text(SequenceFormat::Pearson);
  AlignmentContext context;
  context.settings.infile = input;
  context.settings.outfile = (Folder() / "output.phy").string();
  context.settings.output_phylip = true;
  AlignmentState engine(context);
  // The input is read once, outside the loop, so only opening and writing the output are timed. An
  // error reported before the loop keeps it from running.
  engine.seq_count = read_sequence_file(engine);
  if (engine.seq_count != kSequences) state.SkipWithError("input not read");
  for (auto _ : state) {
    if (!open_output_files(engine, "unused.")) state.SkipWithError(engine.report.engine_message.c_str());
    write_output_files(engine, 1, engine.seq_count);
    if (engine.report.engine_status == kStatusError) state.SkipWithError(engine.report.engine_message.c_str());
  }
  std::error_code error;
  // The size is taken from the file on disk after the last iteration; the overload with an error
  // code does not throw.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(context.settings.outfile, error)) / 1e6;
}

BENCHMARK_CAPTURE(BM_Read, EMBL, SequenceFormat::Embl)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, PIR, SequenceFormat::Pir)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, Pearson, SequenceFormat::Pearson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, GDE, SequenceFormat::Gde)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, ALN, SequenceFormat::Aln)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, MSF, SequenceFormat::Msf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, RSF, SequenceFormat::Rsf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePhylip)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own is needed because the work folder must exist before any benchmark runs.
// Initialize removes the flags it knows, and whatever is left over ends the program with 1 before
// a folder is made; a folder that cannot be made ends it with 2.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string error;
  const std::optional<kauri::bench::WorkFolder> folder = kauri::bench::WorkFolder::Make("kauri-bench-alignment", error);
  if (!folder) {
    std::fprintf(stderr, "bench_alignment_io: %s\n", error.c_str());
    return 2;
  }
  // `folder` stays in scope until main returns, so it outlives all the runs that use its path.
  Folder() = folder->Path();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
