/*
 * Presents a dissimilarity matrix as grid cells without storing cell text: titles, values and
 * alignments are worked out from the matrix and names on request. SetMatrix has to come before
 * OnInitialUpdate, because the view receives plain pointers to what the document's shared pointers
 * keep alive. Until then the view has no matrix and answers with empty text and default alignment.
 */
#include "app/FormKauriView.h"

#include <algorithm>
#include <cstdio>

#include "app/CommandIds.h"

namespace kauri {

void CFormKauriView::OnInitialUpdate(const PackedDistances& matrix, const ObjectNames& names, int n) {
  m_pMatrix = &matrix;
  m_pNames = &names;
  m_nObjects = n;
  m_nRows = n + 1;
}

std::string CFormKauriView::CellText(int row, int column) const {
  // Index 0 is the header, so indices run up to and including m_nObjects.
  if (m_pMatrix == nullptr || row < 0 || column < 0 || row > m_nObjects || column > m_nObjects) return {};
  if (row == 0 && column == 0) return "Dissimilarity D";
  if (row == 0 || column == 0) {
    const std::size_t i = static_cast<std::size_t>((row == 0 ? column : row) - 1);
    return i < m_pNames->size() ? (*m_pNames)[i] : std::string();
  }
  double value = 0.0;
  if (row != column) {
    // The smaller index goes first, so cells (5, 2) and (2, 5) both read PackedIndex(2, 5, n).
    const int i = std::min(row, column), j = std::max(row, column);
    value = (*m_pMatrix)[PackedIndex(i, j, m_nObjects)];
  }
  if (value == kMissingDistance) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

CellAlignment CFormKauriView::Alignment(int row, int column) const {
  if (m_pMatrix == nullptr) return CellAlignment::Default;
  if (row == 0 || column == 0) return CellAlignment::RightBottom;
  // The cell's text decides, which keeps the alignment in step with how CellText shows missing
  // values.
  if (CellText(row, column) == "?") return CellAlignment::CenterBottom;
  return CellAlignment::Default;
}

int CFormKauriView::ColumnWidth(int column) const {
  // The corner column is widened by a fifth for its caption.
  if (m_pMatrix != nullptr && column == 0) return static_cast<int>(kDefaultColumnWidth * 1.2);
  return kDefaultColumnWidth;
}

void CFormKauriViewDoc::SetMatrix(const std::string& path, SharedMatrix matrix, SharedNames names, int n) {
  m_strPath = path;
  m_pMatrix = std::move(matrix);
  m_pNames = std::move(names);
  m_nObjects = n;
}

void CFormKauriViewDoc::OnInitialUpdate() {
  if (m_pMatrix && m_pNames) m_view.OnInitialUpdate(*m_pMatrix, *m_pNames, m_nObjects);
}

int CFormKauriViewDoc::MenuResource() const { return cmd::kMenuMatrixGrid; }

std::optional<CommandState> CFormKauriViewDoc::OnUpdateDocumentCommand(CommandId id) const {
  if (id == cmd::kFileSave || id == cmd::kFileSaveAs) return CommandState{};
  return std::nullopt;
}

}  // namespace kauri
