// Opens a Newick tree through the application's command, then paints its map: the first byte
// picks the map kind, the lengths option, the inner labels, the root and a zoom step; the rest is
// the text of the tree, written to a file of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/MainFrm.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kauri::RecordingUi ui;
  kauri::InMemorySettings settings;
  kauri::RecordingMainWindow window;
  kauri::CKauri14App app{ui, &settings};
  kauri::CMainFrame frame{app, window};
  if (!app.InitInstance(window, {})) return 0;
  const std::uint8_t options = data[0];
  static const std::string path = "/tmp/kauri-fuzz-tree-" + std::to_string(::getpid()) + ".new";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                               static_cast<std::streamsize>(size - 1));
  ui.QueueFileName(path);
  frame.RunCommand(kauri::cmd::kOpenNewickFile);
  kauri::CKauri14Doc* doc = app.m_pMapDoc;
  if (doc == nullptr) return 0;
  static constexpr char kKinds[4] = {'H', 'V', 'A', 'R'};
  doc->m_cMapKind = kKinds[options & 3];
  doc->m_cProportional = (options & 4) != 0 ? 'N' : 'O';
  doc->m_cInternalLabels = (options & 8) != 0 ? 'N' : 'O';
  doc->m_nRoot = (options >> 4) & 7;
  (void)window.Paint(doc->Window());
  if ((options & 0x80) != 0) frame.RunCommand(kauri::cmd::kZoomOut);
  (void)window.Paint(doc->Window());
  return 0;
}
