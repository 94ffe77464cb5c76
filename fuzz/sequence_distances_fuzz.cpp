// Feeds a sequence file to the reader and one distance model (model and options from the first
// four bytes), then writes the matrix and reads it back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"
#include "sequences/SequencePipeline.h"

namespace {

// Bytes 0 to 9 pick a special value; the others spread evenly in steps of 1/16 from byte 10, which
// gives -7.375, to byte 255, which gives 7.9375. Byte 128 gives 0.
double Pick(std::uint8_t b) {
  static const double kSpecial[] = {0.0, 0.5, 1.0, -1.0, 1e308, -1e308, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), 1e-300, -0.5};
  return b < 10 ? kSpecial[b] : (b - 128) / 16.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kauri;
  if (size < 4) return 0;
  const int model = kModelUncorrected + bytes[0] % 9;
  const int missingMode = bytes[1] & 1;
  const bool quiet = (bytes[1] & 2) != 0;
  const bool roundTrip = (bytes[1] & 4) != 0;
  const double penalty = Pick(bytes[2]);
  // Bit 3 of the second byte forces -1.0 and leaves the fourth byte unused.
  const double a = (bytes[1] & 8) != 0 ? -1.0 : Pick(bytes[3]);
  std::istringstream in(std::string(reinterpret_cast<const char*>(bytes) + 4, size - 4));
  RecordingUi ui;
  int n = 0, length = 0;
  if (ReadSequenceCounts(in, n, length, ui) != 0) return 0;
  AlignedSequences data;
  if (!data.Allocate(n, length)) return 0;
  if (ComputeSequenceDistances(in, data, n, length, model, penalty, missingMode, a, quiet, ui, 1) != 0) return 0;
  if (!roundTrip) return 0;
  // One path per process, built on the first round trip and written over by later inputs, so
  // parallel fuzzing processes do not share a file.
  static const std::string path = "/tmp/kauri-fuzz-matrix-" + std::to_string(::getpid()) + ".txt";
  std::string error;
  if (!CCalculDistances::WriteMatrix(data, n, path, error)) return 0;
  std::ifstream back(path, std::ios::binary);
  int bn = 0, blength = 0;
  // The matrix goes into a second AlignedSequences, sized by the counts read back. The result is
  // ignored: a refusal is a normal outcome here.
  if (ReadSequenceCounts(back, bn, blength, ui) == 0) {
    AlignedSequences again;
    if (again.Allocate(bn, blength))
      ComputeSequenceDistances(back, again, bn, blength, model, penalty, missingMode, a, true, ui, 1);
  }
  std::remove(path.c_str());
  return 0;
}
