// The fit of a map's window that a saved document keeps, so that the window of a reopened map
// goes on as the saved one did.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/SurfaceTypes.h"

namespace kauri {

// How a map's window had fitted its map, kept with a saved document so that the window of the
// reopened map goes on as the saved one: the size of its client area, the document's fit scale
// and whether its map held the user's edits, the refits the window still had to make, its way of
// fitting, and where the fit saw each label's text (the labels whose text stood away from its
// place at the last fit that took the texts in, by element id, ascending).
struct MapWindowFit {
  Size client;
  double scale = 1.0;
  bool edited = false;
  bool firstPaint = false;
  bool refitRequested = false;
  bool refitPending = false;
  bool refitOnSize = false;
  bool fitByExtent = false;
  std::vector<std::pair<int, Size>> fittedLabels;
  bool operator==(const MapWindowFit&) const = default;
};

// How far a label's text may stand from its place, either way on either axis: the fit moves texts
// by differences of these, which must not overflow.
inline constexpr std::int32_t kMaxFittedLabelAway = 1 << 28;

}  // namespace kauri
