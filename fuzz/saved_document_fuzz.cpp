// Feeds a saved document (.kri) to the application's open path, then paints the window it opens.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/MainFrm.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kauri::RecordingUi ui;
  kauri::InMemorySettings settings;
  kauri::RecordingMainWindow window;
  kauri::CKauri14App app{ui, &settings};
  kauri::CMainFrame frame{app, window};
  if (!app.InitInstance(window, {})) return 0;
  kauri::CKauri14Doc* doc = app.OpenSavedDocument("/nowhere/fuzz.kri", std::vector<std::uint8_t>(data, data + size));
  if (doc != nullptr) (void)window.Paint(doc->Window());
  return 0;
}
