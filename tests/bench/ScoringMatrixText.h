// A scoring matrix of the alignment as a user's matrix file holds it, for the drivers' tests.
#pragma once

#include <string>

namespace kauri::testing {

// The matrix of the residues `letters` and '*': 5 on the diagonal, -4 elsewhere.
inline std::string ScoringMatrixText(const std::string& letters) {
  std::string text = " ";
  for (const char c : letters) (text += "  ") += c;
  text += "  *\n";
  const std::string rows = letters + "*";
  for (const char r : rows) {
    text += r;
    for (const char c : rows) text += r == c && r != '*' ? "  5" : " -4";
    text += "\n";
  }
  return text;
}

}  // namespace kauri::testing
