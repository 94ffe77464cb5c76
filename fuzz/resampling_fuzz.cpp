// Feeds a sequence file to the resampling set-up, then draws bootstrap or jackknife replicates
// (first byte) from a fixed seed and reads each back as the tree command does.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/RecordingUi.h"
#include "sequences/CalculDistances.h"
#include "sequences/Resampling.h"
#include "sequences/SequencePipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kauri;
  if (size < 1) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1));
  ResampleRun run;
  run.clock = [] { return std::int64_t{1234567}; };
  run.settings.resample_input_name = "fuzz.phy";
  run.settings.resample_input = &in;
  run.settings.resample_use_bootstrap = (bytes[0] & 1) == 0;
  run.settings.resample_use_jackknife = (bytes[0] & 1) != 0;
  if (resample_setup(run) != 0) return 0;
  run.settings.resample_block_size = 1 + (bytes[0] >> 1) % 4;
  RecordingUi ui;
  for (int rep = 0; rep < 3; ++rep) {
    if (resample_write_replicate(run) != 0) return 0;
    std::istream& replicate = run.RewindOutput();
    int n = 0, length = 0;
    if (ReadSequenceCounts(replicate, n, length, ui) != 0) return 0;
    AlignedSequences data;
    if (!data.Allocate(n, length)) return 0;
    if (ComputeSequenceDistances(replicate, data, n, length, kModelUncorrected + (bytes[0] >> 3) % 9, 0.5, 0, -1.0,
                                 true, ui, 1) != 0)
      return 0;
    if (!run.ReopenOutput()) return 0;
  }
  return 0;
}
