// Bootstrap and jackknife replicates of an aligned sequence file. One ResampleRun holds the
// settings, the data and the replicate file of one command: the caller fills the input fields,
// calls resample_setup once, then resample_write_replicate once per replicate and reads each
// replicate back from settings.resample_output.
//
// The replicate file lives in a private temporary folder made by set-up; the run removes both
// when it is destroyed (or at RemoveOutput), on every path. Nothing here ends the process or
// reads standard input: a failure returns -1 and leaves its message in `error`.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace kauri {

struct EngineContext;

// The generator state: six base-64 digits, least significant first, of an odd 32-bit value.
using ResampleSeed = std::array<std::int32_t, 6>;

// S = S x 1664525 mod 2^32, computed digit by digit; returns S / 2^32, in (0, 1).
double random_uniform(ResampleSeed& seed);
// The state from a clock value in seconds, made odd.
void seed_from_clock(ResampleSeed& seed, std::int64_t seconds);

struct ResampleSettings {
  // Set by the caller before set-up.
  std::string resample_input_name;
  std::istream* resample_input = nullptr;  // open, at its first byte
  // The caller's name for the replicate file; set-up keeps its file part only and replaces it
  // with the path of the file it made in its private folder (empty when that failed).
  std::string resample_output_name;
  bool resample_use_bootstrap = false;
  bool resample_use_jackknife = false;
  // Set-up sets 10; the caller then sets its own count.
  int resample_replicates = 10;
  // Set by set-up.
  std::fstream resample_output;
  bool resample_interleaved = true;
  int resample_block_size = 1;
  double resample_fraction = 1.0;
  ResampleSeed resample_seed{};
};

struct ResampleData {
  int species_count = 0;
  int site_count = 0;
  std::vector<std::string> species_names;  // species i at i-1: 21 characters, blank-padded
  std::vector<std::string> site_rows;      // species i at i-1: site s at s-1
  std::vector<int> replicate_weights;      // site s at s-1
};

class ResampleRun {
 public:
  ResampleRun();
  ~ResampleRun();
  ResampleRun(const ResampleRun&) = delete;
  ResampleRun& operator=(const ResampleRun&) = delete;

  ResampleSettings settings;
  ResampleData data;
  // Seconds of the calendar clock for the seed; tests set a fixed value.
  std::function<std::int64_t()> clock;
  // The run whose window the reading and the writing look at as they go, or null. A cancelled
  // run throws RunCancelled out of them; the replicate file goes with the ResampleRun.
  EngineContext* run = nullptr;
  // The message of the last failure.
  std::string error;

  // Makes the written replicate readable from its first byte.
  std::istream& RewindOutput();
  // Empties the replicate file for the next replicate. False when it cannot be reopened.
  [[nodiscard]] bool ReopenOutput();
  // Closes and removes the replicate file and its folder.
  void RemoveOutput();

 private:
  friend int resample_setup(ResampleRun& run);
  std::string folder_;
};

// Reads the counts and the data of settings.resample_input (a byte-order mark at its start passed
// over), seeds the generator from the clock and creates the empty replicate file. Returns 0, or -1
// with `error` set (and resample_output_name empty when the replicate file could not be made).
[[nodiscard]] int resample_setup(ResampleRun& run);

// Draws the next replicate's sites and writes it as a PHYLIP data set at the replicate file's
// present position. Returns 0, or -1 with `error` set (a replicate without sites).
[[nodiscard]] int resample_write_replicate(ResampleRun& run);

// Fills run.data.replicate_weights for the next replicate.
void resample_draw_weights(ResampleRun& run);

}  // namespace kauri
