// The species and gene matrices that the transfer tests of the commands and the driver share.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace kauri::testing {

// ((Agathis, Wollemia), (Araucaria, Podocarp), (Pinus, Taxus)).
inline const char* const kSpecies =
    "6\n"
    "Agathis   0.00 2.50 4.50 4.10 3.80 3.60\n"
    "Wollemia  2.50 0.00 5.00 4.60 4.30 4.10\n"
    "Araucaria 4.50 5.00 0.00 2.00 4.30 4.10\n"
    "Podocarp  4.10 4.60 2.00 0.00 3.90 3.70\n"
    "Pinus     3.80 4.30 4.30 3.90 0.00 2.00\n"
    "Taxus     3.60 4.10 4.10 3.70 2.00 0.00\n";

// ((Agathis, Pinus), (Araucaria, Podocarp), (Wollemia, Taxus)), listed in another order.
inline const char* const kGene =
    "6\n"
    "Taxus     0.00 3.60 2.40 4.10 3.70 3.70\n"
    "Agathis   3.60 0.00 4.20 4.50 4.10 2.10\n"
    "Wollemia  2.40 4.20 0.00 4.70 4.30 4.30\n"
    "Araucaria 4.10 4.50 4.70 0.00 2.00 4.60\n"
    "Podocarp  3.70 4.10 4.30 2.00 0.00 4.20\n"
    "Pinus     3.70 2.10 4.30 4.60 4.20 0.00\n";

// The species matrix with its rows in the gene matrix's order: the same tree.
inline const char* const kSpeciesReordered =
    "6\n"
    "Taxus     0.00 3.60 4.10 4.10 3.70 2.00\n"
    "Agathis   3.60 0.00 2.50 4.50 4.10 3.80\n"
    "Wollemia  4.10 2.50 0.00 5.00 4.60 4.30\n"
    "Araucaria 4.10 4.50 5.00 0.00 2.00 4.30\n"
    "Podocarp  3.70 4.10 4.60 2.00 0.00 3.90\n"
    "Pinus     2.00 3.80 4.30 4.30 3.90 0.00\n";

// A matrix text of the form above with every distance multiplied by `factor`, written with all the
// digits it needs.
inline std::string MatrixTimes(const std::string& matrix, double factor) {
  std::istringstream in(matrix);
  int n = 0;
  in >> n;
  std::string out = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    std::string name;
    in >> name;
    out += name;
    for (int j = 0; j < n; ++j) {
      double v = 0.0;
      in >> v;
      char text[64];
      std::snprintf(text, sizeof text, " %.17g", v * factor);
      out += text;
    }
    out += "\n";
  }
  return out;
}

}  // namespace kauri::testing
