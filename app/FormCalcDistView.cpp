/*
 * Shows a text file as a one-column grid. The document keeps the path given to SetResult and hands
 * it to the view in OnInitialUpdate, so SetResult must come first; the view then cuts the text
 * into rows that CellText serves.
 */
#include "app/FormCalcDistView.h"

#include <optional>

#include "app/CommandIds.h"
#include "app/Kauri14.h"
#include "platform/FileRead.h"

namespace kauri {

namespace {

// Longest row in characters: a line of 250 becomes rows of 99, 99 and 52.
constexpr std::size_t kPiece = 99;

}  // namespace

// Rows are built aside and moved in at the end, so a failed read leaves the view unchanged.
void CFormCalcDistView::OnInitialUpdate(const std::string& path, Ui& ui) {
  ReadFault fault;
  const std::optional<std::string> bytes = ReadRegularTextFile(path, &fault);
  if (!bytes) {
    ui.ShowMessage(WithReadFault(path + " cannot be open.", fault));
    return;
  }
  const std::string& text = *bytes;
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    for (char& c : line) {
      if (c == '\t') c = ' ';
    }
    // A line longer than a piece fills several rows.
    std::size_t from = 0;
    // Testing afterwards gives an empty line its own row, while exactly 99 characters still make
    // just one.
    do {
      rows.push_back(line.substr(from, kPiece));
      from += kPiece;
    } while (from < line.size());
    // Treats "\r\n" as one line end; otherwise each would add a blank row.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    at = end + 1;
  }
  m_rows = std::move(rows);
  m_bFilled = true;
}

std::string CFormCalcDistView::CellText(int row, int column) const {
  if (column != 0 || row < 0 || row >= RowCount()) return {};
  return m_rows[static_cast<std::size_t>(row)];
}

CellAlignment CFormCalcDistView::Alignment(int /*row*/, int /*column*/) const {
  return m_bFilled ? CellAlignment::LeftCenter : CellAlignment::Default;
}

int CFormCalcDistView::ColumnWidth(int column) const { return column == 0 && m_bFilled ? 15000 : 0; }

void CFormCalcDistViewDoc::SetResult(const std::string& path, SequenceFiles* files) {
  m_strPath = path;
  m_pFiles = files;
}

void CFormCalcDistViewDoc::OnInitialUpdate() { m_view.OnInitialUpdate(m_strPath, m_app.GetUi()); }

int CFormCalcDistViewDoc::MenuResource() const { return cmd::kMenuNoDocument; }

std::optional<CommandState> CFormCalcDistViewDoc::OnUpdateDocumentCommand(CommandId id) const {
  if (id == cmd::kFileSave || id == cmd::kFileSaveAs) return CommandState{};
  return std::nullopt;
}

}  // namespace kauri
