// The matrix grid: a dissimilarity matrix of at most 300 objects shown with its object names.
// The document refers to the registered matrix and names without owning them; the view turns
// them into the cells, widths and alignments of the grid that the platform shows.
#pragma once

#include <string>

#include "app/ChildDocument.h"
#include "app/Kauri14Doc.h"

namespace kauri {

// The grid's default column width, in twips.
inline constexpr int kDefaultColumnWidth = 1000;

class CFormKauriView : public GridSource {
 public:
  // Fills the grid from the matrix once.
  void OnInitialUpdate(const PackedDistances& matrix, const ObjectNames& names, int n);

  [[nodiscard]] int RowCount() const override { return m_nRows; }
  [[nodiscard]] int ColumnCount() const override { return m_nRows; }
  [[nodiscard]] int FixedRows() const override { return 1; }
  [[nodiscard]] int FixedColumns() const override { return 1; }
  [[nodiscard]] std::string CellText(int row, int column) const override;
  [[nodiscard]] CellAlignment Alignment(int row, int column) const override;
  [[nodiscard]] int ColumnWidth(int column) const override;

 private:
  // Before the first fill the grid of the form: 10 by 10, empty.
  int m_nRows = 10;
  int m_nObjects = 0;
  const PackedDistances* m_pMatrix = nullptr;
  const ObjectNames* m_pNames = nullptr;
};

class CFormKauriViewDoc : public ChildDocument {
 public:
  using ChildDocument::ChildDocument;

  // Called before the view's initial update.
  void SetMatrix(const std::string& path, SharedMatrix matrix, SharedNames names, int n);

  void OnInitialUpdate() override;
  [[nodiscard]] int MenuResource() const override;
  [[nodiscard]] bool HasSplitter() const override { return true; }
  [[nodiscard]] const GridSource* Grid() const override { return &m_view; }
  // Save and Save As are disabled in the grid.
  [[nodiscard]] std::optional<CommandState> OnUpdateDocumentCommand(CommandId id) const override;

  std::string m_strPath;
  SharedMatrix m_pMatrix;
  SharedNames m_pNames;
  int m_nObjects = 0;

 private:
  CFormKauriView m_view;
};

}  // namespace kauri
