// The text grid: any text file shown line by line in one column (a PHYLIP sequence file opened
// with File Open, or an alignment written by the alignment dialog).
#pragma once

#include <string>
#include <vector>

#include "app/ChildDocument.h"
#include "platform/Ui.h"

namespace kauri {

struct SequenceFiles;

class CFormCalcDistView : public GridSource {
 public:
  // Reads the file into the rows: pieces of at most 99 characters, tabs as blanks. A file that
  // cannot be read shows the path followed by " cannot be open." and leaves the grid as it is.
  void OnInitialUpdate(const std::string& path, Ui& ui);

  [[nodiscard]] int RowCount() const override { return static_cast<int>(m_rows.size()); }
  [[nodiscard]] int ColumnCount() const override { return 1; }
  [[nodiscard]] int FixedRows() const override { return 0; }
  [[nodiscard]] int FixedColumns() const override { return 0; }
  [[nodiscard]] std::string CellText(int row, int column) const override;
  [[nodiscard]] CellAlignment Alignment(int row, int column) const override;
  [[nodiscard]] int ColumnWidth(int column) const override;
  // Sequences line up site by site.
  [[nodiscard]] bool FixedPitch() const override { return true; }

 private:
  // The grid of the form before the first fill: 3 empty rows.
  std::vector<std::string> m_rows = std::vector<std::string>(3);
  bool m_bFilled = false;
};

class CFormCalcDistViewDoc : public ChildDocument {
 public:
  using ChildDocument::ChildDocument;

  // The file to show; the open sequence files travel with the document for the alignment.
  void SetResult(const std::string& path, SequenceFiles* files);

  void OnInitialUpdate() override;
  [[nodiscard]] int MenuResource() const override;
  [[nodiscard]] bool HasSplitter() const override { return false; }
  [[nodiscard]] const GridSource* Grid() const override { return &m_view; }
  [[nodiscard]] std::optional<CommandState> OnUpdateDocumentCommand(CommandId id) const override;

  std::string m_strPath;
  SequenceFiles* m_pFiles = nullptr;

 private:
  CFormCalcDistView m_view;
};

}  // namespace kauri
