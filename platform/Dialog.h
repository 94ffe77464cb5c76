// Modal dialogs as plain data and handlers. A dialog class declares its controls (id, kind,
// label, group, range, enabled, items) and implements its handlers and its data exchange; a host
// (the Qt one in platform/qt, the scripted one in RecordingUi) renders the controls, passes the
// user's actions in through the User* calls and shows the state the dialog leaves behind.
// `Ui::RunDialog` runs a dialog modally and returns OK or Cancel.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kauri {

class Ui;

// The ids of the two buttons that end a dialog by default.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class DialogResult { Ok, Cancel };

enum class ControlKind {
  Label,      // static text
  GroupBox,   // a frame with a caption; controls whose `box` is its id lie inside it
  Button,     // push button: a click reaches OnControl, ids kIdOk and kIdCancel end the dialog
  Check,      // check box: `check` is 0 or 1
  Radio,      // radio button: `check` 0 or 1; the radios of one `group` exclude each other
  Edit,       // one-line text in `text`
  ComboList,  // drop-down list: `selection` picks one of `items`, `text` is that item
  ComboEdit,  // drop-down with editable `text`; picking an item copies it into `text`
  ListBox,    // list of `items` with one `selection`
};

enum class ControlEvent {
  Clicked,           // a button, check box or radio was pressed
  Changed,           // the user changed the text of an edit or of an editable combo
  SelectionChanged,  // the user picked an item of a combo or a list
  FocusLost,         // the keyboard focus left an edit for another control of the dialog
};

// A control and its current state. The dialog writes it; the host shows it.
struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string label;  // caption of a label, button, check, radio or group box
  // Radios with the same non-zero group exclude each other; a radio alone in its group (the
  // default: group = its own id) is checked and unchecked only by the dialog and by clicks on it.
  int group = 0;
  int box = 0;  // the group box that holds the control, 0 for the dialog itself
  // Placement, in dialog units (a quarter of the average character width, an eighth of the font
  // height). When the dialog's size is 0 the host lays the controls out in declaration order
  // instead, each on a line of its own unless `sameLine` puts it to the right of the previous one.
  int x = 0, y = 0, width = 0, height = 0;
  bool sameLine = false;
  bool digitsOnly = false;  // an edit that accepts only the digits 0 to 9
  bool readOnly = false;    // an edit that shows its text but takes no typing
  // The range of a numeric edit; none while minimum > maximum. The data exchange checks it when
  // it is given no range of its own.
  double minimum = 1;
  double maximum = 0;
  bool isDefault = false;   // the button that Enter presses
  // What the control is for, as context help shows it; empty for none.
  std::string prompt;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;  // combos and lists
  // State.
  std::string text;
  int check = 0;
  int selection = -1;

  // Sets the placement, in dialog units.
  DialogControl& Place(int left, int top, int w, int h) {
    x = left;
    y = top;
    width = w;
    height = h;
    return *this;
  }
};

// The exchange between a dialog's values and its controls. Saving reads the controls into the
// values and checks the ranges; the first failure stops the exchange and keeps its message.
class DataExchange {
 public:
  DataExchange(class Dialog& dialog, bool saving) : m_dialog(dialog), m_saving(saving) {}

  [[nodiscard]] bool Saving() const { return m_saving; }
  [[nodiscard]] bool Failed() const { return !m_message.empty(); }
  [[nodiscard]] const std::string& Message() const { return m_message; }
  [[nodiscard]] int FailedControl() const { return m_failedId; }

  void Text(int id, std::string& value);
  // A whole number; with min <= max (or else the control's range) the value must lie in [min, max].
  void Int(int id, int& value, int min = 1, int max = 0);
  void Double(int id, double& value, double min = 1, double max = 0);
  void Check(int id, int& value);
  // The radios of the group of `firstId`, in declaration order: the index of the checked one,
  // -1 when none is. A radio alone in its group gives 0 (checked) or -1.
  void Radio(int firstId, int& index);
  // The selected item of a combo or list (-1 for none).
  void Selection(int id, int& index);

 private:
  void Fail(int id, std::string message);
  class Dialog& m_dialog;
  bool m_saving;
  std::string m_message;
  int m_failedId = 0;
};

// Where the host shows a dialog: centred over the program, or beside the active child window,
// which then shows what the dialog asks about.
enum class DialogPlacement { Centred, BesideActiveWindow };

class Dialog {
 public:
  explicit Dialog(std::string caption, int width = 0, int height = 0);
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  [[nodiscard]] const std::string& Caption() const { return m_caption; }
  // The dialog's size in dialog units; 0 asks the host for its own layout.
  [[nodiscard]] int Width() const { return m_width; }
  [[nodiscard]] int Height() const { return m_height; }
  [[nodiscard]] const std::vector<DialogControl>& Controls() const { return m_controls; }
  [[nodiscard]] DialogPlacement Placement() const { return m_placement; }
  void SetPlacement(DialogPlacement placement) { m_placement = placement; }

  // Adds a control; returns it for further settings (the reference holds until the next Add). A
  // radio gets its own id as its group until one is set.
  DialogControl& Add(int id, ControlKind kind, std::string label = {});
  // Gives controls their context-help prompts: each pair is an id and its prompt; ids the dialog
  // does not have are passed over.
  void SetPrompts(std::initializer_list<std::pair<int, const char*>> prompts);
  // The control of that id, or null.
  [[nodiscard]] DialogControl* Find(int id);
  [[nodiscard]] const DialogControl* Find(int id) const;

  // Handlers. OnInitDialog runs once the host has the controls, before the dialog shows; the
  // default refreshes the controls from the values. OnControl follows every user action on a
  // control. OnOK and OnCancel return true to end the dialog; OnOK's default takes the values
  // (UpdateData(true)) and ends only when they pass their checks.
  virtual void OnInitDialog();
  virtual void OnControl(int id, ControlEvent event);
  virtual bool OnOK();
  virtual bool OnCancel();
  virtual void DoDataExchange(DataExchange& dx);

  // Runs the data exchange. Saving with a failed check shows its message and returns false.
  bool UpdateData(bool saveAndValidate);

  // For handlers.
  void Enable(int id, bool enabled);
  void Show(int id, bool visible);
  void SetText(int id, const std::string& text);
  [[nodiscard]] std::string Text(int id) const;
  void SetCheck(int id, int check);
  [[nodiscard]] int GetCheck(int id) const;
  void SetItems(int id, std::vector<std::string> items);
  void SetSelection(int id, int index);
  [[nodiscard]] int GetSelection(int id) const;
  // Checks one radio and clears the others of its group.
  void CheckRadio(int id);
  // Asks the host to put the keyboard focus on a control once the present handler returns.
  void RequestFocus(int id) { m_focus = id; }
  // Ends the dialog once the present handler returns.
  void EndDialog(DialogResult result);

  // The Ui the dialog runs under (for messages and nested dialogs); set by the host, null
  // before the first run.
  [[nodiscard]] Ui* DialogUi() const { return m_ui; }

  // --- Host side ---
  // Begins a run: the state of a new run, then OnInitDialog.
  void BeginRun(Ui& ui);
  // The user pressed a button, check or radio (state updated, then OnControl; OK and Cancel run
  // their handlers), changed the text of an edit or editable combo, or picked an item.
  void UserClicked(int id);
  void UserEdited(int id, const std::string& text);
  void UserSelected(int id, int index);
  // The keyboard focus left an edit for another control (not for a button that ends the dialog).
  void UserLeftField(int id);
  // The user closed the window or pressed Escape: as the Cancel button.
  void UserCancel();
  [[nodiscard]] bool Ended() const { return m_ended; }
  [[nodiscard]] DialogResult Result() const { return m_result; }
  // The control that a failed check asks the host to put the focus on, 0 for none.
  [[nodiscard]] int FocusRequest() const { return m_focus; }

 private:
  std::string m_caption;
  int m_width;
  int m_height;
  std::vector<DialogControl> m_controls;
  DialogPlacement m_placement = DialogPlacement::Centred;
  Ui* m_ui = nullptr;
  bool m_ended = false;
  DialogResult m_result = DialogResult::Cancel;
  int m_focus = 0;
};

}  // namespace kauri
