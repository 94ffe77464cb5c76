// The support labels of a map as a user sees them: each the label its branch carries, beside that
// branch and over no other label. A label is found through its branch, as a reopened map finds it.
// Distances are in the map's own units.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "map/DoubleBranche.h"
#include "map/MapElements.h"
#include "map/Numero.h"

namespace kauri::maptests {

struct ShownSupport {
  std::string text;
  int low = 0, high = 0;  // the branch's vertices, the lower first
  Rect box;               // where the text is drawn
  const CElement* branch = nullptr;
  friend bool operator<(const ShownSupport& a, const ShownSupport& b) {
    return std::tie(a.low, a.high, a.text) < std::tie(b.low, b.high, b.text);
  }
};

inline Rect ShownBox(const CNumero& label) {
  return Rect::FromPoints(label.GetShownStartPoint(), label.GetShownEndPoint());
}

// The labels that the map's branches carry, with their branches.
inline std::vector<ShownSupport> ShownSupports(const MapElements& map) {
  std::vector<ShownSupport> out;
  for (const CElement* e : map.EdgeElements()) {
    const auto* label = dynamic_cast<const CNumero*>(e->GetLinkedElement());
    if (label == nullptr) continue;
    out.push_back({label->GetText(), std::min(e->GetFromVertex(), e->GetToVertex()),
                   std::max(e->GetFromVertex(), e->GetToVertex()), ShownBox(*label), e});
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline double PointToSegment(double px, double py, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
  const double t = d2 == 0 ? 0.0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / d2, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

inline bool SegmentsCross(Point a, Point b, Point c, Point d) {
  const auto side = [](Point p, Point q, Point r) {
    const long long v =
        static_cast<long long>(q.x - p.x) * (r.y - p.y) - static_cast<long long>(q.y - p.y) * (r.x - p.x);
    return (v > 0) - (v < 0);
  };
  return side(a, b, c) * side(a, b, d) <= 0 && side(c, d, a) * side(c, d, b) <= 0 &&
         std::max(a.x, b.x) >= std::min(c.x, d.x) && std::max(c.x, d.x) >= std::min(a.x, b.x) &&
         std::max(a.y, b.y) >= std::min(c.y, d.y) && std::max(c.y, d.y) >= std::min(a.y, b.y);
}

// How far a box lies from a segment: 0 when they meet.
inline double BoxToSegment(const Rect& r, Point a, Point b) {
  const auto inside = [&](Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; };
  const Point corners[] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  if (inside(a) || inside(b)) return 0.0;
  for (int k = 0; k < 4; ++k)
    if (SegmentsCross(a, b, corners[k], corners[(k + 1) % 4])) return 0.0;
  double d = 1e300;
  for (const Point c : corners) d = std::min(d, PointToSegment(c.x, c.y, a, b));
  for (const Point p : {a, b}) {
    const double dx = std::max({r.left - p.x, 0, p.x - r.right}), dy = std::max({r.top - p.y, 0, p.y - r.bottom});
    d = std::min(d, std::hypot(dx, dy));
  }
  return d;
}

inline double BoxToBranch(const Rect& r, const CElement& branch) {
  if (const auto* b = dynamic_cast<const CDoubleBranche*>(&branch))
    return std::min(BoxToSegment(r, b->GetStartPoint(), b->GetCorner()),
                    BoxToSegment(r, b->GetCorner(), b->GetEndPoint()));
  return BoxToSegment(r, branch.GetStartPoint(), branch.GetEndPoint());
}

inline bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What is wrong with a support label, one line each: farther than `within` from its branch, or
// over another label's text.
inline std::vector<std::string> SupportLabelFaults(const MapElements& map, const ShownSupport& s, double within = 20) {
  std::vector<std::string> faults;
  const std::string name = s.text + " of " + std::to_string(s.low) + "--" + std::to_string(s.high);
  if (const double d = BoxToBranch(s.box, *s.branch); d > within)
    faults.push_back(name + " lies " + std::to_string(d) + " from its branch");
  for (const CElement* e : map.LabelElements()) {
    const auto* other = static_cast<const CNumero*>(e);
    if (other == s.branch->GetLinkedElement() || other->GetText().empty()) continue;
    if (Overlap(s.box, ShownBox(*other))) faults.push_back(name + " lies over the label " + other->GetText());
  }
  return faults;
}

// The same for every support label of the map.
inline std::vector<std::string> SupportLabelFaults(const MapElements& map, double within = 20) {
  std::vector<std::string> faults;
  for (const ShownSupport& s : ShownSupports(map)) {
    for (std::string& fault : SupportLabelFaults(map, s, within)) faults.push_back(std::move(fault));
  }
  return faults;
}

}  // namespace kauri::maptests
