// What drawing code asks of a device: the selected pen, brush, font and text colour, a current
// position with move-to and line-to, filled polygons, text and its extent. Implementations draw
// on a widget, an image, a vector file or a printer; RecordingSurface logs every primitive.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/SurfaceTypes.h"

namespace kauri {

// The metrics of a font as a device gives them: the character height (ascent plus descent), the
// external leading to add between lines, and the average character width.
struct FontMetrics {
  int height = 0;
  int externalLeading = 0;
  int averageCharWidth = 0;
  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

class Surface {
 public:
  virtual ~Surface() = default;

  // Each Select makes the given value current and returns the previous one, so that the
  // caller can select it back.
  virtual Pen SelectPen(const Pen& pen) = 0;
  virtual Brush SelectBrush(const Brush& brush) = 0;
  virtual Font SelectFont(const Font& font) = 0;
  virtual Color SetTextColor(Color color) = 0;

  // Moves the current position without drawing; returns the previous position.
  virtual Point MoveTo(Point p) = 0;
  [[nodiscard]] virtual Point CurrentPosition() const = 0;
  // A line with the current pen from the current position to p, which becomes current.
  virtual void LineTo(Point p) = 0;
  // A closed polygon filled with the current brush and outlined with the current pen.
  virtual void Polygon(std::span<const Point> points) = 0;

  // Text in the current font and text colour, with `topLeft` the top-left corner of its box,
  // on a transparent background.
  virtual void DrawText(Point topLeft, std::string_view text) = 0;
  // Width and height of the text in the current font.
  [[nodiscard]] virtual Size TextExtent(std::string_view text) const = 0;
  // Average character width of the current font.
  [[nodiscard]] virtual int AverageCharWidth() const = 0;

  // Metrics of the current font.
  [[nodiscard]] virtual FontMetrics Metrics() const {
    return {TextExtent("X").cy, 0, AverageCharWidth()};
  }
  // Device units per inch, horizontally and vertically.
  [[nodiscard]] virtual Size DotsPerInch() const { return {96, 96}; }

  // Size of the drawable area in device units.
  [[nodiscard]] virtual Size DeviceSize() const = 0;
  // True while the surface is a printer page.
  [[nodiscard]] virtual bool IsPrinting() const { return false; }
  // The area that can show what is drawn, in the surface's own units; none when anything may
  // show. Drawing outside it changes nothing, so long drawings may leave such pieces out.
  [[nodiscard]] virtual std::optional<Rect> VisibleBox() const { return std::nullopt; }
};

}  // namespace kauri
