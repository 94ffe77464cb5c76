/*
 * Builds and drives an alignment dialog: values pass from the shared settings into members, from
 * members to controls, and back on acceptance. The per-type fields exist twice, for protein and
 * for DNA, and m_fieldsDna tells which of the two sets is on screen. Handlers that refresh the
 * screen first pull in what the user has typed, because UpdateData(false) overwrites the controls
 * from the members. OnOK checks the paths, stores both sets, reads the input again and runs the
 * alignment behind a progress window. The path of the result goes to the callback after a run that
 * succeeded and was not cancelled.
 */
#include "alignment/FormAlignment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <tuple>

#include "alignment/AlignmentRun.h"
#include "platform/BackgroundWork.h"
#include "platform/FileNames.h"
#include "platform/FileRead.h"
#include "platform/Ui.h"

namespace kauri::alignment {

namespace {

// Shown in slow mode and hidden in fast mode. These share dialog space with the fast controls, so
// a new control must join one of the two lists if it is to follow the mode.
const std::vector<int> kSlowControls = {
    CFormAlignment::kNegativeLabel, CFormAlignment::kNegative,      CFormAlignment::kGapOpeningLabel,
    CFormAlignment::kGapOpening,    CFormAlignment::kGapExtensionLabel, CFormAlignment::kGapExtension,
    CFormAlignment::kDelayLabel,    CFormAlignment::kDelay,         CFormAlignment::kTransitionLabel,
    CFormAlignment::kTransition,    CFormAlignment::kProteinBox,    CFormAlignment::kBlosum,
    CFormAlignment::kPam,           CFormAlignment::kGonnet,        CFormAlignment::kIdentity,
    CFormAlignment::kUserProtein,   CFormAlignment::kLoadProtein,   CFormAlignment::kProteinFile,
    CFormAlignment::kDnaBox,        CFormAlignment::kIub,           CFormAlignment::kIdentityDna,
    CFormAlignment::kUserDna,       CFormAlignment::kLoadDna,       CFormAlignment::kDnaFile};
const std::vector<int> kFastControls = {
    CFormAlignment::kGapPenaltyLabel, CFormAlignment::kGapPenalty,   CFormAlignment::kKtupleLabel,
    CFormAlignment::kKtuple,          CFormAlignment::kTopDiagonalsLabel, CFormAlignment::kTopDiagonals,
    CFormAlignment::kWindowLabel,     CFormAlignment::kWindow};

// The combo lists the fast mode first, so index 0 means fast wherever the selection is set or
// tested.
constexpr const char* kFastMode = "Fast-Approximate";
constexpr const char* kSlowMode = "Slow-Accurate";
constexpr const char* kAllFiles = "All files (*.*)|*.*||";

// A 32-bit setting as the field shows it: the shortest decimal that reads back as that float.
double Shown(float value) {
  // A plain widening of 0.1f would show as 0.10000000149. Six digits give "0.1", which reads back
  // as the same float, so the loop stops there and 0.1 is returned. Nine digits are enough for any
  // finite float, which is why the loop needs no further fallback.
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return std::strtod(text, nullptr);
}

// Drops the fraction toward zero, so 2.9 becomes 2. The value must fit an int, which the field
// limits of at most 500 ensure.
int Truncated(double value) { return static_cast<int>(value); }

}  // namespace

// One table holds the id, limits and member of the numeric fields, and the constructor, the
// exchange and both validators work from it. The order matters: DoDataExchange names entries 0 to
// 2 by position and loops from 3, so moving a row across that border means changing it too.
const std::array<CFormAlignment::Field, 8>& CFormAlignment::Fields() {
  // In the order the exchange checks them.
  static const std::array<Field, 8> fields = {{
      {kGapExtension, 0, 100, &CFormAlignment::m_gapExtension},
      {kDelay, 0, 100, &CFormAlignment::m_delayDivergent},
      {kTransition, 0, 1, &CFormAlignment::m_transitionWeight},
      {kGapPenalty, 1, 500, &CFormAlignment::m_gapPenalty},
      {kKtuple, 1, 2, &CFormAlignment::m_ktuple},
      {kTopDiagonals, 1, 50, &CFormAlignment::m_topDiagonals},
      {kWindow, 1, 50, &CFormAlignment::m_windowSize},
      {kGapOpening, 0, 100, &CFormAlignment::m_gapOpening},
  }};
  return fields;
}

// Lays out the controls without filling in values; OnInitDialog does that later. The open file
// paths and the list-full flag are snapshots taken by the caller, which OnOK tests before it
// starts a run.
CFormAlignment::CFormAlignment(AlignmentContext& context, std::vector<std::string> openFiles, bool listFull,
                               std::function<void(const std::string&)> openResult)
    : Dialog("Multiple Alignment", 330, 280),
      m_context(context),
      m_state(context),
      m_openFiles(std::move(openFiles)),
      m_listFull(listFull),
      m_openResult(std::move(openResult)) {
  Add(kInputFile, ControlKind::Button, "&Input file").Place(7, 7, 56, 14);
  Add(kInputPath, ControlKind::Edit).Place(68, 7, 254, 14).readOnly = true;
  Add(kFormatsLabel, ControlKind::Label, "7 input formats accepted : FASTA (Pearson), NBRF/PIR, EMBL/SwissProt, GDE, ALN, GCG/MSF, RSF.")
      .Place(7, 25, 315, 8);
  Add(kOutputFile, ControlKind::Button, "&Output file").Place(7, 38, 56, 14);
  Add(kOutputPath, ControlKind::Edit).Place(68, 38, 254, 14);
  Add(kPhylipLabel, ControlKind::Label,
      "results are in the PHYLIP format. _____________________________________________________________________________")
      .Place(7, 56, 315, 8);
  Add(kPairwiseLabel, ControlKind::Label, "Pairwise Alignments").Place(7, 72, 80, 8);
  Add(kPairwiseMode, ControlKind::ComboList).Place(92, 70, 90, 60).items = {kFastMode, kSlowMode};

  // Labelled fields, one a row: the slow mode's, then the fast mode's in the same place.
  const auto fields = [this](const std::vector<std::tuple<int, const char*, int>>& rows) {
    // Both calls start again at 92, so the fast rows lie on top of the slow ones and ShowMode must
    // keep one set hidden. Rows are 18 apart: the third label sits at 92 + 36 = 128 and its edit
    // at 126.
    int top = 92;
    for (const auto& [label, text, edit] : rows) {
      Add(label, ControlKind::Label, text).Place(7, top, 110, 8);
      // The negative matrix choice is the one row that is a list and not an edit. "ON" is index 0,
      // which OnInitDialog and OnOK rely on.
      if (edit == kNegative)
        Add(edit, ControlKind::ComboList).Place(122, top - 2, 40, 40).items = {"ON", "OFF"};
      else
        Add(edit, ControlKind::Edit).Place(122, top - 2, 40, 12);
      top += 18;
    }
  };
  fields({{kNegativeLabel, "Use Negative Matrix", kNegative},
          {kGapOpeningLabel, "Gap Opening (0-100)", kGapOpening},
          {kGapExtensionLabel, "Gap Extention (0-100)", kGapExtension},
          {kDelayLabel, "Delay Divergent Sequence (%)", kDelay},
          {kTransitionLabel, "DNA Transition Weight (0-1)", kTransition}});

  // A group box of radios, one under the other, with its load button and the label of its file.
  const auto matrix_box = [this](int box, const char* caption, int top, int height,
                                 const std::vector<std::pair<int, const char*>>& radios, int width) {
    Add(box, ControlKind::GroupBox, caption).Place(172, top, 150, height);
    for (std::size_t i = 0; i < radios.size(); ++i) {
      DialogControl& radio = Add(radios[i].first, ControlKind::Radio, radios[i].second);
      // Radios are 12 apart, starting 11 below the top of the box. The fifth protein radio lands
      // at 84 + 11 + 48 = 143, just above the load button at 157.
      radio.Place(180, top + 11 + 12 * static_cast<int>(i), width, 10);
      // The group is known by the id of its first radio. DoDataExchange passes that same id,
      // kBlosum or kIub, so the first entry of a list must stay first.
      radio.group = radios.front().first;
      radio.box = box;
    }
  };
  matrix_box(kProteinBox, "Protein Weight Matrix", 84, 100,
             {{kBlosum, "BLOSUM series"}, {kPam, "PAM series"}, {kGonnet, "Gonnet series"},
              {kIdentity, "Identity matrix"}, {kUserProtein, "User defined"}},
             90);
  Add(kLoadProtein, ControlKind::Button, "Load &Protein Matrix").Place(180, 157, 84, 14).box = kProteinBox;
  Add(kProteinFile, ControlKind::Label, "").Place(180, 173, 138, 8).box = kProteinBox;
  matrix_box(kDnaBox, "DNA Weight Matrix", 188, 62, {{kIub, "IUB"}, {kIdentityDna, "Identity"}, {kUserDna, "User defined"}},
             60);
  Add(kLoadDna, ControlKind::Button, "Load &DNA Matrix").Place(242, 209, 74, 14).box = kDnaBox;
  Add(kDnaFile, ControlKind::Label, "").Place(180, 238, 138, 8).box = kDnaBox;

  fields({{kGapPenaltyLabel, "Gap Penalty (1-500)", kGapPenalty},
          {kKtupleLabel, "K-Tuple Size (1-2)", kKtuple},
          {kTopDiagonalsLabel, "Top Diagonals (1-50)", kTopDiagonals},
          {kWindowLabel, "Window Size (1-50)", kWindow}});

  Add(kIdOk, ControlKind::Button, "&Align sequences").Place(166, 258, 80, 14);
  Add(kIdCancel, ControlKind::Button, "&Cancel").Place(252, 258, 70, 14);
  // Copies the limits from the table onto the controls, so they match the ranges that
  // ValidateField and PullValidFields pass. Find must succeed here, so this has to follow the Add
  // calls above.
  for (const Field& f : Fields()) {
    DialogControl* c = Find(f.id);
    c->minimum = f.low;
    c->maximum = f.high;
  }
  SetPrompts({
      {kIdOk, "Align the sequences of the input file, write the alignment and open it"},
      {kIdCancel, "Close the dialog without aligning"},
      {kInputFile, "Choose the file of sequences to align"},
      {kInputPath, "The file of sequences to align"},
      {kOutputFile, "Choose the file the alignment is written to"},
      {kOutputPath, "The file the alignment is written to, in PHYLIP form"},
      {kPairwiseMode, "How the sequences are compared two by two to build the guide tree"},
      {kNegative, "Use the substitution matrix with its negative values"},
      {kGapOpening, "The cost of opening a gap in the multiple alignment"},
      {kGapExtension, "The cost of making a gap one residue longer"},
      {kDelay, "Sequences at most this percent identical to all others are added last"},
      {kTransition, "The score of a transition (A-G, C-T) as a share of a match, for DNA"},
      {kBlosum, "The BLOSUM matrices, chosen by the identity of the groups aligned"},
      {kPam, "The PAM matrices, chosen by the identity of the groups aligned"},
      {kGonnet, "The Gonnet matrices, chosen by the identity of the groups aligned"},
      {kIdentity, "Score identical residues only"},
      {kUserProtein, "A protein matrix read from a file you choose"},
      {kLoadProtein, "Read a protein substitution matrix from a file"},
      {kIub, "The IUB matrix: bases that share a possible base match"},
      {kIdentityDna, "Score identical bases only"},
      {kUserDna, "A DNA matrix read from a file you choose"},
      {kLoadDna, "Read a DNA substitution matrix from a file"},
      {kGapPenalty, "The cost of a gap between k-tuple matches (fast mode)"},
      {kKtuple, "The length of the words matched (fast mode)"},
      {kTopDiagonals, "The number of best diagonals kept (fast mode)"},
      {kWindow, "The diagonals kept around each best one (fast mode)"},
  });
}

void CFormAlignment::ShowMessage(const std::string& text, MessageIcon icon) {
  if (Ui* ui = DialogUi()) ui->ShowMessage(text, icon);
}

// Changes visibility and nothing else. Values in hidden fields are kept, and they still take part
// in the exchange and in what OnOK stores.
void CFormAlignment::ShowMode(bool fast) {
  for (const int id : kSlowControls) Show(id, !fast);
  for (const int id : kFastControls) Show(id, fast);
}

// The two gap costs go through Shown to avoid the stray digits of a widened float; the other four
// values are copied as they are.
CFormAlignment::TypeValues CFormAlignment::StoredValues(bool dna) const {
  const EngineSettings& s = m_context.settings;
  TypeValues v;
  v.gapOpening = Shown(dna ? s.gapopen_dna : s.gapopen_protein);
  v.gapExtension = Shown(dna ? s.gapext_dna : s.gapext_protein);
  v.gapPenalty = dna ? s.pairgap_dna : s.pairgap_protein;
  v.ktuple = dna ? s.ktuple_dna : s.ktuple_protein;
  v.topDiagonals = dna ? s.topdiags_dna : s.topdiags_protein;
  v.window = dna ? s.window_dna : s.window_protein;
  return v;
}

CFormAlignment::TypeValues CFormAlignment::TypedValues() const {
  // The order must match the declaration of TypeValues. All six are doubles, so two swapped names
  // would still compile and would put values in the wrong fields.
  return {m_gapOpening, m_gapExtension, m_gapPenalty, m_ktuple, m_topDiagonals, m_windowSize};
}

void CFormAlignment::ShowTypeValues(const TypeValues& v) {
  m_gapOpening = v.gapOpening;
  m_gapExtension = v.gapExtension;
  m_gapPenalty = v.gapPenalty;
  m_ktuple = v.ktuple;
  m_topDiagonals = v.topDiagonals;
  m_windowSize = v.window;
}

// The reverse of StoredValues: gap costs narrow to float and the other four lose their fraction,
// so a window typed as 4.9 is stored as 4.
void CFormAlignment::StoreTypeValues(const TypeValues& v, bool dna) {
  EngineSettings& s = m_context.settings;
  (dna ? s.gapopen_dna : s.gapopen_protein) = static_cast<float>(v.gapOpening);
  (dna ? s.gapext_dna : s.gapext_protein) = static_cast<float>(v.gapExtension);
  (dna ? s.ktuple_dna : s.ktuple_protein) = Truncated(v.ktuple);
  (dna ? s.window_dna : s.window_protein) = Truncated(v.window);
  (dna ? s.topdiags_dna : s.topdiags_protein) = Truncated(v.topDiagonals);
  (dna ? s.pairgap_dna : s.pairgap_protein) = Truncated(v.gapPenalty);
}

void CFormAlignment::OnInitDialog() {
  EngineSettings& s = m_context.settings;
  SetSelection(kPairwiseMode, s.quicktree ? 0 : 1);
  ShowMode(s.quicktree);
  init_engine_io(m_state);
  SetSelection(kNegative, s.negative ? 0 : 1);
  m_fieldsDna = m_context.is_dna;
  activate_dialog_values(s, m_fieldsDna);
  // Slot 0 holds protein and slot 1 holds DNA. Both are filled at the start, so a later change of
  // type finds values ready to show.
  m_typed = {StoredValues(false), StoredValues(true)};
  ShowTypeValues(m_typed[m_fieldsDna ? 1 : 0]);
  m_delayDivergent = s.maxdiv;
  m_transitionWeight = Shown(s.transweight);
  // A file name is shown just for a user matrix, which is menu 3 for DNA and menu 5 for protein.
  // With a built-in matrix the label stays blank.
  Find(kDnaFile)->label = s.dnamatrix.menu == 3 ? s.dnamatrix.name : std::string();
  Find(kProteinFile)->label = s.matrix.menu == 5 ? s.matrix.name : std::string();
  // Menus count from 1 and radio indexes from 0, so protein menu 5 becomes index 4, the "User
  // defined" radio. OnOK adds the 1 back.
  m_proteinMatrix = s.matrix.menu - 1;
  m_dnaMatrix = s.dnamatrix.menu - 1;
  // With an error code, a current folder that cannot be read does not throw; the output then falls
  // back to the bare file name.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  m_output = error ? std::string("Output.txt") : (folder / "Output.txt").string();
  // An opening starts without an input, even if the settings still hold the path of an earlier
  // run, so the user has to choose a file before OnOK goes on.
  m_input.clear();
  UpdateData(false);
}

// The same list serves both directions: UpdateData(true) reads the controls into the members and
// UpdateData(false) writes the members out. The two matrix radios come between the third and
// fourth numeric fields.
void CFormAlignment::DoDataExchange(DataExchange& dx) {
  const auto& f = Fields();
  dx.Double(f[0].id, m_gapExtension);
  dx.Double(f[1].id, m_delayDivergent);
  dx.Double(f[2].id, m_transitionWeight);
  dx.Radio(kBlosum, m_proteinMatrix);
  dx.Radio(kIub, m_dnaMatrix);
  for (std::size_t i = 3; i < f.size(); ++i) dx.Double(f[i].id, this->*f[i].value);
  dx.Text(kInputPath, m_input);
  dx.Text(kOutputPath, m_output);
}

void CFormAlignment::PullValidFields() {
  for (const Field& f : Fields()) {
    // A new exchange for each field keeps one bad entry from affecting the rest. If the gap
    // penalty reads 700, the limit of 500 rejects it and the member keeps its earlier value, while
    // the other valid fields are still taken. The next UpdateData(false) then puts that earlier
    // value back on screen. No message is shown.
    DataExchange dx(*this, true);
    double value = 0;
    dx.Double(f.id, value, f.low, f.high);
    if (!dx.Failed()) this->*f.value = value;
  }
  m_output = Text(kOutputPath);
}

// Ids outside the table pass as valid, so OnControl can send any control that loses focus here. A
// good value is stored in its member at once; a bad one leaves the member unchanged.
bool CFormAlignment::ValidateField(int id) {
  for (const Field& f : Fields()) {
    if (f.id != id) continue;
    DataExchange dx(*this, true);
    double value = 0;
    dx.Double(id, value, f.low, f.high);
    if (dx.Failed()) {
      ShowMessage(dx.Message(), MessageIcon::Exclamation);
      RequestFocus(id);
      return false;
    }
    this->*f.value = value;
  }
  return true;
}

void CFormAlignment::OnControl(int id, ControlEvent event) {
  if (event == ControlEvent::FocusLost) {
    ValidateField(id);
    return;
  }
  if (event == ControlEvent::SelectionChanged && id == kPairwiseMode) {
    OnSelchangePairwiseMode();
    return;
  }
  if (event != ControlEvent::Clicked) return;
  switch (id) {
    case kInputFile: OnInputFile(); break;
    case kOutputFile: OnOutputFile(); break;
    case kBlosum:
    case kPam:
    case kGonnet:
    case kIdentity: OnProteinMatrix(id); break;
    case kIub:
    case kIdentityDna: OnDnaMatrix(id); break;
    // A click on a "User defined" radio has already moved the mark, so these two calls ask for it
    // to be put back if no matrix is loaded. The load buttons below move no mark and pass false.
    case kUserProtein: OnUserMatrix(true, true); break;
    case kUserDna: OnUserMatrix(false, true); break;
    case kLoadProtein: OnUserMatrix(true, false); break;
    case kLoadDna: OnUserMatrix(false, false); break;
    default: break;
  }
}

void CFormAlignment::OnSelchangePairwiseMode() { ShowMode(GetSelection(kPairwiseMode) == 0); }

// Relies on the four ids from kBlosum to kIdentity being consecutive: kPam gives index 1 and
// "pam". The "User defined" radio must not come here, as its index 4 is past the end of the names.
// The name goes into the settings now, while the menu number follows in OnOK from the index kept
// here.
void CFormAlignment::OnProteinMatrix(int id) {
  static constexpr const char* kNames[] = {"blosum", "pam", "gonnet", "id"};
  Find(kProteinFile)->label.clear();
  m_context.settings.matrix.name = kNames[id - kBlosum];
  m_proteinMatrix = id - kBlosum;
}

void CFormAlignment::OnDnaMatrix(int id) {
  Find(kDnaFile)->label.clear();
  m_context.settings.dnamatrix.name = id == kIub ? "iub" : "identity";
  m_dnaMatrix = id - kIub;
}

void CFormAlignment::OnUserMatrix(bool protein, bool restore) {
  Ui* ui = DialogUi();
  if (ui == nullptr) return;
  int& index = protein ? m_proteinMatrix : m_dnaMatrix;
  const int label = protein ? kProteinFile : kDnaFile;
  // The index member still holds the former choice, so UpdateData(false) marks that radio again.
  // Typed values are pulled first, or the same call would wipe them out.
  const auto back = [&] {
    if (!restore) return;
    PullValidFields();
    UpdateData(false);
    RequestFocus(label);
  };
  const std::optional<std::string> path = ui->GetOpenFileName(FileDialogRequest::WithFilter(kAllFiles, ".*"));
  if (!path) {
    back();
    return;
  }
  // Without this, a message left by an earlier operation would pass for a warning about this
  // matrix.
  m_state.report.Clear();
  const bool read = protein ? open_user_matrix(m_state, *path, m_context.user_protein_matrix, m_context.user_protein_xref)
                            : open_user_matrix(m_state, *path, m_context.user_dna_matrix, m_context.user_dna_xref);
  if (!read) {
    ShowMessage(m_state.report.engine_message);
    back();
    return;
  }
  // A letter the reader did not know is left out of the matrix: say so.
  if (!m_state.report.engine_message.empty()) ShowMessage(m_state.report.engine_message, MessageIcon::Exclamation);
  MatrixChoice& choice = protein ? m_context.settings.matrix : m_context.settings.dnamatrix;
  // Name, menu, index and label change together once the matrix has been read. Menu and index
  // differ by 1 here as well, so OnOK derives the same menu again.
  choice.name = *path;
  choice.menu = protein ? 5 : 3;
  index = protein ? 4 : 2;
  Find(label)->label = *path;
  PullValidFields();
  UpdateData(false);
}

void CFormAlignment::OnInputFile() {
  Ui* ui = DialogUi();
  if (ui == nullptr) return;
  const std::optional<std::string> path = ui->GetOpenFileName(FileDialogRequest::WithFilter(kAllFiles, ".*"));
  if (!path) return;
  // Must come before the exchange of type values further down, which saves the members as what the
  // user typed for the old type.
  PullValidFields();
  // load_sequences is given just the state, so the path reaches it through the settings.
  m_context.settings.infile = *path;
  m_state.report.Clear();
  int read = 0;
  bool threw = false;
  // An exception from the reader is turned into an error status, so it takes the same path as an
  // ordinary failed read, but with its own text and no icon.
  try {
    read = load_sequences(m_state);
  } catch (const std::exception&) {
    threw = true;
    m_state.report.Set(kStatusError, "   Check your data file.\nPossibly incorrect data format.");
  }
  // Both tests are needed: an error status rejects the file even when the count is positive. The
  // saved type values and m_fieldsDna are left alone, so the fields keep the set they show.
  if (read <= 0 || m_state.report.engine_status == kStatusError) {
    // Nothing usable was read: no input is left in use.
    ShowMessage(m_state.report.engine_message, threw ? MessageIcon::None : MessageIcon::Stop);
    m_input.clear();
    UpdateData(false);
    RequestFocus(kInputFile);
    return;
  }
  if (!m_state.report.engine_message.empty()) ShowMessage(m_state.report.engine_message, MessageIcon::Exclamation);
  m_input = *path;
  SetSelection(kNegative, m_context.settings.negative ? 0 : 1);
  // The fields switch to the values of the type just read; what was typed for the other stays.
  m_typed[m_fieldsDna ? 1 : 0] = TypedValues();
  // The old set must be saved before this flag changes, or it would land in the wrong slot. If 12
  // is typed for gap opening with protein and a DNA file is then chosen, 12 goes to slot 0 and
  // slot 1 is shown; a later protein file brings 12 back.
  m_fieldsDna = m_context.is_dna;
  ShowTypeValues(m_typed[m_fieldsDna ? 1 : 0]);
  UpdateData(false);
}

void CFormAlignment::OnOutputFile() {
  Ui* ui = DialogUi();
  if (ui == nullptr) return;
  FileDialogRequest request = FileDialogRequest::WithFilter(kAllFiles, "txt");
  request.confirmOverwrite = true;
  const std::optional<std::string> path = ui->GetSaveFileName(request);
  // Runs even when the file dialog is cancelled, so that the refresh keeps what was typed. It also
  // reads the output edit into m_output, so the chosen path has to be assigned after it.
  PullValidFields();
  if (path) m_output = *path;
  UpdateData(false);
}

// Returning false keeps the dialog open for another try. The checks on paths and on room in the
// list come before the values are stored and before any long work.
bool CFormAlignment::OnOK() {
  if (!UpdateData(true)) return false;
  if (m_input.empty()) {
    ShowMessage("No sequences loaded");
    RequestFocus(kInputPath);
    return false;
  }
  if (m_output.empty()) {
    ShowMessage("No output file");
    RequestFocus(kOutputPath);
    return false;
  }
  for (const std::string& open : m_openFiles) {
    if (!SameFile(open, m_output)) continue;
    ShowMessage(m_output + " is already open\nChange the name of Output file");
    RequestFocus(kOutputPath);
    return false;
  }
  // The result would otherwise replace the sequences it is made from.
  if (SameFile(m_input, m_output)) {
    ShowMessage(m_output + " is the input file\nChange the name of Output file");
    RequestFocus(kOutputPath);
    return false;
  }
  // Checked before the run, because the finished alignment is to be opened and would find no room.
  if (m_listFull) {
    ShowMessage("You reached the maximum number of open files (50) !");
    return false;
  }
  Ui& ui = *DialogUi();
  // Only a regular file can be replaced; anything else there is refused by the run. Asked of stat,
  // which never waits on a FIFO.
  if (IsRegularFile(m_output) &&
      ui.ShowMessage(m_output + " already exists. \nDo you want to replace it ?", MessageIcon::None,
                     MessageButtons::YesNo) != MessageResult::Yes)
    return false;

  EngineSettings& s = m_context.settings;
  s.quicktree = GetSelection(kPairwiseMode) == 0;
  s.negative = GetSelection(kNegative) == 0;
  // The setting is a whole percentage, so 30.5 is stored as 30.
  s.maxdiv = Truncated(m_delayDivergent);
  s.transweight = static_cast<float>(m_transitionWeight);
  s.matrix.menu = m_proteinMatrix + 1;
  s.dnamatrix.menu = m_dnaMatrix + 1;
  // The set on screen is saved to its slot first; then both slots are stored, so values typed for
  // the type not shown are kept too.
  m_typed[m_fieldsDna ? 1 : 0] = TypedValues();
  StoreTypeValues(m_typed[0], false);
  StoreTypeValues(m_typed[1], true);

  s.infile = m_input;
  m_state.report.Clear();
  // The file is read again here because it may have changed since it was chosen. A failure ends
  // the attempt before any output is written.
  if (load_sequences(m_state) <= 0 || m_state.report.engine_status == kStatusError) {
    ShowMessage(m_state.report.engine_message);
    return false;
  }
  if (!m_state.report.engine_message.empty()) ShowMessage(m_state.report.engine_message);
  // The file may have changed type since it was chosen: the fields' values go with their type.
  if (m_context.is_dna != m_fieldsDna) {
    // The settings already hold both sets, so the fields are all that has to catch up with the new
    // type.
    m_fieldsDna = m_context.is_dna;
    ShowTypeValues(m_typed[m_fieldsDna ? 1 : 0]);
    UpdateData(false);
  }
  s.outfile = m_output;
  s.output_aln = false;
  s.output_phylip = true;

  // Clears messages from the load, which have been shown already and would otherwise appear again
  // after the run.
  m_state.report.Clear();
  RunMonitor monitor;
  // The monitor is a local variable, so the state must not keep this pointer after OnOK returns.
  // It is reset below, before the first return that follows the run.
  m_state.monitor = &monitor;
  bool written = false;
  {
    // The inner block destroys the progress window before any message about the outcome is shown.
    std::unique_ptr<ProgressWindow> progress = ui.CreateProgressWindow();
    progress->SetTitle("Aligning in progress...");
    progress->SetRange(0, 1000);
    progress->SetPosition(0);
    // The label goes under the bar, which shows how far the run has come.
    progress->SetLabelGeometry(28, 72, 390, 20);
    progress->SetLabel("This may take several minutes, please waite...");
    progress->SetCancelable(true);
    progress->Show();
    try {
      // The first function does the work, the second reports how far it has come and the third
      // passes on a cancel by setting a flag in the monitor.
      RunWithProgress(
          *progress, [&] { written = run_multiple_alignment(m_state); }, [&] { return monitor.Position(); },
          [&] { monitor.cancel = true; });
    } catch (const std::exception&) {
      written = false;
      // An exception leaves no report of its own, so one is set here for the check below to show.
      m_state.report.Set(kStatusError, "Insufficient memory capacity.");
    }
    progress->Hide();
  }
  m_state.monitor = nullptr;
  // Tested before the outcome, so a cancelled run ends without an error message and its result is
  // not opened, even if the run had finished by then.
  if (monitor.cancel) return false;
  if (!written || m_state.report.engine_status == kStatusError) {
    ShowMessage(m_state.report.engine_message);
    return false;
  }
  if (!m_state.report.engine_message.empty()) ShowMessage(m_state.report.engine_message);
  // An empty callback is allowed; the file is then written but not opened, and the dialog still
  // closes.
  if (m_openResult) m_openResult(m_output);
  return true;
}

}  // namespace kauri::alignment
