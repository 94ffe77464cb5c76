// Writes the saved documents (.kri) of the saved_document_fuzz seeds with the application's own
// save code: the map of a Newick tree, and the report and map of a neighbor-joining run on a
// matrix of five objects. Run it from the source folder when the saved form changes:
//   build-fuzz/fuzz/seed_documents fuzz/corpus/saved_document_fuzz
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/BoxKauriDlg.h"
#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "app/Kauri14Doc.h"
#include "app/MainFrm.h"
#include "platform/Archive.h"
#include "platform/Dialog.h"
#include "platform/RecordingMainWindow.h"
#include "platform/RecordingUi.h"
#include "platform/Settings.h"

namespace {

// The process number in the name keeps two runs apart. The stream is a temporary closed at the end
// of its statement, so the text is written out before the path is returned; main removes the file.
std::string Temporary(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/kauri-seed-" + std::to_string(::getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Serializes before it opens the output, so a missing document or a failed Serialize leaves an
// existing seed file untouched.
bool Save(kauri::CKauri14Doc* doc, const std::string& path) {
  if (doc == nullptr) return false;
  kauri::Archive ar = kauri::Archive::ForStoring();
  if (!doc->Serialize(ar)) return false;
  const std::vector<std::uint8_t>& bytes = ar.Bytes();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_documents FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  kauri::RecordingUi ui;
  kauri::InMemorySettings settings;
  kauri::RecordingMainWindow window;
  kauri::CKauri14App app{ui, &settings};
  kauri::CMainFrame frame{app, window};
  if (!app.InitInstance(window, {})) return 1;

  const std::string tree =
      Temporary("five.new", "((Agathis:0.05,Wollemia:0.06):0.03,Araucaria:0.09,(Pinus:0.12,Taxus:0.11):0.04);");
  // The name is queued before the command runs, because the command takes it from the ui in place
  // of a file dialog.
  ui.QueueFileName(tree);
  frame.RunCommand(kauri::cmd::kOpenNewickFile);
  std::remove(tree.c_str());
  if (app.m_pMapDoc != nullptr) (void)window.Paint(app.m_pMapDoc->Window());
  if (!Save(app.m_pMapDoc, folder + "/newick-map.kri")) return 1;

  // These distances fit a tree exactly: ab + cd = 8 while ac + bd = ad + bc = 14, so neighbor
  // joining recovers the groups ab and de.
  const std::string matrix =
      Temporary("five.phy", "5\na 0 3 7 8 9\nb 3 0 6 7 8\nc 7 6 0 5 6\nd 8 7 5 0 3\ne 9 8 6 3 0\n");
  ui.QueueFileName(matrix);
  frame.RunCommand(kauri::cmd::kFileOpen);
  // Queued ahead of the command that opens the dialog; the method has to be chosen before OK
  // closes it.
  ui.QueueDialog([](kauri::Dialog& d) {
    d.UserClicked(kauri::CBoxKauriDlg::kMethodNj);
    d.UserClicked(kauri::kIdOk);
  });
  frame.RunCommand(kauri::cmd::kReconstructTree);
  std::remove(matrix.c_str());
  if (!Save(app.m_pResultDoc, folder + "/nj-report.kri")) return 1;
  if (app.m_pMapDoc != nullptr) (void)window.Paint(app.m_pMapDoc->Window());
  if (!Save(app.m_pMapDoc, folder + "/nj-map.kri")) return 1;
  // A recorded message makes the exit status 1 even when the three files were written, so a
  // problem the application reported is not missed.
  for (const std::string& message : ui.MessageTexts()) std::fprintf(stderr, "%s\n", message.c_str());
  return ui.MessageTexts().empty() ? 0 : 1;
}
