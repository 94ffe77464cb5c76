/*
 * Edits a copy of one sequence model's parameters in a dialog. The constructor creates the
 * controls whatever the model is; OnInitDialog then hides the parameter rows and shows, moves and
 * fills those the model uses. Clicks on the radios keep m_missingChoice and m_aChoice current, and
 * OnOK writes texts and choices back into m_values. It touches just the fields of the rows shown,
 * so the others leave the dialog as they came in.
 */
#include "sequences/ParamSeqModel.h"

#include <cstdio>
#include <cstdlib>

namespace kauri {

namespace {

// An untouched value can change through this text, since OnOK reads it back: 0.456 is shown as
// "0.46" and returns as 0.46.
std::string TwoDecimals(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

}  // namespace

// Static because the constructor needs the title for its base class, before the object exists. An
// unknown model gets "Dialog", and OnInitDialog then shows none of the parameter rows.
std::string CParamSeqModel::TitleFor(int model) {
  switch (model) {
    case kModelUncorrected: return "Update parameters for Uncorrected distance model";
    case kModelJukesCantor: return "Update parameters for Jukes-Cantor model";
    case kModelKimura2p: return "Update parameters for Kimura 2-Parameter model";
    case kModelJinNeiGamma: return "Update parameters for Jin-Nei Gamma model";
    default: return "Dialog";
  }
}

CParamSeqModel::CParamSeqModel(const SequenceModelParameters& values)
    : Dialog(TitleFor(values.model), 326, 78), m_values(values) {
  Add(kIdOk, ControlKind::Button, "&Update parameters").Place(169, 57, 80, 14);
  Add(kIdCancel, ControlKind::Button, "C&ancel").Place(253, 57, 66, 14);
  Add(kPenaltyLabel, ControlKind::Label, "Penalty of gaps :").Place(7, 11, 54, 8);
  Add(kPenalty, ControlKind::Edit).Place(67, 9, 29, 12);
  Add(kComputeALabel, ControlKind::Label, "Compute the value of the parameter a ?").Place(7, 21, 126, 8);
  Add(kComputeA, ControlKind::Radio, "Yes").Place(145, 20, 28, 10);
  // Both radios of the pair carry the id of the first as their group, the id under which
  // DoDataExchange ties them to m_aChoice.
  Find(kComputeA)->group = kComputeA;
  Add(kDontComputeA, ControlKind::Radio, "No").Place(179, 20, 25, 10);
  Find(kDontComputeA)->group = kComputeA;
  Add(kALabel, ControlKind::Label, "Parameter a  = ").Place(230, 20, 49, 8);
  Add(kA, ControlKind::Edit).Place(287, 18, 30, 13);
  // Data exchange numbers the radios of a group in this order: 1113 is choice 0, 1114 choice 1.
  Add(kEstimateMissing, ControlKind::Radio, "PEMV estimation of missing bases values").Place(7, 48, 145, 10);
  Find(kEstimateMissing)->group = kEstimateMissing;
  Add(kIgnoreMissing, ControlKind::Radio, "Ignore missing bases (denoted by ?)").Place(7, 30, 129, 10);
  Find(kIgnoreMissing)->group = kEstimateMissing;
  SetPrompts({
      {kIdOk, "Keep these parameters for the distances of the tree command"},
      {kIdCancel, "Keep the parameters as they were"},
      {kPenalty, "What a gap against a base counts, between 0 and 1"},
      {kComputeA, "Estimate the gamma parameter a from the data"},
      {kDontComputeA, "Use the value of a given beside"},
      {kA, "The gamma parameter a of the model"},
      {kIgnoreMissing, "Leave out the sites where a base is missing"},
      {kEstimateMissing, "Estimate the missing bases from the others (PEMV)"},
  });
}

void CParamSeqModel::DoDataExchange(DataExchange& dx) {
  dx.Radio(kEstimateMissing, m_missingChoice);
  dx.Radio(kComputeA, m_aChoice);
}

void CParamSeqModel::OnInitDialog() {
  for (int id : {kPenaltyLabel, kPenalty, kComputeALabel, kComputeA, kDontComputeA, kALabel, kA, kIgnoreMissing,
                 kEstimateMissing})
    Show(id, false);
  const int model = m_values.model;
  if (model == kModelUncorrected || model == kModelJukesCantor) {
    Show(kPenaltyLabel, true);
    Show(kPenalty, true);
    SetText(kPenalty, TwoDecimals(m_values.penalty));
  }
  if (model == kModelKimura2p) {
    // Moved to the top of the dialog, the first where the penalty row would be.
    Find(kIgnoreMissing)->Place(7, 11, 167, 10);
    Find(kEstimateMissing)->Place(7, 29, 167, 10);
  }
  if (model == kModelJukesCantor || model == kModelKimura2p) {
    Show(kIgnoreMissing, true);
    Show(kEstimateMissing, true);
    // A missingMode other than 1 selects choice 0, estimation; OnOK writes back 0 or 1.
    m_missingChoice = m_values.missingMode == 1 ? 1 : 0;
  }
  if (model == kModelJinNeiGamma) {
    // The question is the only row: at the top, where the penalty row would be.
    for (int id : {kComputeALabel, kComputeA, kDontComputeA, kALabel, kA}) {
      DialogControl* c = Find(id);
      // One common shift keeps the controls' offsets: the question goes from y 21 to 11, the
      // radios from 20 to 10, the edit from 18 to 8.
      c->Place(c->x, c->y - 10, c->width, c->height);
    }
    Show(kComputeALabel, true);
    Show(kComputeA, true);
    Show(kDontComputeA, true);
    SetText(kA, TwoDecimals(m_values.a));
    if (m_values.aGiven == 1) {
      m_aChoice = 1;
      Show(kALabel, true);
      Show(kA, true);
    } else {
      m_aChoice = 0;
    }
  }
  // Comes last because it carries the choices set above to the radios.
  UpdateData(false);
}

void CParamSeqModel::OnControl(int id, ControlEvent event) {
  if (event != ControlEvent::Clicked) return;
  switch (id) {
    case kComputeA: OnComputeA(); break;
    case kDontComputeA: OnDontComputeA(); break;
    case kEstimateMissing: OnEstimateMissing(); break;
    case kIgnoreMissing: OnIgnoreMissing(); break;
    default: break;
  }
}

void CParamSeqModel::OnComputeA() {
  // The text of the edit stays behind while hidden; with m_aChoice at 0, OnOK ignores it.
  Show(kALabel, false);
  Show(kA, false);
  m_aChoice = 0;
}

void CParamSeqModel::OnDontComputeA() {
  Show(kALabel, true);
  Show(kA, true);
  m_aChoice = 1;
  // Runs at each click on "No", so a value typed before gives way to 1.0.
  SetText(kA, "1.0");
}

bool CParamSeqModel::OnOK() {
  // Brings the radios' state into the two choices, which the lines below rely on.
  UpdateData(true);
  const int model = m_values.model;
  // atof gives 0.0 for a text that does not begin with a number.
  if (model == kModelUncorrected || model == kModelJukesCantor) m_values.penalty = std::atof(Text(kPenalty).c_str());
  if (model == kModelJukesCantor || model == kModelKimura2p) m_values.missingMode = m_missingChoice != 0 ? 1 : 0;
  if (model == kModelJinNeiGamma) {
    if (m_aChoice == 1) {
      m_values.aGiven = 1;
      m_values.a = std::atof(Text(kA).c_str());
    } else {
      m_values.aGiven = 0;
      // With aGiven at 0 the value -1.0 replaces the former a, so no old value passes for a given
      // one.
      m_values.a = -1.0;
    }
  }
  return true;
}

}  // namespace kauri
