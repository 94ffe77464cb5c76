// The species and gene matrices of the transfer command tests and what the tests read back of a run.
#pragma once

#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "app/Kauri14Doc.h"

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

// The result documents of the application, in the order they were made.
inline std::vector<CKauri14Doc*> Results(const StartedApp& s) {
  std::vector<CKauri14Doc*> docs;
  for (const auto& doc : s.app.Documents()) {
    if (auto* d = dynamic_cast<CKauri14Doc*>(doc.get()); d != nullptr && d->HoldsResult()) docs.push_back(d);
  }
  return docs;
}

inline std::vector<std::string> Titles(const StartedApp& s) {
  std::vector<std::string> titles;
  for (const auto& child : s.window.Children()) titles.push_back(child.title);
  return titles;
}

}  // namespace kauri::testing
