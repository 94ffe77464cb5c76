#include "app/Kauri14.h"

#include "app/CommandIds.h"

#ifndef KAURI_VERSION
#define KAURI_VERSION "0.1"
#endif

namespace kauri {

using namespace cmd;

namespace {

bool InRange(CommandId id, CommandId first, int count) { return id >= first && id < first + count; }

}  // namespace

CKauri14App::CKauri14App(Ui& ui) : m_ui(ui) {}

bool CKauri14App::InitInstance(MainWindow& window, const std::vector<std::string>& arguments) {
  m_bStarted = 0;
  m_pMainWnd = &window;
  window.SetTitle(kProgramName);
  // A file named on the command line opens before the window shows.
  if (!arguments.empty() && !arguments.front().empty()) OpenDocumentFile(arguments.front());
  window.ShowMaximized();
  // A matrix named on the command line stays out of the list that the method dialogs offer.
  MatrixNameList.clear();
  m_bStarted = 1;
  return true;
}

bool CKauri14App::OpenDocumentFile(const std::string& path) {
  if (m_pMainWnd != nullptr) {
    m_pMainWnd->SetStatusMessage("This version of Kauri cannot read files yet: \"" + path +
                                 "\" was not opened.");
  }
  return false;
}

EnablingState CKauri14App::Enabling(ActiveWindowKind active) const {
  EnablingState state;
  state.matrixListed = !MatrixNameList.empty();
  state.sequenceFileOpen = SequenceFileList.count != 0;
  state.active = active;
  return state;
}

CommandState CKauri14App::OnUpdateCommand(CommandId id, ActiveWindowKind active) const {
  CommandState state;
  state.enabled = IsEnabled(id, Enabling(active));
  if (InRange(id, kObjectColorFirst, kColorCount)) {
    state.checked = id == kObjectColorFirst + m_nObjectColor;
  } else if (InRange(id, kEdgeColorFirst, kColorCount)) {
    state.checked = id == kEdgeColorFirst + m_nEdgeColor;
  } else if (InRange(id, kReticulationColorFirst, kColorCount)) {
    state.checked = id == kReticulationColorFirst + m_nReticulationColor;
  } else if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1)) {
    state.checked = id == kDataFormatFirst + m_nDataFormat;
  } else if (id == kPhylipFormat) {
    state.checked = m_nDataFormat == 6;
  }
  return state;
}

void CKauri14App::OnCommand(CommandId id) {
  if (InRange(id, kObjectColorFirst, kColorCount)) {
    OnObjectColor(id);
  } else if (InRange(id, kEdgeColorFirst, kColorCount)) {
    OnEdgeColor(id);
  } else if (InRange(id, kReticulationColorFirst, kColorCount)) {
    OnReticulationColor(id);
  } else if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1)) {
    OnDataFormat(id);
  } else if (id == kPhylipFormat) {
    OnPhylipFormat();
  } else if (id == kAppAbout) {
    OnAppAbout();
  }
}

void CKauri14App::OnObjectColor(CommandId id) {
  if (InRange(id, kObjectColorFirst, kColorCount)) m_nObjectColor = id - kObjectColorFirst;
}

void CKauri14App::OnEdgeColor(CommandId id) {
  if (InRange(id, kEdgeColorFirst, kColorCount)) m_nEdgeColor = id - kEdgeColorFirst;
}

void CKauri14App::OnReticulationColor(CommandId id) {
  if (InRange(id, kReticulationColorFirst, kColorCount)) m_nReticulationColor = id - kReticulationColorFirst;
}

void CKauri14App::OnDataFormat(CommandId id) {
  if (InRange(id, kDataFormatFirst, kDataFormatLast - kDataFormatFirst + 1))
    m_nDataFormat = id - kDataFormatFirst;
}

void CKauri14App::OnPhylipFormat() { m_nDataFormat = 6; }

void CKauri14App::OnAppAbout() { m_ui.ShowAboutBox(AboutBox{"About Kauri", VersionLine()}); }

std::string CKauri14App::VersionLine() { return std::string(kProgramName) + " Version " + KAURI_VERSION; }

}  // namespace kauri
