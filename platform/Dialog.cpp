/*
 * Holds the state of a modal dialog's controls and carries values and user actions into and out of
 * it. A run starts with BeginRun, after which the host passes user actions to the User* calls;
 * these drop actions on ended dialogs and on missing, disabled or hidden controls, update the
 * control, then run the handler. When OnOK or OnCancel returns true, the result is recorded
 * through EndDialog. UpdateData sends one DataExchange through DoDataExchange in either direction,
 * and the first failure turns its remaining calls into no-ops. Controls are found by id, and an
 * unknown id is ignored or reads as empty text, 0 or -1.
 */
#include "platform/Dialog.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Ui.h"

namespace kauri {

namespace {

// Strips spaces and tabs only; text made up of nothing else comes back empty, which the numeric
// checks then refuse.
std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// The shortest of 15, 16 or 17 significant digits that reads back as the same value, so that a
// refreshed field never changes the number it shows.
std::string FormatNumber(double v) {
  char buffer[64];
  // 0.1 stops at 15 digits as "0.1", while 0.1 + 0.2 needs all 17, "0.30000000000000004". 17
  // digits are enough for every finite double, so the last pass needs no fallback.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

}  // namespace

// --- DataExchange ---

void DataExchange::Fail(int id, std::string message) {
  // Keeps the first failure. Failed() looks only at the message, so the text passed here must not
  // be empty or the exchange would carry on.
  if (Failed()) return;
  m_failedId = id;
  m_message = std::move(message);
}

void DataExchange::Text(int id, std::string& value) {
  if (Failed()) return;
  if (m_saving) {
    value = m_dialog.Text(id);
  } else {
    m_dialog.SetText(id, value);
  }
}

void DataExchange::Int(int id, int& value, int min, int max) {
  if (Failed()) return;
  if (!m_saving) {
    m_dialog.SetText(id, std::to_string(value));
    return;
  }
  // The default arguments 1 and 0 form an empty range, meaning that the caller gave none; if the
  // control's range is empty too, only the number's form and size are checked.
  if (min > max) {
    if (const DialogControl* c = m_dialog.Find(id); c != nullptr && c->minimum <= c->maximum) {
      min = static_cast<int>(c->minimum);
      max = static_cast<int>(c->maximum);
    }
  }
  const std::string text = Trimmed(m_dialog.Text(id));
  const bool ranged = min <= max;
  const std::string rangeMessage =
      "Please enter a whole number between " + std::to_string(min) + " and " + std::to_string(max) + ".";
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be used up: "12a" stops at the 'a' and fails. 3000000000 fits a long long
  // but not an int, hence the separate bounds. On failure `value` keeps what it had.
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN ||
      parsed > INT32_MAX) {
    Fail(id, ranged ? rangeMessage : "Please enter a whole number.");
    return;
  }
  if (ranged && (parsed < min || parsed > max)) {
    Fail(id, rangeMessage);
    return;
  }
  value = static_cast<int>(parsed);
}

void DataExchange::Double(int id, double& value, double min, double max) {
  if (Failed()) return;
  if (!m_saving) {
    m_dialog.SetText(id, FormatNumber(value));
    return;
  }
  if (min > max) {
    if (const DialogControl* c = m_dialog.Find(id); c != nullptr && c->minimum <= c->maximum) {
      min = c->minimum;
      max = c->maximum;
    }
  }
  const std::string text = Trimmed(m_dialog.Text(id));
  const bool ranged = min <= max;
  const std::string rangeMessage =
      "Please enter a number between " + FormatNumber(min) + " and " + FormatNumber(max) + ".";
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan" and turns "1e999" into infinity. NaN has to be stopped
  // here, since both comparisons of the range check below are false for it.
  if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(parsed)) {
    Fail(id, ranged ? rangeMessage : "Please enter a number.");
    return;
  }
  if (ranged && (parsed < min || parsed > max)) {
    Fail(id, rangeMessage);
    return;
  }
  value = parsed;
}

void DataExchange::Check(int id, int& value) {
  if (Failed()) return;
  if (m_saving) {
    value = m_dialog.GetCheck(id);
  } else {
    m_dialog.SetCheck(id, value != 0 ? 1 : 0);
  }
}

void DataExchange::Radio(int firstId, int& index) {
  if (Failed()) return;
  const DialogControl* first = m_dialog.Find(firstId);
  if (first == nullptr) return;
  const int group = first->group;
  int at = 0;
  // -1 also marks that no checked radio has been met yet, so the first one wins. `at` counts only
  // radios of this group: with radios 10, 11 and 12 and 11 checked, the index is 1 even if other
  // controls stand between them.
  if (m_saving) index = -1;
  for (const DialogControl& c : m_dialog.Controls()) {
    if (c.kind != ControlKind::Radio || c.group != group) continue;
    if (m_saving) {
      if (c.check != 0 && index < 0) index = at;
    } else {
      m_dialog.SetCheck(c.id, at == index ? 1 : 0);
    }
    ++at;
  }
}

void DataExchange::Selection(int id, int& index) {
  if (Failed()) return;
  if (m_saving) {
    index = m_dialog.GetSelection(id);
  } else {
    m_dialog.SetSelection(id, index);
  }
}

// --- Dialog ---

Dialog::Dialog(std::string caption, int width, int height)
    : m_caption(std::move(caption)), m_width(width), m_height(height) {}

DialogControl& Dialog::Add(int id, ControlKind kind, std::string label) {
  DialogControl control;
  control.id = id;
  control.kind = kind;
  control.label = std::move(label);
  // CheckRadio and the data exchange match radios by group number, so the radio's own id keeps it
  // apart until the dialog gives several radios one number.
  if (kind == ControlKind::Radio) control.group = id;
  if (id == kIdOk) control.isDefault = true;
  m_controls.push_back(std::move(control));
  return m_controls.back();
}

void Dialog::SetPrompts(std::initializer_list<std::pair<int, const char*>> prompts) {
  for (const auto& [id, prompt] : prompts) {
    if (DialogControl* c = Find(id)) c->prompt = prompt;
  }
}

DialogControl* Dialog::Find(int id) {
  for (DialogControl& c : m_controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const DialogControl* Dialog::Find(int id) const {
  for (const DialogControl& c : m_controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void Dialog::OnInitDialog() { UpdateData(false); }

void Dialog::OnControl(int /*id*/, ControlEvent /*event*/) {}

bool Dialog::OnOK() { return UpdateData(true); }

bool Dialog::OnCancel() { return true; }

void Dialog::DoDataExchange(DataExchange& /*dx*/) {}

// Each call uses a new DataExchange, so an earlier failure does not linger. When saving fails,
// values taken before the failing control keep their new contents; nothing is rolled back.
bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  if (!dx.Failed()) return true;
  m_focus = dx.FailedControl();
  if (m_ui != nullptr) m_ui->ShowMessage(dx.Message(), MessageIcon::Exclamation);
  return false;
}

void Dialog::Enable(int id, bool enabled) {
  if (DialogControl* c = Find(id)) c->enabled = enabled;
}

void Dialog::Show(int id, bool visible) {
  if (DialogControl* c = Find(id)) c->visible = visible;
}

void Dialog::SetText(int id, const std::string& text) {
  DialogControl* c = Find(id);
  if (c == nullptr) return;
  c->text = text;
  // These kinds can show only one of their items, so text that matches none clears both selection
  // and text. The items must therefore be set before the text.
  if (c->kind == ControlKind::ComboList || c->kind == ControlKind::ListBox) {
    c->selection = -1;
    for (std::size_t i = 0; i < c->items.size(); ++i) {
      if (c->items[i] == text) {
        c->selection = static_cast<int>(i);
        break;
      }
    }
    if (c->selection < 0) c->text.clear();
  }
}

std::string Dialog::Text(int id) const {
  const DialogControl* c = Find(id);
  return c != nullptr ? c->text : std::string();
}

void Dialog::SetCheck(int id, int check) {
  if (DialogControl* c = Find(id)) c->check = check;
}

int Dialog::GetCheck(int id) const {
  const DialogControl* c = Find(id);
  return c != nullptr ? c->check : 0;
}

void Dialog::SetItems(int id, std::vector<std::string> items) {
  DialogControl* c = Find(id);
  if (c == nullptr) return;
  c->items = std::move(items);
  // The old index would point into the new list at an unrelated item. An editable combo keeps its
  // text, which need not be an item.
  c->selection = -1;
  if (c->kind != ControlKind::ComboEdit) c->text.clear();
}

void Dialog::SetSelection(int id, int index) {
  DialogControl* c = Find(id);
  if (c == nullptr) return;
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    if (c->kind != ControlKind::ComboEdit) c->text.clear();
    return;
  }
  c->selection = index;
  c->text = c->items[static_cast<std::size_t>(index)];
}

int Dialog::GetSelection(int id) const {
  const DialogControl* c = Find(id);
  return c != nullptr ? c->selection : -1;
}

void Dialog::CheckRadio(int id) {
  DialogControl* radio = Find(id);
  if (radio == nullptr) return;
  for (DialogControl& c : m_controls) {
    if (c.kind == ControlKind::Radio && c.group == radio->group) c.check = c.id == id ? 1 : 0;
  }
}

void Dialog::EndDialog(DialogResult result) {
  m_ended = true;
  m_result = result;
}

// The state is reset before OnInitDialog so that the handler can already show messages, request
// the focus or end the dialog without being overwritten. The controls themselves are not reset
// here.
void Dialog::BeginRun(Ui& ui) {
  m_ui = &ui;
  m_ended = false;
  m_result = DialogResult::Cancel;
  m_focus = 0;
  OnInitDialog();
}

void Dialog::UserClicked(int id) {
  if (m_ended) return;
  DialogControl* c = Find(id);
  if (c == nullptr || !c->enabled || !c->visible) return;
  // Cleared before the handlers run, so that a request made by them, or by a failed check in OnOK,
  // is still there for the host afterwards.
  m_focus = 0;
  if (c->kind == ControlKind::Check) c->check = c->check != 0 ? 0 : 1;
  if (c->kind == ControlKind::Radio) CheckRadio(id);
  if (c->kind == ControlKind::Button && id == kIdOk) {
    if (OnOK()) EndDialog(DialogResult::Ok);
    return;
  }
  if (c->kind == ControlKind::Button && id == kIdCancel) {
    if (OnCancel()) EndDialog(DialogResult::Cancel);
    return;
  }
  OnControl(id, ControlEvent::Clicked);
}

void Dialog::UserEdited(int id, const std::string& text) {
  if (m_ended) return;
  DialogControl* c = Find(id);
  if (c == nullptr || !c->enabled || !c->visible) return;
  if (c->kind != ControlKind::Edit && c->kind != ControlKind::ComboEdit) return;
  if (c->readOnly) return;
  // A focus request is for the handler that made it: left standing, the host would pull the
  // focus back to that control at every key the user types elsewhere.
  m_focus = 0;
  // One other character refuses the whole edit: "12a" leaves the former text in place and
  // OnControl is not called. Empty text passes.
  if (c->digitsOnly) {
    for (char ch : text) {
      if (ch < '0' || ch > '9') return;
    }
  }
  c->text = text;
  c->selection = -1;
  for (std::size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i] == text) c->selection = static_cast<int>(i);
  }
  OnControl(id, ControlEvent::Changed);
}

void Dialog::UserSelected(int id, int index) {
  if (m_ended) return;
  DialogControl* c = Find(id);
  if (c == nullptr || !c->enabled || !c->visible) return;
  if (c->kind != ControlKind::ComboList && c->kind != ControlKind::ComboEdit && c->kind != ControlKind::ListBox)
    return;
  // Checked here because SetSelection takes an index out of range as an order to clear the
  // selection.
  if (index < 0 || index >= static_cast<int>(c->items.size())) return;
  m_focus = 0;
  SetSelection(id, index);
  OnControl(id, ControlEvent::SelectionChanged);
}

void Dialog::UserLeftField(int id) {
  if (m_ended) return;
  const DialogControl* c = Find(id);
  if (c == nullptr || !c->enabled || !c->visible || c->kind != ControlKind::Edit) return;
  m_focus = 0;
  OnControl(id, ControlEvent::FocusLost);
}

// Needs no Cancel button among the controls, and OnCancel can still keep the dialog open by
// returning false.
void Dialog::UserCancel() {
  if (m_ended) return;
  if (OnCancel()) EndDialog(DialogResult::Cancel);
}

}  // namespace kauri
