// Matrix files written by the tests.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

namespace kauri::testing {

// A matrix of n objects T1..Tn in the PHYLIP layout, its values all different.
inline std::string ManyObjects(int n) {
  std::ostringstream out;
  out << n << "\n";
  for (int i = 1; i <= n; ++i) {
    out << "T" << i;
    for (int j = 1; j <= n; ++j) {
      const int a = std::min(i, j), b = std::max(i, j);
      out << " " << (i == j ? 0.0 : 1.0 + 0.01 * a + 0.0001 * b + 0.5 * ((a * 7 + b * 13) % 11));
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace kauri::testing
