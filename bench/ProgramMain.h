// What the command-line programs of the benchmarks share: the main routine that turns an exception
// into a message, the reading of whole numbers from the command line, the checked writes of the
// results to standard output and to the files they are asked to write (neither of them any of
// the program's inputs), and the line of figures they end with on stderr.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/PeakMemory.h"
#include "platform/FileNames.h"
#include "platform/FileWrite.h"

namespace kauri::bench {

// The errno of the first write to standard output that failed, 0 while none did. Standard output
// is one per process, and so is this.
inline int& OutputError() {
  static int error = 0;
  return error;
}

inline void KeepOutputError() {
  if (OutputError() == 0) OutputError() = errno != 0 ? errno : EIO;
}

// printf and fputs to standard output, their failures kept for the end of the run.
[[gnu::format(printf, 1, 2)]] inline void Printf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int written = std::vprintf(format, arguments);
  va_end(arguments);
  if (written < 0) KeepOutputError();
}
inline void Print(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) KeepOutputError();
}

// Flushes standard output, so that what was printed shows now; false when this flush or an
// earlier write failed (its reason kept for FinishOutput), so that a run can stop at its first
// failed write.
inline bool FlushOutput() {
  errno = 0;
  if (OutputError() == 0 && std::fflush(stdout) != 0) KeepOutputError();
  return OutputError() == 0;
}

// Flushes standard output; false after "program: cannot write the standard output: reason" on
// stderr when a write or the flush failed, so that a full disk or a closed output is no success.
inline bool FinishOutput(const char* program) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) KeepOutputError();
  if (OutputError() == 0) return true;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program, std::strerror(OutputError()));
  return false;
}

// Which standard streams a program writes its results to.
enum class Results { kStandardOutput, kFiles };

// run(argc, argv), its results checked: 1 after "program: what" on stderr when it throws, 2 after
// one message when the memory runs out or a file or folder cannot be made or reached (a
// std::filesystem::filesystem_error, told as it tells itself), 2 when its results go to standard
// output and that is closed (before anything runs) or a write to it failed.
inline int RunGuarded(const char* program, int (*run)(int, char**), int argc, char** argv,
                      Results results = Results::kStandardOutput) {
  if (results == Results::kStandardOutput && fcntl(STDOUT_FILENO, F_GETFL) < 0) {
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program, std::strerror(errno));
    return 2;
  }
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory for this input\n", program);
    status = 2;
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    status = 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", program);
  }
  if (!FinishOutput(program)) return 2;
  return status;
}

// Whether `text` is a whole number in decimal digits (a sign allowed) from `low` to `high`, read into
// `value`; one beyond the range of long is read as the end of that range.
[[nodiscard]] inline bool WholeNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

// Whether the file `out` is none of the input files `inputs` of `program` (by another path or
// through a link too; an empty path names none). False after "program: The output file cannot be
// the input file IN", IN as the command line names it.
[[nodiscard]] inline bool OutputIsNoInput(const char* program, const std::string& out,
                                          const std::vector<std::string>& inputs) {
  for (const std::string& in : inputs) {
    if (SameFile(out, in)) {
      std::fprintf(stderr, "%s: The output file cannot be the input file %s\n", program, in.c_str());
      return false;
    }
  }
  return true;
}

// Whether `program` may write its result to the file `out`: none of its inputs and a file that can
// be written now (no folder, FIFO or device). False after the message of OutputIsNoInput or
// "program: Cannot open output file OUT: reason".
[[nodiscard]] inline bool CheckOutputFile(const char* program, const std::string& out,
                                          const std::vector<std::string>& inputs) {
  if (!OutputIsNoInput(program, out, inputs)) return false;
  if (std::string why; !CanWriteFileReplacing(out, why)) {
    std::fprintf(stderr, "%s: Cannot open output file %s: %s\n", program, out.c_str(), why.c_str());
    return false;
  }
  return true;
}

// Whether an output onto the file `out` would overwrite the input file `input` as it is read:
// only a regular file can be written over so (a pipe, a terminal or a device such as /dev/null
// takes what it is given), and it is the input when both are one inode of one device.
[[nodiscard]] inline bool WritesOverInput(const struct stat& out, const struct stat& input) {
  return S_ISREG(out.st_mode) && out.st_dev == input.st_dev && out.st_ino == input.st_ino;
}

// Whether the standard output of `program` is none of its input files `inputs` (links followed; a
// path that names nothing is no input), which a result written there would overwrite as it is
// read (`program in 1<>in`, `>>in`). False after "program: The standard output cannot be the input
// file IN".
[[nodiscard]] inline bool CheckStandardOutput(const char* program, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0) return true;
  for (const std::string& in : inputs) {
    struct stat input {};
    if (in.empty() || stat(in.c_str(), &input) != 0) continue;
    if (WritesOverInput(out, input)) {
      std::fprintf(stderr, "%s: The standard output cannot be the input file %s\n", program, in.c_str());
      return false;
    }
  }
  return true;
}

// Writes `content` to the file `out` whole: a temporary beside it is renamed over it once every
// write and the flush succeeded. False after "program: cannot write OUT: reason", `out` as it was.
[[nodiscard]] inline bool WriteOutputFile(const char* program, const std::string& out, std::string_view content) {
  std::string error;
  if (WriteFileReplacing(out, content, error)) return true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program, out.c_str(), error.c_str());
  return false;
}

// "seconds=S peak_kb=K" on stderr.
inline void ReportFigures(double seconds) {
  std::fprintf(stderr, "seconds=%.6f peak_kb=%ld\n", seconds, ProcessPeakKb());
}

}  // namespace kauri::bench
