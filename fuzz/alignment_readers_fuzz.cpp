// Feeds the alignment engine's readers: the first byte picks the sequence-file reader or the
// user-matrix reader, the rest is the file, written to a private temporary file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "alignment/ScoreMatrix.h"
#include "alignment/SequenceReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string path = "/tmp/kauri-alignment-fuzz-" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  kauri::alignment::AlignmentContext context;
  kauri::alignment::AlignmentState state(context);
  if (data[0] % 2 == 0) {
    context.settings.infile = path;
    (void)kauri::alignment::read_sequence_file(state);
  } else {
    (void)kauri::alignment::load_user_matrix_file(path, context.user_protein_matrix, context.user_protein_xref,
                                                  state.report);
  }
  std::remove(path.c_str());
  return 0;
}
