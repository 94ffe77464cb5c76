/*
 * Builds and runs the dialog that turns an open PHYLIP sequence file into a distance file. The
 * constructor adds the controls for every model, OnInitDialog shows those the chosen model needs,
 * and clicks on the two parameter radios show or hide the field for a. OnOK does the work in a
 * fixed order: check the fields, read the counts, allocate, read the sequences, compute the
 * matrix, ask for a target, write it and hand the path to the callback. A step that fails or is
 * cancelled makes it return false, so the callback only gets a path that was written.
 */
#include "sequences/CalcDistDlg.h"

#include <cstdlib>
#include <memory>

#include "engine/EngineContext.h"
#include "platform/FileRead.h"
#include "platform/RunStop.h"
#include "platform/Ui.h"
#include "sequences/CalculDistances.h"

namespace kauri {

// Called while the Dialog base is being constructed, before the members exist, so the caption may
// depend on the argument alone.
std::string CCalcDistDlg::CaptionFor(int model) {
  switch (model) {
    case kModelUncorrected: return "Computation of distances with Uncorrected distance model";
    case kModelJukesCantor: return "Computation of distances with Jukes-Cantor model";
    case kModelTajimaNei: return "Computation of distances with Tajima-Nei model";
    case kModelKimura2p: return "Computation of distances with Kimura 2-Parameter model";
    case kModelTamura: return "Computation of distances with Tamura model";
    case kModelJinNeiGamma: return "Computation of distances with Jin-Nei Gamma model";
    case kModelKimuraProtein: return "Computation of distances with Kimura Protein model";
    case kModelLogDet: return "Computation of distances with LogDet model";
    case kModelF84: return "Computation of distances with F84 model";
    default: return "Computation of distances";
  }
}

CCalcDistDlg::CCalcDistDlg(const std::vector<std::string>& paths, const int& count, const int& index, int model,
                           std::function<void(const std::string&)> openDocument, int threads)
    : Dialog(CaptionFor(model), 326, 106),
      m_paths(paths),
      m_count(count),
      m_index(index),
      m_model(model),
      m_openDocument(std::move(openDocument)),
      m_threads(threads) {
  Add(kIdOk, ControlKind::Button, "&Compute distances").Place(169, 85, 80, 14);
  Add(kIdCancel, ControlKind::Button, "C&ancel").Place(253, 85, 66, 14);
  Add(0, ControlKind::Label, "Input file :").Place(7, 19, 32, 8);
  Add(kFiles, ControlKind::ComboList).Place(50, 17, 269, 51);
  Add(kPenaltyLabel, ControlKind::Label, "Penalty of gaps :").Place(7, 39, 54, 8);
  Add(kPenalty, ControlKind::Edit).Place(67, 37, 29, 12);
  Add(kComputeALabel, ControlKind::Label, "Compute the value of the parameter a ?").Place(7, 49, 126, 8);
  Add(kComputeAYes, ControlKind::Radio, "Yes").Place(145, 50, 28, 10);
  // Both buttons of a pair carry the id of one of them as their group, which keeps this pair apart
  // from the missing-bases pair below.
  Find(kComputeAYes)->group = kComputeAYes;
  Add(kComputeANo, ControlKind::Radio, "No").Place(179, 50, 25, 10);
  Find(kComputeANo)->group = kComputeAYes;
  Add(kALabel, ControlKind::Label, "Parameter a  =").Place(230, 50, 49, 8);
  Add(kA, ControlKind::Edit).Place(287, 46, 30, 13);
  Add(kIgnoreMissing, ControlKind::Radio, "Ignore missing bases (denoted by ?)").Place(7, 58, 129, 10);
  Find(kIgnoreMissing)->group = kEstimateMissing;
  Add(kEstimateMissing, ControlKind::Radio, "PEMV estimation of missing bases").Place(7, 76, 123, 10);
  Find(kEstimateMissing)->group = kEstimateMissing;
  SetPrompts({
      {kIdOk, "Compute the distances, save them to a file you choose and open it"},
      {kIdCancel, "Close the dialog without computing"},
      {kFiles, "The open sequence file to compute the distances of"},
      {kPenalty, "What a gap against a base counts, between 0 and 1"},
      {kComputeAYes, "Estimate the gamma parameter a from the data"},
      {kComputeANo, "Use the value of a given beside"},
      {kA, "The gamma parameter a of the model"},
      {kIgnoreMissing, "Leave out the sites where a base is missing"},
      {kEstimateMissing, "Estimate the missing bases from the others (PEMV)"},
  });
}

void CCalcDistDlg::OnInitDialog() {
  // Everything optional is hidden first, so each case lists only what its model needs. A model
  // without a case, such as LogDet, is left with the file list and the two buttons.
  for (int id : {kPenaltyLabel, kPenalty, kComputeALabel, kComputeAYes, kComputeANo, kALabel, kA, kIgnoreMissing,
                 kEstimateMissing})
    Show(id, false);
  switch (m_model) {
    case kModelUncorrected:
      Show(kPenaltyLabel, true);
      Show(kPenalty, true);
      SetText(kPenalty, "0.5");
      break;
    case kModelJukesCantor:
      Show(kPenaltyLabel, true);
      Show(kPenalty, true);
      SetText(kPenalty, "0.5");
      Show(kIgnoreMissing, true);
      Show(kEstimateMissing, true);
      CheckRadio(kEstimateMissing);
      break;
    case kModelKimura2p:
      // The two buttons take the room of the hidden penalty row.
      Find(kIgnoreMissing)->Place(7, 43, 127, 9);
      Find(kEstimateMissing)->Place(7, 61, 143, 9);
      Show(kIgnoreMissing, true);
      Show(kEstimateMissing, true);
      CheckRadio(kEstimateMissing);
      break;
    case kModelJinNeiGamma:
      Show(kComputeALabel, true);
      Show(kComputeAYes, true);
      Show(kComputeANo, true);
      // The label and field for a stay hidden here because estimation is the initial choice;
      // OnComputeANo brings them up.
      CheckRadio(kComputeAYes);
      break;
    default: break;
  }

  // The non-empty paths, the current file selected wherever empty slots lie before it.
  std::vector<std::string> items;
  int selected = 0;
  // The count is capped at the vector's size so that the loop cannot index past its end.
  const int count = std::min<int>(m_count, static_cast<int>(m_paths.size()));
  for (int k = 0; k < count; ++k) {
    if (m_paths[static_cast<std::size_t>(k)].empty()) continue;
    // The list position differs from the slot number once an empty slot was skipped: with paths
    // "x", "", "y" and index 2, "y" becomes item 1. If the current slot is itself empty, the first
    // item stays selected.
    if (k == m_index) selected = static_cast<int>(items.size());
    items.push_back(m_paths[static_cast<std::size_t>(k)]);
  }
  SetItems(kFiles, std::move(items));
  SetSelection(kFiles, selected);
}

void CCalcDistDlg::OnControl(int id, ControlEvent event) {
  if (event != ControlEvent::Clicked) return;
  if (id == kComputeAYes) OnComputeAYes();
  if (id == kComputeANo) OnComputeANo();
}

void CCalcDistDlg::OnComputeAYes() {
  Show(kALabel, false);
  Show(kA, false);
}

// Each click on No puts 1.0 back in the field, a start value that passes the non-zero test in
// OnOK.
void CCalcDistDlg::OnComputeANo() {
  Show(kALabel, true);
  Show(kA, true);
  SetText(kA, "1.0");
}

// The whole text must be a number: "0.5" passes, while "0.5x" stops at the x and "abc" converts
// nothing, so both fail. value is overwritten even on failure, so callers must test the result
// before using it.
bool CCalcDistDlg::ParseNumber(const std::string& text, double& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  return end != begin && *end == '\0';
}

bool CCalcDistDlg::OnOK() {
  Ui& ui = *DialogUi();
  // Cleared on every attempt, then set to the field at fault when a number is refused.
  m_focusControl = 0;
  const std::string path = Text(kFiles);
  if (path.empty()) {
    ui.ShowMessage("No file is selected.");
    return false;
  }
  // These values go to the computation as they are when the model does not ask for them: penalty
  // 0.0, and a as -1.0, which also stands for an a to be estimated.
  double penalty = 0.0, a = -1.0;
  if (m_model == kModelUncorrected || m_model == kModelJukesCantor) {
    const std::string text = Text(kPenalty);
    if (text.empty() || !ParseNumber(text, penalty)) {
      if (text.empty()) ui.ShowMessage("The penalty is not seized.");
      else ui.ShowMessage("The penalty is not valid.", MessageIcon::Stop);
      m_focusControl = kPenalty;
      return false;
    }
  }
  const bool estimateA = GetCheck(kComputeAYes) != 0;
  if (m_model == kModelJinNeiGamma && !estimateA) {
    const std::string text = Text(kA);
    const bool parsed = !text.empty() && ParseNumber(text, a);
    // Zero is refused along with unreadable text; the messages below tell apart empty, unreadable
    // and zero, in that order.
    if (!parsed || a == 0.0) {
      if (text.empty()) ui.ShowMessage("Parameter a is not seized.");
      else if (!parsed) ui.ShowMessage("Parameter a is not valid.", MessageIcon::Stop);
      else ui.ShowMessage("Parameter a should not be null.");
      m_focusControl = kA;
      return false;
    }
  }
  if (m_model == kModelJinNeiGamma && estimateA) a = -1.0;

  auto in = std::make_unique<TextFileStream>(path);
  if (!*in) {
    ui.ShowMessage(WithReadFault("Impossible d'ouvrir le fichier " + path, in->Fault()));
    return false;
  }
  int n = 0, length = 0;
  // The counts come first because Allocate needs them before ReadPhylipSequences can fill the
  // buffers from the same stream.
  if (ReadSequenceCounts(*in, n, length, ui) != 0) return false;
  AlignedSequences data;
  if (!data.Allocate(n, length)) {
    ui.ShowMessage("Insufficient memory capacity.", MessageIcon::Stop);
    return false;
  }
  // A large file is computed in a window whose Cancel ends the computation; the dialog then
  // stays open, as after a cancelled save.
  EngineContext context(ui);
  // Declared after context, so it is destroyed before it on every early return. It may be null,
  // hence the test before Step.
  std::unique_ptr<CProgressDlg> progress = OpenDistancesProgress(ui, context, n, length, m_model);
  try {
    CCalculDistances calc(ui, m_threads, &context);
    bool nucleotide = true;
    if (calc.ReadPhylipSequences(*in, data, n, length, nucleotide, m_model, false) != 0) {
      CCalculDistances::FreeMatrices(data);
      return false;
    }
    // The sequences are in memory now, so the input stream is dropped before the computation and
    // the save.
    in.reset();
    // Coded as missingMode in SequenceModelParameters: 0 estimates the missing bases, 1 ignores
    // them.
    const int missing = GetCheck(kEstimateMissing) != 0 ? 0 : 1;
    if (ComputeModelDistances(calc, data, n, length, m_model, nucleotide, missing, penalty, a) != 0) return false;
    if (progress) progress->Step(1000);
  } catch (const RunCancelled&) {
    return false;
  }
  // Takes the progress window away before the save dialog opens.
  progress.reset();

  FileDialogRequest request;
  request.defaultExtension = ".txt";
  request.filter = "All files (*.*)|*.*||";
  request.hideReadOnly = true;
  request.confirmOverwrite = true;
  const std::optional<std::string> target = ui.GetSaveFileName(request);
  // Giving up the save discards the matrix, so another OK reads and computes everything again.
  if (!target) {
    CCalculDistances::FreeMatrices(data);
    return false;
  }
  std::string error;
  const bool written = CCalculDistances::WriteMatrix(data, n, *target, error);
  // The matrix is released on success and failure alike, before any message box waits for the
  // user; only error is needed from here on.
  CCalculDistances::FreeMatrices(data);
  if (!written) {
    ui.ShowMessage("The distance file " + *target + " cannot be written.\n" + error, MessageIcon::Stop);
    return false;
  }
  // The callback is optional; without one the file is written but not opened.
  if (m_openDocument) m_openDocument(*target);
  return true;
}

}  // namespace kauri
