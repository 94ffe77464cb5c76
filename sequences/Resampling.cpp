/*
 * Makes bootstrap or jackknife replicates of an aligned sequence file. resample_setup resets the
 * settings, seeds the generator, reads the sequences into run.data and opens a file in a private
 * folder. Each resample_write_replicate then draws a weight per site and writes each site as many
 * times as its weight says; the caller rewinds the file to read it and reopens it to empty it for
 * the next one. The seed advances with each draw, so the replicates depend on the order of the
 * calls. The reading helpers report failure by throwing, which resample_setup turns into -1 and a
 * message.
 */
#include "sequences/Resampling.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <unistd.h>

#include "engine/EngineContext.h"
#include "platform/FileNames.h"
#include "platform/FileRead.h"
#include "sequences/SequencePipeline.h"

namespace kauri {

namespace {

// A failure of the resampling routines; caught at their two entry points.
struct ResampleFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A bound in bytes for one array. With 4-byte ints it admits 250,000,000 sites, which also keeps
// the counts within int for the casts in resample_setup.
constexpr long long kLargestArray = 1000000000LL;

int ReadCharOrFail(std::istream& in) {
  const int c = in.get();
  if (c == std::char_traits<char>::eof()) throw ResampleFailure("Unexpected End of File");
  return c;
}

bool AtFileEnd(std::istream& in) { return in.peek() == std::char_traits<char>::eof(); }

// Peeks without consuming, and takes the end of the file as a line end, so a last line without one
// is complete.
bool AtLineEnd(std::istream& in) {
  const int c = in.peek();
  return c == std::char_traits<char>::eof() || c == '\n' || c == '\r';
}

void SkipToLineEnd(std::istream& in) {
  while (!AtFileEnd(in) && !AtLineEnd(in)) ReadCharOrFail(in);
  if (AtFileEnd(in)) return;
  const int c = ReadCharOrFail(in);
  // After '\r' a second line-end character is taken too, so "\r\n" counts as one line end.
  if (c == '\r' && !AtFileEnd(in) && AtLineEnd(in)) ReadCharOrFail(in);
}

bool IsSpaceOrTab(int c) { return c == ' ' || c == '\t'; }

char ToUpper(int c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c); }

// Takes up to 20 characters, ending at a blank or tab, into a blank-padded slot. The character
// after the name is consumed in both cases: the separator, or the 21st character of the line.
void ReadSpeciesName(std::istream& in, std::string& slot, int species) {
  slot.assign(21, ' ');
  int k = 0;
  int c = ReadCharOrFail(in);
  if (c == '\n' || c == '\r')
    throw ResampleFailure("ERROR: a line end stands where the name of species " + std::to_string(species) +
                          " should begin");
  while (k < 20 && !IsSpaceOrTab(c)) {
    // Looks ahead before storing: a name that runs straight into the line end has no separator and
    // no sites after it, and is refused.
    if (AtLineEnd(in) || AtFileEnd(in))
      throw ResampleFailure("ERROR: end-of-line or end-of-file in the middle of species name for species " +
                            std::to_string(species));
    slot[k] = static_cast<char>(c);
    c = ReadCharOrFail(in);
    const std::string_view forbidden = "():;,[]";
    if (forbidden.find(slot[k]) != std::string_view::npos)
      throw ResampleFailure(
          "ERROR: Species name may not contain characters ( ) : ; , [ ]\nIn name of species number " +
          std::to_string(species) + " there is character " + slot[k]);
    ++k;
  }
}

// Reads the blocks, `in` just after the two counts. The count line ends at its line end, whatever
// follows the counts on it (a blank, a tab, an option letter); the first block starts on the next
// line, each later one after one empty or blank-only line at most.
void ReadData(std::istream& in, ResampleData& d, EngineContext* run) {
  SkipToLineEnd(in);
  WorkPoll poll = WorkPoll::Of(run);
  int read = 0;
  while (read < d.site_count) {
    if (read > 0) {
      // Between blocks, blanks are passed and the first other character is put back. If that is a
      // line end, the line was blank and is skipped; otherwise it is the first site of species 1.
      // A file that ends here with sites still due throws.
      int c = ReadCharOrFail(in);
      while (IsSpaceOrTab(c)) c = ReadCharOrFail(in);
      in.putback(static_cast<char>(c));
      if (AtLineEnd(in)) SkipToLineEnd(in);
    }
    int blockCount = 0;
    for (int i = 1; i <= d.species_count; ++i) {
      if (read == 0) ReadSpeciesName(in, d.species_names[i - 1], i);
      std::string& row = d.site_rows[i - 1];
      int p = read;
      while (p < d.site_count && !AtLineEnd(in) && !AtFileEnd(in)) {
        int ch = ReadCharOrFail(in);
        if (ch == '\t') ch = ' ';
        // Blanks and digits are not sites, so "ACGT 10" adds four.
        if (ch == ' ' || (ch >= '0' && ch <= '9')) continue;
        char site = ToUpper(ch);
        ++p;
        // A '.' repeats the first species' site; on the first species' own line it stays.
        if (site == '.' && i > 1) site = d.site_rows[0][p - 1];
        row[p - 1] = site;
      }
      if (i == 1) blockCount = p;
      poll.Spend(p - read + 1);
      SkipToLineEnd(in);
      // The first species sets the length of the block and the others must match it. If species 1
      // reaches site 120 and species 2 stops at 118, the error names site 119 of species 2.
      if (p != blockCount)
        throw ResampleFailure("ERROR: sequences out of alignment at site " + std::to_string(p + 1) + " of species " +
                              std::to_string(i));
    }
    read = blockCount;
  }
}

// A private folder for the run's work files.
std::string MakePrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  int error = 0;
  // The qualifier selects the function of the enclosing namespace; the bare name would find this
  // one. An empty result is how resample_setup recognises failure.
  return kauri::MakePrivateFolder(base.string(), "kauri-replicates", error);
}

// Cuts at either kind of slash, so the replicate file cannot land outside the private folder
// through a path in its name. A path that ends in a slash gives an empty name, for which
// resample_setup uses "replicates.out".
std::string FilePart(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Long multiplication in base 64: kMult holds 1664525 = 13 + 24 x 64 + 22 x 64^2 + 6 x 64^3,
// lowest digit first. From the state {1, 0, 0, 0, 0, 0} the next state is 1664525 and the result
// about 0.000388. Odd times odd stays odd, so an odd state never reaches 0.
double random_uniform(ResampleSeed& seed) {
  static constexpr std::int32_t kMult[4] = {13, 24, 22, 6};
  std::int64_t next[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const int top = i < 3 ? i : 3;
    for (int j = 0; j <= top; ++j) next[i] += static_cast<std::int64_t>(kMult[j]) * seed[i - j];
    // Carries pass upwards at once, leaving the digits below the last in 0..63. The last keeps its
    // excess until it is masked below.
    for (int k = i; k < 5; ++k) {
      next[k + 1] += next[k] / 64;
      next[k] &= 63;
    }
  }
  for (int i = 0; i < 6; ++i) seed[i] = static_cast<std::int32_t>(next[i]);
  // Five digits hold 30 bits; two bits of the sixth make 32, which is the reduction mod 2^32.
  seed[5] &= 3;
  double x = 0.0;
  // Dividing by 64 at each step from the lowest digit up gives state / 2^30, below 4; the final
  // division by 4 brings it below 1.
  for (int i = 0; i < 6; ++i) x = x / 64.0 + seed[i];
  return x / 4.0;
}

// Splits the low 32 bits into base-64 digits. 1000 is even and becomes 1001 = 15 x 64 + 41, giving
// {41, 15, 0, 0, 0, 0}; second 1001 gives the same series.
void seed_from_clock(ResampleSeed& seed, std::int64_t seconds) {
  std::uint64_t t = static_cast<std::uint64_t>(seconds) & 0xffffffffULL;
  if (t % 2 == 0) t += 1;
  t &= 0xffffffffULL;
  seed.fill(0);
  for (int i = 0; i < 6 && t > 0; ++i) {
    seed[i] = static_cast<std::int32_t>(t & 63);
    t >>= 6;
  }
}

ResampleRun::ResampleRun() : clock([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

ResampleRun::~ResampleRun() { RemoveOutput(); }

std::istream& ResampleRun::RewindOutput() {
  settings.resample_output.flush();
  // Drops a failure mark left by earlier reading, with which seekg would do nothing.
  settings.resample_output.clear();
  settings.resample_output.seekg(0);
  return settings.resample_output;
}

bool ResampleRun::ReopenOutput() {
  if (settings.resample_output_name.empty()) return false;
  settings.resample_output.close();
  settings.resample_output.clear();
  settings.resample_output.open(settings.resample_output_name,
                                std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  return settings.resample_output.is_open();
}

// Closes the file before deleting its folder. Removal errors go into ec and are dropped, since the
// destructor calls this too; clearing folder_ makes a second call harmless.
void ResampleRun::RemoveOutput() {
  if (settings.resample_output.is_open()) settings.resample_output.close();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
}

int resample_setup(ResampleRun& run) {
  ResampleSettings& s = run.settings;
  ResampleData& d = run.data;
  run.error.clear();
  run.RemoveOutput();
  // Worked out before the field is cleared, which then stays empty if set-up fails.
  const std::string wanted = FilePart(s.resample_output_name.empty() ? file_name_stem(s.resample_input_name) + "out"
                                                                     : s.resample_output_name);
  s.resample_output_name.clear();
  // Defaults, then a fresh series from the clock.
  s.resample_replicates = 10;
  // Block size and fraction are reset at each set-up, so a caller's own values must be set after
  // it.
  s.resample_block_size = 1;
  s.resample_interleaved = true;
  s.resample_fraction = 1.0;
  // Jackknife wins when both flags are set, as it does in resample_draw_weights.
  if (s.resample_use_jackknife) s.resample_fraction = 0.5;
  else if (s.resample_use_bootstrap) s.resample_fraction = 1.0;
  seed_from_clock(s.resample_seed, run.clock ? run.clock() : 0);
  d = ResampleData();

  try {
    if (s.resample_input == nullptr) throw ResampleFailure("ERROR: no input file");
    std::istream& in = *s.resample_input;
    SkipByteOrderMark(in);
    long long species = 0, sites = 0;
    if (!(in >> species >> sites) || species < 2 || sites < 1)
      throw ResampleFailure(
          "ERROR: the first line must give the number of species (at least 2) and the number of sites (at least 1)");
    if (sites > kLargestArray || species > kLargestArray / static_cast<long long>(sizeof(std::string)) ||
        sites * static_cast<long long>(sizeof(int)) > kLargestArray)
      throw ResampleFailure("ERROR: a function asked for an inappropriate amount of memory");
    // Counts that the rest of the file cannot hold are refused before allocating for them; a
    // file that ends with its counts holds nothing more.
    if (in.eof()) throw ResampleFailure("Unexpected End of File");
    const std::streampos here = in.tellg();
    if (here != std::streampos(-1)) {
      in.seekg(0, std::ios::end);
      const std::streampos end = in.tellg();
      in.seekg(here);
      // A site takes at least one byte: 10 species of 500 sites need 5000 bytes after the counts.
      // Names and line ends are not counted, so this is a lower bound. A stream that cannot tell
      // its position skips the test.
      if (end != std::streampos(-1) &&
          static_cast<unsigned long long>(species) * static_cast<unsigned long long>(sites) >
              static_cast<unsigned long long>(end - here))
        throw ResampleFailure("Unexpected End of File");
    }
    d.species_count = static_cast<int>(species);
    d.site_count = static_cast<int>(sites);
    try {
      d.replicate_weights.assign(static_cast<std::size_t>(sites), 0);
      d.species_names.assign(static_cast<std::size_t>(species), std::string(21, ' '));
    } catch (const std::bad_alloc&) {
      throw ResampleFailure("Error allocating memory");
    }

    const std::string folder = MakePrivateFolder();
    if (!folder.empty()) {
      run.folder_ = folder;
      s.resample_output_name = folder + "/" + (wanted.empty() ? std::string("replicates.out") : wanted);
      s.resample_output.open(s.resample_output_name, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
    if (folder.empty() || !s.resample_output.is_open()) {
      run.RemoveOutput();
      s.resample_output_name.clear();
      run.error = "Error output file..";
      return -1;
    }
    try {
      d.site_rows.assign(static_cast<std::size_t>(species), std::string(static_cast<std::size_t>(sites), '\0'));
    } catch (const std::bad_alloc&) {
      throw ResampleFailure("Error allocating memory");
    }
    ReadData(in, d, run.run);
  } catch (const ResampleFailure& failure) {
    // Rows read before the failure stay in run.data, but the empty file name makes
    // resample_write_replicate refuse to run.
    run.RemoveOutput();
    s.resample_output_name.clear();
    run.error = failure.what();
    return -1;
  }
  return 0;
}

void resample_draw_weights(ResampleRun& run) {
  ResampleSettings& s = run.settings;
  ResampleData& d = run.data;
  const int N = d.site_count;
  std::fill(d.replicate_weights.begin(), d.replicate_weights.end(), 0);
  if (s.resample_use_jackknife) {
    const double x = N * s.resample_fraction;
    long long m = 0;
    // A whole number of sites is used as it is. Otherwise a draw settles the fraction: 7 sites at
    // 0.5 give x = 3.5, so m is 4 when u is below 0.5 and 3 if not.
    if (std::fabs(x - std::trunc(x + 0.5)) <= 0.00001) {
      m = static_cast<long long>(std::trunc(x + 0.5));
    } else {
      const double u = random_uniform(s.resample_seed);
      m = static_cast<long long>(std::trunc(x)) + (x - std::trunc(x) > u ? 1 : 0);
    }
    double r = N, needed = static_cast<double>(m);
    // Each site is kept with probability needed / sites left, which yields exactly m sites. With 4
    // sites and m = 2, p starts at 1/2 and becomes 1/3 if site 1 is kept, 2/3 if not.
    double p = needed / r;
    for (int site = 1; site <= N; ++site) {
      const double u = random_uniform(s.resample_seed);
      if (u < p) {
        d.replicate_weights[site - 1] = 1;
        needed -= 1.0;
      }
      r -= 1.0;
      // No sites are left after the last one, and r = 0 would divide by zero.
      if (site < N) p = needed / r;
    }
  } else {
    const int b = s.resample_block_size > 0 ? s.resample_block_size : 1;
    // The division rounds down: 100 sites in blocks of 3 give 33 blocks, thus 99 sites. Blocks of
    // 1 are plain draws with replacement.
    const long long blocks = static_cast<long long>(std::trunc(N * s.resample_fraction / b));
    for (long long k = 0; k < blocks; ++k) {
      const double u = random_uniform(s.resample_seed);
      int start = static_cast<int>(std::trunc(u * N)) + 1;
      for (int j = 0; j < b; ++j) {
        ++d.replicate_weights[start - 1];
        // A block wraps round the end: with 10 sites, a block of 3 from site 9 takes 9, 10 and 1.
        if (++start > N) start = 1;
      }
    }
  }
}

int resample_write_replicate(ResampleRun& run) {
  ResampleSettings& s = run.settings;
  ResampleData& d = run.data;
  run.error.clear();
  // Tested before the draw, so a refused call leaves the seed as it was.
  if (s.resample_output_name.empty() || !s.resample_output.is_open() || d.site_rows.empty()) {
    run.error = "Error output file..";
    return -1;
  }
  resample_draw_weights(run);
  std::vector<int> list;
  // Weights {2, 0, 1} become the list {1, 1, 3}: repeated sites stand side by side, in the
  // original order.
  for (int site = 1; site <= d.site_count; ++site)
    for (int k = 0; k < d.replicate_weights[site - 1]; ++k) list.push_back(site);
  const int T = static_cast<int>(list.size());
  // Happens when the block size exceeds the number of sites to draw, as no whole block then fits.
  if (T == 0) {
    run.error = "ERROR: this replicate holds no site";
    return -1;
  }
  std::string out;
  char header[64];
  // The header gives the T sites of the replicate, which can be fewer than site_count.
  std::snprintf(header, sizeof header, "%5d %5d\n", d.species_count, T);
  out += header;
  WorkPoll poll = WorkPoll::Of(run.run);
  for (int first = 0; first < T; first += 60) {
    poll.Spend(60LL * d.species_count);
    const int last = std::min(first + 60, T);
    for (int i = 0; i < d.species_count; ++i) {
      out += first == 0 ? d.species_names[i] : std::string(20, ' ');
      for (int k = first; k < last; ++k) {
        out += d.site_rows[i][list[k] - 1];
        const int inLine = k - first + 1;
        // Groups of ten are set apart by a blank, with none after the sixtieth site, where the
        // line ends.
        if (inLine % 10 == 0 && inLine < 60) out += ' ';
      }
      out += '\n';
    }
    if (T > 60) out += '\n';
  }
  s.resample_output.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!s.resample_output) {
    run.error = "Error output file..";
    return -1;
  }
  return 0;
}

}  // namespace kauri
