// kauri_align IN OUT [options]: aligns the sequences of IN (any of the engine's seven formats)
// with the settings of the "Multiple Alignment" dialog given as flags and writes the alignment to
// OUT in PHYLIP form (FASTA with --fasta). The time of the run and the peak memory go to stderr
// as "seconds=S peak_kb=K". IN may be a pipe, read once (up to 256 MiB, or --stream-limit bytes);
// a regular file is read straight into one block of its size, which the reader reads in place. A
// matrix file (--matrix, --dna-matrix) is read the same way, a FIFO or a pipe too. Bad
// input (arguments, IN, a matrix file, an OUT that cannot be written or is IN or a matrix file, a
// standard output that is one of them) is refused with the reason, exit 2, before anything runs,
// and so is an OUT that cannot be written when the run ends (a full disk); a run that fails exits
// 1. Memory that runs out, wherever it does, is "Insufficient memory capacity." and exit 2. Used by
// bench/align_peers.sh.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "alignment/AlignmentRun.h"
#include "alignment/ScoreMatrix.h"
#include "bench/PeakMemory.h"
#include "bench/ProgramMain.h"
#include "platform/FileNames.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/InputBytes.h"

namespace {

using namespace kauri::alignment;

constexpr const char* kUsage =
    "usage: kauri_align IN OUT [options]\n"
    "  --fast | --full        pairwise mode: k-tuple scores or full alignments (the default)\n"
    "  --type auto|dna|protein  the sequence type (auto: decided from the first sequence)\n"
    "  --matrix M             protein matrix series: blosum, pam, gonnet (default), id or a file\n"
    "  --dna-matrix M         DNA matrix: iub (default), identity or a file\n"
    "  --gap-open X           gap opening, 0 to 100 (protein 10, DNA 15)\n"
    "  --gap-ext X            gap extension, 0 to 100 (protein 0.2, DNA 6.66)\n"
    "  --delay X              delay divergent sequences, percent (30)\n"
    "  --transition X         DNA transition weight, 0 to 1 (0.5)\n"
    "  --negative             use the negative matrix\n"
    "  --gap-penalty X        fast mode: gap penalty, 1 to 500 (protein 3, DNA 5)\n"
    "  --ktuple X             fast mode: k-tuple size, 1 or 2 (protein 1, DNA 2)\n"
    "  --top-diagonals X      fast mode: 1 to 50 (protein 5, DNA 4)\n"
    "  --window X             fast mode: 1 to 50 (protein 5, DNA 4)\n"
    "  --threads N            worker threads (0, the default, uses every processor)\n"
    "  --stream-limit N       the bytes a pipe or a device may give (268435456, 256 MiB)\n"
    "  --fasta                write FASTA instead of PHYLIP\n"
    "  --stages               also the seconds of each stage on stderr\n";

bool Number(const std::string& text, double low, double high, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// What a pipe or a device may give by default: a stream is held whole before it is read, and has
// no size to be checked against first.
constexpr std::size_t kMaxStreamBytes = std::size_t{256} << 20;
constexpr std::size_t kLargestStreamLimit = std::size_t{1} << 40;

// A count of bytes from 1 to kLargestStreamLimit, in decimal digits only.
bool ByteCount(const std::string& text, std::size_t& value) {
  if (text.empty() || text.size() > 13 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = static_cast<std::size_t>(std::stoull(text));
  return value >= 1 && value <= kLargestStreamLimit;
}

struct Closer {
  int fd;
  ~Closer() { close(fd); }
};

// The bytes of the file `path`: a regular file, or a pipe or a device read once, as the other
// drivers read their input, at most `stream_limit` bytes of it. Empty on success, otherwise the
// message: `cannot_open` of why when the file cannot be opened. Throws std::bad_alloc when the
// memory runs out.
std::string ReadWhole(const std::string& path, std::size_t stream_limit, kauri::InputBytes& content,
                      const std::function<std::string(const kauri::ReadFault&)>& cannot_open) {
  // A FIFO without a writer waits for one here, as any reader of a pipe does.
  struct stat status {};
  kauri::ReadFault fault;
  const int fd = kauri::OpenForReading(path, 0, fault, &status);
  if (fd < 0) return cannot_open(fault);
  const Closer closer{fd};
  // A regular file goes into one block of its size; a stream into a block that grows in place.
  const bool regular = S_ISREG(status.st_mode);
  const kauri::ReadEnd end =
      regular ? kauri::ReadToEnd(fd, static_cast<std::size_t>(status.st_size), static_cast<std::size_t>(-1), content)
              : kauri::ReadToEnd(fd, 0, stream_limit, content);
  if (end == kauri::ReadEnd::kFailed) return path + ": " + kauri::CannotBeRead(errno);
  if (end == kauri::ReadEnd::kPastLimit) {
    return path + ": the stream goes on past " + std::to_string(stream_limit) +
           " bytes; a larger input is read from a regular file";
  }
  return {};
}

// The sequence file read so.
std::string ReadInput(const std::string& path, std::size_t stream_limit, kauri::InputBytes& content) {
  return ReadWhole(path, stream_limit, content, [&](const kauri::ReadFault& fault) {
    return "Could not open sequence file " + path + ": " + fault.Reason();
  });
}

// The text of a user matrix file read so: "Cannot find matrix file PATH" when nothing is there.
std::string ReadMatrix(const std::string& path, std::size_t stream_limit, std::string& text) {
  kauri::InputBytes content;
  const std::string fault = ReadWhole(path, stream_limit, content, [&](const kauri::ReadFault& why) {
    return why.Missing() ? "Cannot find matrix file " + path : "Cannot open matrix file " + path + ": " + why.Reason();
  });
  if (fault.empty()) text.assign(content.view());
  return fault;
}

// The one message of memory that ran out, wherever it did.
int OutOfMemory() {
  std::fprintf(stderr, "kauri_align: %s\n", std::string(kOutOfMemory).c_str());
  return 2;
}

// The alignment in FASTA form, rows in the output order, full names.
std::string Fasta(const AlignmentState& state) {
  const SequenceSet& set = state.sequences;
  std::string out;
  for (int r = 1; r <= state.seq_count; ++r) {
    const int s = set.output_order[static_cast<std::size_t>(r)];
    out += '>';
    out += set.seq_names[static_cast<std::size_t>(s)];
    out += '\n';
    const int length = set.seq_lengths[static_cast<std::size_t>(s)];
    for (int p = 1; p <= length; ++p) {
      const int code = set.seq_codes[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)];
      out += code > max_residue_code ? '-' : residue_alphabet[static_cast<std::size_t>(code)];
      if (p % 60 == 0 || p == length) out += '\n';
    }
  }
  return out;
}

int Run(int argc, char** argv) {
  std::string in, out, type = "auto", matrix, dna_matrix;
  bool fast = false, fasta = false, negative = false, stages = false;
  int threads = 0;
  std::size_t stream_limit = kMaxStreamBytes;
  // Values for the detected type, applied once the file is read.
  std::map<std::string, double> values;
  const std::map<std::string, std::pair<double, double>> ranges = {
      {"--gap-open", {0, 100}},    {"--gap-ext", {0, 100}},     {"--delay", {0, 100}},
      {"--transition", {0, 1}},    {"--gap-penalty", {1, 500}}, {"--ktuple", {1, 2}},
      {"--top-diagonals", {1, 50}}, {"--window", {1, 50}},
  };
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool has_value = a + 1 < argc;
    if (arg == "--fast") {
      fast = true;
    } else if (arg == "--full") {
      fast = false;
    } else if (arg == "--fasta") {
      fasta = true;
    } else if (arg == "--negative") {
      negative = true;
    } else if (arg == "--stages") {
      stages = true;
    } else if (arg == "--type" && has_value) {
      type = argv[++a];
      if (type != "auto" && type != "dna" && type != "protein") {
        std::fprintf(stderr, "kauri_align: --type wants auto, dna or protein\n");
        return 2;
      }
    } else if (arg == "--matrix" && has_value) {
      matrix = argv[++a];
    } else if (arg == "--dna-matrix" && has_value) {
      dna_matrix = argv[++a];
    } else if (arg == "--threads" && has_value) {
      long v = 0;
      if (!kauri::bench::WholeNumber(argv[++a], 0, 4096, v)) {
        std::fprintf(stderr, "kauri_align: --threads wants a count from 0 to 4096\n");
        return 2;
      }
      threads = static_cast<int>(v);
    } else if (arg == "--stream-limit" && has_value) {
      if (!ByteCount(argv[++a], stream_limit)) {
        std::fprintf(stderr, "kauri_align: --stream-limit wants a number of bytes from 1 to %zu\n", kLargestStreamLimit);
        return 2;
      }
    } else if (ranges.count(arg) != 0 && has_value) {
      const auto [low, high] = ranges.at(arg);
      double v = 0;
      if (!Number(argv[++a], low, high, v)) {
        std::fprintf(stderr, "kauri_align: %s wants a number from %g to %g\n", arg.c_str(), low, high);
        return 2;
      }
      values[arg] = v;
    } else if (arg == "-h" || arg == "--help") {
      kauri::bench::Print(kUsage);
      return 0;
    } else if (in.empty() && arg.rfind("--", 0) != 0) {
      in = arg;
    } else if (out.empty() && arg.rfind("--", 0) != 0) {
      out = arg;
    } else {
      std::fprintf(stderr, "kauri_align: unexpected argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A matrix named so is built in; any other name is a file that is read, an input as IN is.
  const auto builtin = [](const std::string& name, bool protein) {
    return protein ? (name == "blosum" || name == "pam" || name == "gonnet" || name == "id")
                   : (name == "iub" || name == "identity");
  };
  std::vector<std::string> inputs = {in};
  if (!matrix.empty() && !builtin(matrix, true)) inputs.push_back(matrix);
  if (!dna_matrix.empty() && !builtin(dna_matrix, false)) inputs.push_back(dna_matrix);
  // The outputs, before anything is read: none of the inputs, and a file that can be written.
  if (!kauri::bench::CheckStandardOutput("kauri_align", inputs) ||
      !kauri::bench::CheckOutputFile("kauri_align", out, inputs))
    return 2;

  const auto start = std::chrono::steady_clock::now();
  AlignmentContext context;
  context.threads = threads;
  AlignmentState state(context);
  EngineSettings& s = context.settings;
  bool out_of_memory = false;
  const auto report = [&](const char* what) {
    const std::string& message = state.report.engine_message;
    if (message == kOutOfMemory) {
      out_of_memory = true;
      OutOfMemory();
    } else if (!message.empty()) {
      std::fprintf(stderr, "kauri_align: %s%s\n", what, message.c_str());
    }
    const bool failed = state.report.engine_status == kStatusError;
    state.report.Clear();
    return !failed;
  };

  // Matrices: a built-in name, or a file read as the sequence file is (a FIFO or a pipe too) and
  // then as the dialog reads a matrix file.
  const auto choose = [&](const std::string& name, bool protein) {
    if (name.empty()) return true;
    MatrixChoice& choice = protein ? s.matrix : s.dnamatrix;
    if (!builtin(name, protein)) {
      std::string text;
      if (const std::string fault = ReadMatrix(name, stream_limit, text); !fault.empty()) {
        std::fprintf(stderr, "kauri_align: %s\n", fault.c_str());
        return false;
      }
      if (load_user_matrix_text(name, std::move(text), protein ? context.user_protein_matrix : context.user_dna_matrix,
                                protein ? context.user_protein_xref : context.user_dna_xref, state.report) <= 0) {
        report("");
        return false;
      }
    }
    report("");
    choice.name = name;
    return true;
  };
  if (!choose(matrix, true) || !choose(dna_matrix, false)) return 2;

  s.infile = in;
  kauri::InputBytes content;
  if (const std::string fault = ReadInput(in, stream_limit, content); !fault.empty()) {
    std::fprintf(stderr, "kauri_align: %s\n", fault.c_str());
    return 2;
  }
  const std::string where = in + ": ";
  if (load_sequence_text(state, std::move(content)) <= 0) {
    report(where.c_str());
    return 2;
  }
  if (!report(where.c_str())) return 2;
  if (type != "auto") context.is_dna = type == "dna";

  const bool dna = context.is_dna;
  const auto set_float = [&](const char* flag, float& dna_value, float& protein_value) {
    if (values.count(flag) != 0) (dna ? dna_value : protein_value) = static_cast<float>(values[flag]);
  };
  const auto set_int = [&](const char* flag, int& dna_value, int& protein_value) {
    if (values.count(flag) != 0) (dna ? dna_value : protein_value) = static_cast<int>(values[flag]);
  };
  set_float("--gap-open", s.gapopen_dna, s.gapopen_protein);
  set_float("--gap-ext", s.gapext_dna, s.gapext_protein);
  set_int("--gap-penalty", s.pairgap_dna, s.pairgap_protein);
  set_int("--ktuple", s.ktuple_dna, s.ktuple_protein);
  set_int("--top-diagonals", s.topdiags_dna, s.topdiags_protein);
  set_int("--window", s.window_dna, s.window_protein);
  if (values.count("--delay") != 0) s.maxdiv = static_cast<int>(values["--delay"]);
  if (values.count("--transition") != 0) s.transweight = static_cast<float>(values["--transition"]);
  s.negative = negative;
  s.quicktree = fast;
  s.outfile = out;
  s.output_phylip = true;
  s.output_aln = false;

  // The run tells the moment each stage begins, however short the stage before it.
  const auto seconds_since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> began(5, -1.0);
  RunMonitor monitor;
  monitor.stage_begun = [&](RunStage stage) { began[static_cast<std::size_t>(stage)] = seconds_since(); };
  state.monitor = &monitor;
  const bool written = run_multiple_alignment(state);
  state.monitor = nullptr;
  // An output that cannot be written when the run ends (a full disk) is told as one refused before
  // it: the file and the system's reason.
  const auto cannot_write = [&](const std::string& why) {
    std::fprintf(stderr, "kauri_align: Cannot write output file %s: %s\n", out.c_str(), why.c_str());
    return 2;
  };
  if (!state.output_fault.empty()) return cannot_write(state.output_fault);
  report("");
  if (!written) return out_of_memory ? 2 : 1;
  if (fasta) {
    std::string error;
    if (!kauri::WriteFileReplacing(out, Fasta(state), error)) return cannot_write(error);
  }
  const double seconds = seconds_since();
  kauri::bench::ReportFigures(seconds);
  if (stages) {
    static constexpr const char* kNames[] = {"load", "pairwise", "guide_tree", "progressive", "output"};
    double previous = 0.0;
    for (int k = 1; k <= 5; ++k) {
      const double at = k < 5 ? began[static_cast<std::size_t>(k)] : seconds;
      if (at < 0) continue;
      std::fprintf(stderr, "%s=%.3f ", kNames[k - 1], at - previous);
      previous = at;
    }
    std::fputc('\n', stderr);
  }
  return 0;
}

// Run, with memory that runs out outside the engine's own checks (reading, the FASTA text) told
// as the engine tells it.
int RunWithinMemory(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return OutOfMemory();
}

}  // namespace

int main(int argc, char** argv) { return kauri::bench::RunGuarded("kauri_align", RunWithinMemory, argc, argv, kauri::bench::Results::kFiles); }
