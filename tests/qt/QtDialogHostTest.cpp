/*
 * Runs dialogs written without Qt through QtUi and QtDialogHost, and checks that the widgets and
 * the dialog's own fields agree. RunDialog returns only when the dialog has ended, so the user's
 * part is handed to WhenShown beforehand as a lambda, which must finish by pressing OK or
 * rejecting. The lambda copies what it sees into locals, and the test checks them after the run.
 * The layout test instead builds its hosts directly and runs no dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "alignment/FormAlignment.h"
#include "app/KauriCommands.h"
#include "hgt/TransferDialogs.h"
#include "sequences/ParamSeqModel.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/QtUi.h"

#include "QtTestUtil.h"

namespace kauri::qt {
namespace {

// A small dialog with one control of each common kind. The edit 11 can be used only while the
// check box 12 is ticked.
class RangeDialog : public Dialog {
 public:
  RangeDialog() : Dialog("Range") {
    Add(10, ControlKind::ComboList, "Input");
    Add(11, ControlKind::Edit);
    Add(12, ControlKind::Check, "Enable count");
    // Both radios carry the first one's id as their group, and the exchange below names the pair
    // by it: A gives method 0, B gives 1.
    Add(20, ControlKind::Radio, "A").group = 20;
    Add(21, ControlKind::Radio, "B").group = 20;
    Add(kIdOk, ControlKind::Button, "OK");
    Add(kIdCancel, ControlKind::Button, "Cancel").sameLine = true;
    SetPrompts({{11, "How many times"}, {12, "Allow a count"}});
  }
  // The edit is switched off to match the check box, which starts unticked; the first click on the
  // box then enables it.
  void OnInitDialog() override {
    SetItems(10, {"x.txt", "y.txt"});
    Dialog::OnInitDialog();
    Enable(11, false);
  }
  void OnControl(int id, ControlEvent) override {
    if (id == 12) Enable(11, GetCheck(12) != 0);
  }
  // Ties the fields to the controls. A count outside 1 to 100 is refused with a message and the
  // field keeps its old value.
  void DoDataExchange(DataExchange& dx) override {
    dx.Selection(10, input);
    dx.Int(11, count, 1, 100);
    dx.Radio(20, method);
  }
  int input = 0, count = 5, method = 0;
};

TEST(QtDialogHost, ShowsTheControlsAndPassesTheUsersActionsToTheDialog) {
  QtUi ui;
  RangeDialog dialog;
  // Both start at the value the test rejects, so a lambda that never ran cannot pass.
  bool enabledBefore = true, enabledAfter = false;
  QString caption;
  QStringList prompts;
  WhenShown([&](QtDialogHost& host) {
    caption = host.windowTitle();
    // Context help: the prompts of the controls, and a default one for OK.
    for (int id : {11, 12, kIdOk, 10}) prompts << host.Widget(id)->whatsThis();
    auto* edit = qobject_cast<QLineEdit*>(host.Widget(11));
    enabledBefore = edit->isEnabled();
    qobject_cast<QCheckBox*>(host.Widget(12))->click();
    enabledAfter = edit->isEnabled();
    edit->setText(QStringLiteral("42"));
    // setText does not emit textEdited, which Qt keeps for the user's typing, so the signal is
    // sent by hand.
    Q_EMIT edit->textEdited(QStringLiteral("42"));
    auto* combo = qobject_cast<QComboBox*>(host.Widget(10));
    // Emitting the signal does not itself move the combo box; the 1 that ends up in input comes
    // from the signal's argument.
    Q_EMIT combo->activated(1);
    qobject_cast<QRadioButton*>(host.Widget(21))->click();
    qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
  });
  EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Ok);
  EXPECT_EQ(caption, "Range");
  // In the order asked for above: the list 10 comes last and has no prompt, so its text is empty.
  EXPECT_EQ(prompts, (QStringList{"How many times", "Allow a count", "Close the dialog and use its choices", ""}));
  EXPECT_FALSE(enabledBefore);
  EXPECT_TRUE(enabledAfter);
  EXPECT_EQ(dialog.count, 42);
  EXPECT_EQ(dialog.input, 1);
  EXPECT_EQ(dialog.method, 1);
}

TEST(QtDialogHost, AFailedCheckKeepsItOpenAndEscapeCancels) {
  QtUi ui;
  RangeDialog dialog;
  QString message;
  WhenShown([&](QtDialogHost& host) {
    qobject_cast<QCheckBox*>(host.Widget(12))->click();
    auto* edit = qobject_cast<QLineEdit*>(host.Widget(11));
    Q_EMIT edit->textEdited(QStringLiteral("500"));
    // Set up before OK is pressed, because the click does not return while the message box is
    // open; the timer fires inside the box's own event loop.
    QTimer::singleShot(10, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        message = box->text();
        box->button(QMessageBox::Ok)->click();
      }
      // Waits for the box to close and the click to return, then does what Escape does in a
      // QDialog. It also runs when no box appeared, so the dialog still ends and the empty message
      // fails the test.
      QTimer::singleShot(10, [&host] { host.reject(); });
    });
    qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
  });
  EXPECT_EQ(ui.RunDialog(dialog), DialogResult::Cancel);
  EXPECT_EQ(message, "Please enter a whole number between 1 and 100.");
  EXPECT_EQ(dialog.count, 5);
}

TEST(QtDialogHost, TheTransferTypeAndRootChoiceDialogs) {
  QtUi ui;
  CFormTypeHGTTransfert type;
  // With partial transfer ruled out, its radio is disabled and the complete one is already chosen,
  // so OK alone gives type 0.
  type.m_allowPartial = false;
  QString typeCaption;
  bool partialEnabled = true, completeChecked = false;
  WhenShown([&](QtDialogHost& host) {
    typeCaption = host.windowTitle();
    partialEnabled = host.Widget(CFormTypeHGTTransfert::kPartial)->isEnabled();
    completeChecked = qobject_cast<QRadioButton*>(host.Widget(CFormTypeHGTTransfert::kComplete))->isChecked();
    qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
  });
  EXPECT_EQ(ui.RunDialog(type), DialogResult::Ok);
  EXPECT_EQ(typeCaption, "Type of HGT transfer");
  EXPECT_FALSE(partialEnabled);
  EXPECT_TRUE(completeChecked);
  EXPECT_EQ(type.m_transferType, 0);

  CChoixRacine root(false);
  root.m_branchLabels = {"a - 5", "b - 5", "5 - 6"};
  root.m_branchCount = 3;
  QString rootCaption;
  QStringList items;
  WhenShown([&](QtDialogHost& host) {
    rootCaption = host.windowTitle();
    auto* combo = qobject_cast<QComboBox*>(host.Widget(CChoixRacine::kBranch));
    for (int k = 0; k < combo->count(); ++k) items << combo->itemText(k);
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which stands for a choice by the user. The index
    // counts from 0, so 2 is "5 - 6".
    Q_EMIT combo->activated(2);
    qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
  });
  EXPECT_EQ(ui.RunDialog(root), DialogResult::Ok);
  EXPECT_EQ(rootCaption, "Select the root of the gene tree");
  EXPECT_EQ(items, (QStringList{"a - 5", "b - 5", "5 - 6"}));
  EXPECT_EQ(root.m_chosenBranch, 2);
}

// A caption longer than its place (the rule of underscores in the alignment dialog) stops at the
// dialog's right margin instead of running into its border; shorter ones keep their full width.
// Controls that the dialog moves as it opens (the model-parameter dialog's rows) are shown where
// it put them.
TEST(QtDialogHost, ControlsStayInsideTheDialogsThatPlaceThem) {
  QtUi ui;
  alignment::AlignmentContext context;
  alignment::CFormAlignment alignment(context, {}, false, [](const std::string&) {});
  CParamSeqModel kimura({kModelKimura2p, 1, 0, 0.5, -1.0});
  CParamSeqModel jinNei({kModelJinNeiGamma, 1, 1, 0.5, 1.0});
  for (Dialog* dialog : std::initializer_list<Dialog*>{&alignment, &kimura, &jinNei}) {
    SCOPED_TRACE(dialog->Caption());
    QtDialogHost host(*dialog, nullptr);
    dialog->BeginRun(ui);
    // Comes after BeginRun, in which the dialog may move its controls; the widgets' places are
    // read only once they have caught up.
    host.Sync();
    // Pixels per dialog unit: a dialog 200 units high shown 400 pixels high gives 2, so a control
    // at y 30 belongs at 60, give or take a pixel of rounding.
    const double uy = static_cast<double>(host.height()) / dialog->Height();
    for (const DialogControl& c : dialog->Controls()) {
      const QRect box = host.Widget(c.id)->geometry();
      // In a host 300 pixels wide the last pixel column of a control may be 295 at most.
      EXPECT_LT(box.right(), host.width() - 4) << "control " << c.id;
      EXPECT_NEAR(box.top(), c.y * uy, 1.0) << "control " << c.id;
      if (c.kind == ControlKind::Label && !c.label.empty() && c.label.find("___") == std::string::npos) {
        EXPECT_GE(box.width(), host.Widget(c.id)->sizeHint().width()) << "control " << c.id;
      }
    }
  }
}

// The root-choice dialog opens beside the map window that shows the tree it asks about, not over
// it; both stay inside the workspace, wherever the cascade put the window.
TEST(QtUi, TheRootChoiceDialogOpensBesideTheActiveWindow) {
  QtMainWindow window(KauriCommandTable());
  window.setGeometry(0, 0, 1400, 900);
  window.show();
  QApplication::processEvents();
  QtUi ui;
  ui.SetParentWidget(&window);
  // In screen coordinates, like the dialog's frame; the map's box is converted too, since its own
  // position is relative to the workspace.
  const QRect workspace(window.mapToGlobal(QPoint(0, 0)), window.size());
  std::vector<QMdiSubWindow*> maps;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    maps.push_back(window.AddChildWindow(new QLabel("tree"), 129));
    QApplication::processEvents();
    QMdiSubWindow* map = maps.back();
    CChoixRacine root(true);
    root.m_branchLabels = {"a - 5", "b - 5", "5 - 6"};
    root.m_branchCount = 3;
    QRect dialogBox;
    WhenShown([&](QtDialogHost& host) {
      // The frame geometry includes the title bar and borders, which must not cover the map
      // either.
      dialogBox = host.frameGeometry();
      qobject_cast<QPushButton*>(host.Widget(kIdOk))->click();
    });
    EXPECT_EQ(ui.RunDialog(root), DialogResult::Ok);
    const QRect mapBox(map->mapToGlobal(QPoint(0, 0)), map->size());
    EXPECT_FALSE(dialogBox.intersects(mapBox)) << dialogBox.x() << " " << mapBox.right();
    EXPECT_TRUE(workspace.contains(dialogBox)) << dialogBox.x() << "," << dialogBox.y();
    EXPECT_TRUE(workspace.contains(mapBox));
    // The map may not be squeezed to make room: it keeps at least half of the workspace's width.
    EXPECT_GE(map->width(), window.MdiArea()->viewport()->width() / 2);
  }
  // Closed only now, so that each round met the cascade with the earlier maps still open.
  for (QMdiSubWindow* map : maps) map->close();
}

TEST(QtUi, FileFiltersOfferThePairsBeforeTheDoubleBarAndListAllFiles) {
  EXPECT_EQ(QtUi::QtFilters("Newick files (*.new)|*.new||All files (*.*)|*.*||"),
            QStringList{QStringLiteral("Newick files (*.new)")});
  // As a pattern, *.* would leave out names without a dot, so it becomes a plain *.
  EXPECT_EQ(QtUi::QtFilters("All files (*.*)|*.*||"), QStringList{QStringLiteral("All files (*)")});
}

}  // namespace
}  // namespace kauri::qt
