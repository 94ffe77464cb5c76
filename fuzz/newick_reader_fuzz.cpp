// Feeds the Newick reader: the bytes are the text of a tree file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/NewickReader.h"
#include "platform/RecordingUi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kauri::RecordingUi ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kauri::CountNewickLeaves(text);
  kauri::NewickTree tree;
  (void)kauri::ParseNewickText(text, tree, ui);
  return 0;
}
