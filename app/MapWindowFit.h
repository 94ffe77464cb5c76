// The fit of a map's window that a saved document keeps, so that the window of a reopened map
// goes on as the saved one did.
#pragma once

#include <utility>
#include <vector>

#include "platform/SurfaceTypes.h"

namespace kauri {

// How a map's window had fitted its map, kept with a saved document so that the window of the
// reopened map goes on as the saved one: the size of its client area, the refits it still had to
// make, its way of fitting, and where the fit saw each label's text (the labels whose text stood
// away from its place at the last fit that took the texts in, by element id, ascending).
struct MapWindowFit {
  Size client;
  bool firstPaint = false;
  bool refitRequested = false;
  bool refitPending = false;
  bool refitOnSize = false;
  bool fitByExtent = false;
  std::vector<std::pair<int, Size>> fittedLabels;
  bool operator==(const MapWindowFit&) const = default;
};

}  // namespace kauri
