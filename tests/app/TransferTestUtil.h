// The species and gene matrices of the transfer command tests and what the tests read back of a run.
#pragma once

#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "TransferMatrices.h"
#include "app/Kauri14Doc.h"

namespace kauri::testing {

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
