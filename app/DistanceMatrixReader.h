// The distance-matrix reader: a text file in one of the seven DataFormat layouts becomes a
// packed matrix and its object names, after the checks whose messages the user sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DataForms.h"
#include "platform/Ui.h"

namespace kauri {

// Names of the n objects of a matrix, object i at index i - 1.
using ObjectNames = std::vector<std::string>;

// The longest name a matrix file may give: the 20 characters that a sequence file allows, so that
// every distance file written from sequences reads back.
inline constexpr int kMaxObjectNameLength = 20;

// The layouts of a distance-matrix file.
enum DataFormat : int {
  kLowerTriangle = 0,
  kSquare = 1,
  kUpperTriangle = 2,
  kNamesLowerTriangle = 3,
  kNamesSquare = 4,
  kNamesUpperTriangle = 5,
  kPhylip = 6,
};

struct MatrixReadResult {
  // 1: the file was dealt with (read, or refused with its one message); 0: it is not a matrix in
  // this layout (a saved document, a file of bytes, or text that does not begin as the layout
  // does), so the caller may try it as something else; no message was shown.
  int status = 0;
  bool read = false;  // the whole file was read; the fields below hold it
  int n = 0;
  PackedDistances matrix;
  ObjectNames names;
};

// Reads the bytes of a matrix file in `format` (outside 0 to 6: PHYLIP). Every refusal shows its
// message through `ui`. Either line ending is accepted.
[[nodiscard]] MatrixReadResult ReadDistanceMatrixText(std::string_view bytes, int format, Ui& ui);

}  // namespace kauri
