/*
 * Builds the lookup tables between letters and residue codes; residue_index supplies each code as
 * a position in residue_alphabet.
 */
#include "alignment/ResidueCodes.h"

#include <cctype>
#include <string>

#include "alignment/EngineReport.h"

namespace kauri::alignment {
namespace {

void FillXref(CodeXref& xref, std::string_view order, std::string_view what, EngineReport& report) {
  xref.fill(-1);
  for (std::size_t i = 0; i < order.size() && i < xref.size(); ++i) {
    const int code = residue_index(residue_alphabet, order[i]);
    if (code < 0) {
      AppendError(report, std::string(what) + order[i] + " in matrices is not recognised.");
      continue;
    }
    // Table order and code can differ: protein_matrix_order has no U, so V at position 18 gets
    // code 19. An unrecognised letter keeps its position, with -1.
    xref[i] = static_cast<std::int16_t>(code);
  }
}

}  // namespace

int residue_index(std::string_view text, char c) {
  const std::size_t at = text.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void build_residue_index(ResidueTables& tables, EngineReport& report) {
  FillXref(tables.protein_code_xref, protein_matrix_order, "Residue ", report);
  FillXref(tables.nucleic_code_xref, nucleic_matrix_order, "Nucleic acid ", report);
}

void build_residue_lowercase_map(ResidueTables& tables) {
  tables.residue_char_map.fill('\0');
  for (const char c : residue_alphabet) {
    // The cast to unsigned char keeps tolower defined and the index non-negative; '-' has no lower
    // case and maps to itself twice.
    tables.residue_char_map[static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))] = c;
    tables.residue_char_map[static_cast<unsigned char>(c)] = c;
  }
}

}  // namespace kauri::alignment
