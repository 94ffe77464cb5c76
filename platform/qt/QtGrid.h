// The grid of a child window: a table model over the core's GridSource and the frame that holds
// one pane, or 2 x 2 panes once the user splits it. Fixed rows and columns are headings, drawn
// in the button colour. A window without a grid shows a painted view of its client in each pane.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "platform/ChildWindow.h"

class QSplitter;
class QTableView;

namespace kauri::qt {

class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(const GridSource* source, QObject* parent = nullptr) : QAbstractTableModel(parent), source_(source) {}

  // The source is going away: the model becomes empty.
  void Detach();
  // The source changed: every view reads it again.
  void Reload();
  [[nodiscard]] const GridSource* Source() const { return source_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const GridSource* source_;
};

class QtViewWidget;

// The client area of a child window: one view of the content, or four in a 2 x 2 splitter.
// Painted views are asked of the client for each pane as it is made (the three of a split
// when the user splits) and handed back when their pane goes (the split joined, the window
// closed, the frame destroyed), each exactly once.
class ChildFrame : public QWidget {
 public:
  ChildFrame(ChildWindowClient& client, QWidget* parent = nullptr);
  ~ChildFrame() override;
  ChildFrame(const ChildFrame&) = delete;
  ChildFrame& operator=(const ChildFrame&) = delete;

  [[nodiscard]] GridModel* Model() const { return model_; }
  // The panes shown now, the first one first.
  [[nodiscard]] std::vector<QWidget*> Panes() const;
  [[nodiscard]] bool IsSplit() const { return split_; }
  // Splits into 2 x 2 panes, or joins them again; does nothing without a splitter.
  void ToggleSplit();
  // Moves the focus to the next (or previous) pane.
  void FocusNextPane(bool backwards);
  // Reads the content again (column widths included) and paints every view again.
  void Reload();
  // The view of the pane that had the focus last (the first pane at first) hears that its
  // window became active.
  void ActivateCurrentPane();
  // Hands every view back to the client; the panes stay, blank. Done before the window tells
  // its client that it is gone.
  void ReleaseViews();

 private:
  QWidget* MakePane();
  void ApplyColumnWidths(QTableView* view);
  // Hands the view of `pane` back to the client, when it shows one.
  void ReleaseView(QWidget* pane);
  void SplitViews(bool split);

  ChildWindowClient& client_;
  GridModel* model_ = nullptr;
  QSplitter* rows_ = nullptr;
  std::vector<QSplitter*> columns_;
  std::vector<QWidget*> panes_;
  QWidget* currentPane_ = nullptr;
  bool split_ = false;
  // Each column's width from its contents, the same in every pane; measured at the first pane.
  std::vector<int> contentWidths_;
};

}  // namespace kauri::qt
