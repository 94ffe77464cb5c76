// Plain values that drawing and measuring exchange: integer points, sizes and rectangles in
// device or map units (y downwards), colours, pens, brushes and fonts. A pen or font is a value;
// making one cannot fail.
#pragma once

#include <cstdint>
#include <string>

namespace kauri {

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  friend Point operator+(Point p, Size s) { return {p.x + s.cx, p.y + s.cy}; }
  friend Point operator-(Point p, Size s) { return {p.x - s.cx, p.y - s.cy}; }
  // The shift that takes b onto a.
  friend Size operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

// left <= right and top <= bottom once normalised; the empty rectangle is (0, 0, 0, 0).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  // The normalised rectangle spanned by two points.
  [[nodiscard]] static Rect FromPoints(Point a, Point b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
  }
  [[nodiscard]] Rect Normalized() const { return FromPoints({left, top}, {right, bottom}); }
  [[nodiscard]] Rect Inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
  [[nodiscard]] Rect Offset(Size s) const { return {left + s.cx, top + s.cy, right + s.cx, bottom + s.cy}; }
  [[nodiscard]] bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  [[nodiscard]] int Width() const { return right - left; }
  [[nodiscard]] int Height() const { return bottom - top; }
};

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kTeal{0, 128, 128};

// The numbers are those the map elements pass around: 0 solid, 1 dashed, 2 dotted.
enum class PenStyle : int { Solid = 0, Dash = 1, Dot = 2 };

// Any other style number draws solid.
[[nodiscard]] inline PenStyle PenStyleFromInt(int style) {
  return style == 1 ? PenStyle::Dash : style == 2 ? PenStyle::Dot : PenStyle::Solid;
}

struct Pen {
  PenStyle style = PenStyle::Solid;
  int width = 1;
  Color color{};
  friend bool operator==(const Pen&, const Pen&) = default;
};

// A solid brush fills polygons in its colour; a hollow one leaves them unfilled.
struct Brush {
  Color color{kWhite};
  bool hollow = false;
  friend bool operator==(const Brush&, const Brush&) = default;
};

// A font asked for by face name and height in device units (the height of the character
// cell). An empty face or a height of 0 means the device's default.
struct Font {
  std::string face;
  int height = 0;
  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace kauri
