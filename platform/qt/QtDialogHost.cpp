#include "platform/qt/QtDialogHost.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace kauri::qt {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The least room, in dialog units, that a widened caption leaves at the dialog's right edge.
constexpr int kMargin = 4;

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list.append(Text(item));
  return list;
}

}  // namespace

QtDialogHost::QtDialogHost(Dialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setWindowTitle(Text(dialog.Caption()));
  setModal(true);
  // Group boxes first, so that the controls inside them have their parent.
  for (const DialogControl& c : dialog.Controls()) {
    if (c.kind == ControlKind::GroupBox) widgets_[c.id] = MakeWidget(c, this);
  }
  for (const DialogControl& c : dialog.Controls()) {
    if (c.kind == ControlKind::GroupBox) continue;
    // Absolute places are relative to the dialog; the flow layout moves a control into its box.
    widgets_[c.id] = MakeWidget(c, this);
  }
  if (dialog.Width() > 0) {
    LayOutAbsolute();
  } else {
    LayOutFlow();
  }
  // Context help: what each control is for. Shift+F1 (or the title bar's button) and a click on a
  // control shows it; F1 shows it for the control that has the focus.
  for (const DialogControl& c : dialog.Controls()) {
    QString prompt = Text(c.prompt);
    if (prompt.isEmpty() && c.id == kIdOk) prompt = QStringLiteral("Close the dialog and use its choices");
    if (prompt.isEmpty() && c.id == kIdCancel) prompt = QStringLiteral("Close the dialog without changing anything");
    if (QWidget* widget = Widget(c.id); widget != nullptr && !prompt.isEmpty()) widget->setWhatsThis(prompt);
  }
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* contextHelp = new QShortcut(QKeySequence(QStringLiteral("Shift+F1")), this);
  connect(contextHelp, &QShortcut::activated, this, [] {
    if (!QWhatsThis::inWhatsThisMode()) QWhatsThis::enterWhatsThisMode();
  });
  auto* help = new QShortcut(QKeySequence(QStringLiteral("F1")), this);
  connect(help, &QShortcut::activated, this, [this] {
    QWidget* focus = focusWidget();
    // A combo's line edit has the focus for its combo.
    while (focus != nullptr && focus != this && focus->whatsThis().isEmpty()) focus = focus->parentWidget();
    if (focus == nullptr || focus == this || focus->whatsThis().isEmpty()) return;
    QWhatsThis::showText(focus->mapToGlobal(QPoint(0, focus->height())), focus->whatsThis(), focus);
  });
}

QWidget* QtDialogHost::Widget(int id) const {
  const auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

QWidget* QtDialogHost::MakeWidget(const DialogControl& c, QWidget* parent) {
  const int id = c.id;
  switch (c.kind) {
    case ControlKind::Label:
      return new QLabel(Text(c.label), parent);
    case ControlKind::GroupBox:
      return new QGroupBox(Text(c.label), parent);
    case ControlKind::Button: {
      auto* button = new QPushButton(Text(c.label), parent);
      button->setAutoDefault(false);
      button->setDefault(c.isDefault);
      connect(button, &QPushButton::clicked, this, [this, id] {
        dialog_.UserClicked(id);
        AfterUser();
      });
      return button;
    }
    case ControlKind::Check: {
      auto* check = new QCheckBox(Text(c.label), parent);
      connect(check, &QCheckBox::clicked, this, [this, id] {
        dialog_.UserClicked(id);
        AfterUser();
      });
      return check;
    }
    case ControlKind::Radio: {
      auto* radio = new QRadioButton(Text(c.label), parent);
      // The dialog decides which radios exclude each other.
      radio->setAutoExclusive(false);
      connect(radio, &QRadioButton::clicked, this, [this, id] {
        dialog_.UserClicked(id);
        AfterUser();
      });
      return radio;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(parent);
      edit->setReadOnly(c.readOnly);
      edits_[edit] = id;
      edit->installEventFilter(this);
      if (c.digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (syncing_) return;
        dialog_.UserEdited(id, text.toStdString());
        AfterUser();
      });
      return edit;
    }
    case ControlKind::ComboList:
    case ControlKind::ComboEdit: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(c.kind == ControlKind::ComboEdit);
      combo->setInsertPolicy(QComboBox::NoInsert);
      connect(combo, &QComboBox::activated, this, [this, id](int index) {
        if (syncing_) return;
        dialog_.UserSelected(id, index);
        AfterUser();
      });
      if (combo->isEditable()) {
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& text) {
          if (syncing_) return;
          dialog_.UserEdited(id, text.toStdString());
          AfterUser();
        });
      }
      return combo;
    }
    case ControlKind::ListBox: {
      auto* list = new QListWidget(parent);
      connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
        if (syncing_) return;
        dialog_.UserSelected(id, row);
        AfterUser();
      });
      return list;
    }
  }
  return new QWidget(parent);
}

QPointF QtDialogHost::DialogUnit() const {
  // Dialog units: a quarter of the average character width, an eighth of the font height.
  // The average width is that of the 52 letters, so proportional fonts get room for their text.
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 52.0 / 4.0,
          metrics.height() / 8.0};
}

void QtDialogHost::LayOutAbsolute() {
  PlaceControls();
  const QPointF unit = DialogUnit();
  setFixedSize(static_cast<int>(dialog_.Width() * unit.x() + 0.5), static_cast<int>(dialog_.Height() * unit.y() + 0.5));
}

void QtDialogHost::PlaceControls() {
  const QPointF unit = DialogUnit();
  const double ux = unit.x(), uy = unit.y();
  auto px = [](double units, double scale) { return static_cast<int>(units * scale + 0.5); };
  for (const DialogControl& c : dialog_.Controls()) {
    QWidget* widget = Widget(c.id);
    if (widget == nullptr) continue;
    int width = px(c.width, ux);
    int height = px(c.height, uy);
    // A combo's declared height includes its drop-down list; the box itself is one line.
    if (c.kind == ControlKind::ComboList || c.kind == ControlKind::ComboEdit) height = widget->sizeHint().height();
    // Captions get the room their text needs, up to the dialog's right margin: a rule drawn with
    // underscores stops there instead of running into the border.
    if (c.kind == ControlKind::Label || c.kind == ControlKind::Check || c.kind == ControlKind::Radio) {
      const int room = px(dialog_.Width() - kMargin, ux) - px(c.x, ux);
      width = std::max(width, std::min(widget->sizeHint().width(), room));
    }
    widget->setGeometry(px(c.x, ux), px(c.y, uy), width, height);
    if (c.kind == ControlKind::GroupBox) widget->lower();
  }
}

void QtDialogHost::LayOutFlow() {
  auto* main = new QVBoxLayout(this);
  std::map<int, QBoxLayout*> containers;
  containers[0] = main;
  std::map<int, QHBoxLayout*> rows;
  for (const DialogControl& c : dialog_.Controls()) {
    if (c.kind == ControlKind::GroupBox) containers[c.id] = new QVBoxLayout(Widget(c.id));
  }
  for (const DialogControl& c : dialog_.Controls()) {
    const int box = containers.count(c.box) != 0 ? c.box : 0;
    QHBoxLayout*& row = rows[box];
    if (!c.sameLine || row == nullptr) {
      row = new QHBoxLayout;
      containers[box]->addLayout(row);
    }
    row->addWidget(Widget(c.id));
  }
  main->setSizeConstraint(QLayout::SetFixedSize);
}

void QtDialogHost::Sync() {
  syncing_ = true;
  // A dialog may move its controls as it opens or later.
  if (dialog_.Width() > 0) PlaceControls();
  for (const DialogControl& c : dialog_.Controls()) {
    QWidget* widget = Widget(c.id);
    if (widget == nullptr) continue;
    widget->setEnabled(c.enabled);
    widget->setVisible(c.visible);
    switch (c.kind) {
      case ControlKind::Label:
        static_cast<QLabel*>(widget)->setText(Text(c.label));
        break;
      case ControlKind::GroupBox:
        static_cast<QGroupBox*>(widget)->setTitle(Text(c.label));
        break;
      case ControlKind::Button:
        static_cast<QPushButton*>(widget)->setText(Text(c.label));
        break;
      case ControlKind::Check:
      case ControlKind::Radio: {
        auto* button = static_cast<QAbstractButton*>(widget);
        button->setText(Text(c.label));
        button->setChecked(c.check != 0);
        break;
      }
      case ControlKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        // Rewriting the same text would move the cursor while the user types.
        if (edit->text() != Text(c.text)) edit->setText(Text(c.text));
        break;
      }
      case ControlKind::ComboList:
      case ControlKind::ComboEdit: {
        auto* combo = static_cast<QComboBox*>(widget);
        const QStringList items = Items(c.items);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown.append(combo->itemText(i));
        if (shown != items) {
          combo->clear();
          combo->addItems(items);
        }
        combo->setCurrentIndex(c.selection);
        if (combo->isEditable() && combo->currentText() != Text(c.text)) combo->setEditText(Text(c.text));
        break;
      }
      case ControlKind::ListBox: {
        auto* list = static_cast<QListWidget*>(widget);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown.append(list->item(i)->text());
        const QStringList items = Items(c.items);
        if (shown != items) {
          list->clear();
          list->addItems(items);
        }
        list->setCurrentRow(c.selection);
        break;
      }
    }
  }
  syncing_ = false;
}

void QtDialogHost::AfterUser() {
  if (dialog_.Ended()) {
    done(dialog_.Result() == DialogResult::Ok ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  Sync();
  if (QWidget* focus = Widget(dialog_.FocusRequest())) {
    focus->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
  }
}

bool QtDialogHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !syncing_ && !dialog_.Ended()) {
    const auto it = edits_.find(watched);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Another window (a message box, a file dialog) or a menu taking the focus is no leaving of
    // the field, and neither is a press on the buttons that end the dialog: they judge for
    // themselves.
    QWidget* next = QApplication::focusWidget();
    const bool ending = next != nullptr && (next == Widget(kIdOk) || next == Widget(kIdCancel));
    if (it != edits_.end() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason && !ending) {
      const int id = it->second;
      dialog_.UserLeftField(id);
      // Asked before the focus moves: moving it makes the next field leave in turn.
      const bool refused = dialog_.FocusRequest() == id;
      AfterUser();
      // A refused field takes the focus back with its text selected, but the edit's own handling
      // of this focus-out, which comes next, clears the selection: select it again after that
      // (the window may not have the focus back yet from the message box).
      if (auto* edit = qobject_cast<QLineEdit*>(watched); edit != nullptr && refused) {
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void QtDialogHost::reject() {
  dialog_.UserCancel();
  AfterUser();
}

}  // namespace kauri::qt
