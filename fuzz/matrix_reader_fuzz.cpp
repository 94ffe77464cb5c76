// Feeds the distance-matrix reader: the first byte picks the layout, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/DistanceMatrixReader.h"
#include "platform/RecordingUi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kauri::RecordingUi ui;
  const int format = data[0] % 8;  // 7 stands for a value outside the layouts
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)kauri::ReadDistanceMatrixText(text, format, ui);
  return 0;
}
