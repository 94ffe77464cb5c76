#include "platform/qt/QtGrid.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <QApplication>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QPalette>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/qt/QtViewWidget.h"

namespace kauri::qt {

void GridModel::Detach() {
  beginResetModel();
  source_ = nullptr;
  endResetModel();
}

void GridModel::Reload() {
  beginResetModel();
  endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || source_ == nullptr ? 0 : source_->RowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || source_ == nullptr ? 0 : source_->ColumnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (source_ == nullptr || !index.isValid()) return {};
  const int row = index.row(), column = index.column();
  const bool fixed = row < source_->FixedRows() || column < source_->FixedColumns();
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(source_->CellText(row, column));
    case Qt::TextAlignmentRole:
      switch (source_->Alignment(row, column)) {
        case CellAlignment::LeftCenter:
          return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case CellAlignment::CenterBottom:
          return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignBottom);
        case CellAlignment::RightBottom:
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignBottom);
        case CellAlignment::Default:
          break;
      }
      // The grid's own default: numbers to the right.
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      if (fixed) return QApplication::palette().button();
      return {};
    default:
      return {};
  }
}

namespace {

// Gives `pane` the focus; a view whose window is not active (so that the focus cannot move) is
// activated all the same.
void FocusPane(QWidget* pane) {
  pane->setFocus();
  if (auto* view = dynamic_cast<QtViewWidget*>(pane); view != nullptr && !view->hasFocus()) view->Activate();
}

}  // namespace

ChildFrame::ChildFrame(ChildWindowClient& client, QWidget* parent) : QWidget(parent), client_(client) {
  if (client.Grid() != nullptr) model_ = new GridModel(client.Grid(), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!client.HasSplitter()) {
    panes_.push_back(MakePane());
    layout->addWidget(panes_.front());
    return;
  }
  rows_ = new QSplitter(Qt::Vertical, this);
  rows_->setChildrenCollapsible(false);
  for (int r = 0; r < 2; ++r) {
    auto* columns = new QSplitter(Qt::Horizontal, rows_);
    columns->setChildrenCollapsible(false);
    columns_.push_back(columns);
  }
  // A grid keeps its four panes and hides three; views are made as the panes appear.
  const int made = model_ != nullptr ? 4 : 1;
  for (int i = 0; i < made; ++i) {
    QWidget* pane = MakePane();
    // The smallest pane is 10 by 10.
    pane->setMinimumSize(10, 10);
    columns_[static_cast<std::size_t>(i / 2)]->addWidget(pane);
    panes_.push_back(pane);
  }
  layout->addWidget(rows_);
  // One pane until the user splits the window.
  if (model_ != nullptr) panes_[1]->hide();
  columns_[1]->hide();
}

ChildFrame::~ChildFrame() { ReleaseViews(); }

QWidget* ChildFrame::MakePane() {
  if (model_ == nullptr) {
    if (PaintedView* view = client_.CreateView()) {
      auto* widget = new QtViewWidget(*view);
      widget->SetOnActivated([this](QtViewWidget* pane) { currentPane_ = pane; });
      return widget;
    }
    // A window that paints nothing shows a blank pane.
    auto* blank = new QWidget;
    blank->setAutoFillBackground(true);
    blank->setBackgroundRole(QPalette::Base);
    blank->setFocusPolicy(Qt::StrongFocus);
    return blank;
  }
  auto* view = new QTableView;
  if (client_.Grid()->FixedPitch()) {
    // "Courier" as the program asks for it everywhere; the system's fixed font where it is missing.
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    view->setFont(font);
  }
  view->setModel(model_);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setWordWrap(false);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  ApplyColumnWidths(view);
  return view;
}

namespace {

// Whether every text made of digits, '.' and '-' has the width of the same text with each digit
// a 0 in `font`: the digits are all as wide and no pair of these characters is kerned.
bool DigitsShareWidths(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString characters = QStringLiteral("0123456789.-");
  const qreal digit = metrics.horizontalAdvance(QChar('0'));
  for (int k = 1; k < 10; ++k) {
    if (metrics.horizontalAdvance(characters[k]) != digit) return false;
  }
  for (QChar a : characters) {
    for (QChar b : characters) {
      const QString pair = QString(a) + b;
      if (metrics.horizontalAdvance(pair) != metrics.horizontalAdvance(a) + metrics.horizontalAdvance(b)) return false;
    }
  }
  return true;
}

// The text whose width stands for that of `text` in a font whose digits share their widths.
std::string WidthKey(const std::string& text) {
  std::string key = text;
  for (char& c : key) {
    if (c >= '0' && c <= '9') {
      c = '0';
    } else if (c != '.' && c != '-') {
      return text;
    }
  }
  return key;
}

}  // namespace

void ChildFrame::ApplyColumnWidths(QTableView* view) {
  const GridSource* grid = client_.Grid();
  if (grid == nullptr) return;
  const int columns = grid->ColumnCount();
  if (static_cast<int>(contentWidths_.size()) != columns) {
    // What fitting each column to its contents gives (the widest cell's size hint, the grid line,
    // at least the header's hint), measured once for every pane: a cell is measured only when no
    // cell of the same width was, which in a font whose digits share their widths leaves a few
    // numbers and the names.
    contentWidths_.assign(static_cast<std::size_t>(columns), 0);
    const bool shared = DigitsShareWidths(view->font());
    std::unordered_map<std::string, int> measured;
    const int rows = grid->RowCount();
    for (int c = 0; c < columns; ++c) {
      if (grid->ColumnWidth(c) <= 0) continue;
      int content = 0;
      for (int r = 0; r < rows; ++r) {
        const std::string text = grid->CellText(r, c);
        const std::string key = (shared ? WidthKey(text) : text) + '\x1f' +
                                static_cast<char>('0' + static_cast<int>(grid->Alignment(r, c)));
        auto [it, added] = measured.try_emplace(key, 0);
        if (added) it->second = view->sizeHintForIndex(model_->index(r, c)).width();
        content = std::max(content, it->second);
      }
      if (view->showGrid()) ++content;
      contentWidths_[static_cast<std::size_t>(c)] = std::max(content, view->horizontalHeader()->sectionSizeHint(c));
    }
  }
  const int dpi = view->logicalDpiX() > 0 ? view->logicalDpiX() : 96;
  for (int c = 0; c < columns; ++c) {
    const int twips = grid->ColumnWidth(c);
    if (twips <= 0) continue;
    // Never narrower than the texts of the column, so that names and values show whole.
    view->setColumnWidth(c, std::max(twips * dpi / 1440, contentWidths_[static_cast<std::size_t>(c)]));
  }
}

std::vector<QWidget*> ChildFrame::Panes() const {
  std::vector<QWidget*> shown;
  for (QWidget* pane : panes_) {
    if (!pane->isHidden()) shown.push_back(pane);
  }
  return shown;
}

void ChildFrame::ToggleSplit() {
  if (rows_ == nullptr) return;
  split_ = !split_;
  if (model_ == nullptr) {
    SplitViews(split_);
  } else {
    for (std::size_t i = 1; i < panes_.size(); ++i) panes_[i]->setVisible(split_);
    columns_[1]->setVisible(split_);
  }
  if (!split_) FocusPane(panes_.front());
}

void ChildFrame::SplitViews(bool split) {
  if (split) {
    for (int i = 1; i < 4; ++i) {
      QWidget* pane = MakePane();
      pane->setMinimumSize(10, 10);
      columns_[static_cast<std::size_t>(i / 2)]->addWidget(pane);
      pane->show();
      panes_.push_back(pane);
    }
    columns_[1]->show();
    // Four equal panes to begin with.
    rows_->setSizes({rows_->height() / 2, rows_->height() - rows_->height() / 2});
    for (QSplitter* columns : columns_) columns->setSizes({width() / 2, width() - width() / 2});
    return;
  }
  // Move the focus off the panes that go before they go.
  FocusPane(panes_.front());
  currentPane_ = panes_.front();
  for (std::size_t i = 1; i < panes_.size(); ++i) {
    QWidget* pane = panes_[i];
    ReleaseView(pane);
    pane->hide();
    // Later: the join may come from inside one of the panes' own events.
    pane->deleteLater();
  }
  panes_.resize(1);
  columns_[1]->hide();
}

void ChildFrame::FocusNextPane(bool backwards) {
  const std::vector<QWidget*> shown = Panes();
  if (shown.empty()) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i]->hasFocus() || shown[i]->isAncestorOf(QApplication::focusWidget())) at = i;
  }
  const std::size_t next = backwards ? (at + shown.size() - 1) % shown.size() : (at + 1) % shown.size();
  FocusPane(shown[next]);
}

void ChildFrame::Reload() {
  if (model_ != nullptr) model_->Reload();
  contentWidths_.clear();
  for (QWidget* pane : panes_) {
    if (auto* view = qobject_cast<QTableView*>(pane)) ApplyColumnWidths(view);
    if (auto* view = dynamic_cast<QtViewWidget*>(pane)) view->Invalidate();
    pane->update();
  }
}

void ChildFrame::ActivateCurrentPane() {
  QWidget* pane = currentPane_ != nullptr ? currentPane_ : (panes_.empty() ? nullptr : panes_.front());
  if (auto* view = dynamic_cast<QtViewWidget*>(pane)) view->Activate();
}

void ChildFrame::ReleaseView(QWidget* pane) {
  auto* widget = dynamic_cast<QtViewWidget*>(pane);
  if (widget == nullptr) return;
  if (PaintedView* view = widget->TakeView()) client_.ReleaseView(view);
}

void ChildFrame::ReleaseViews() {
  for (QWidget* pane : panes_) ReleaseView(pane);
}

}  // namespace kauri::qt
