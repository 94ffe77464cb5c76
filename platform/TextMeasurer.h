// Measures text in a named font without a device, so that layouts can size their labels
// before anything is drawn. FixedTextMeasurer gives the same metrics on every machine, for
// tests and benchmarks; the Qt layer measures with the real fonts.
#pragma once

#include <string_view>

#include "platform/Surface.h"
#include "platform/SurfaceTypes.h"

namespace kauri {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  [[nodiscard]] virtual Size TextExtent(const Font& font, std::string_view text) const = 0;
  [[nodiscard]] virtual int AverageCharWidth(const Font& font) const = 0;
  // The metrics a surface gives for the font: the same line steps as a paint in it.
  [[nodiscard]] virtual FontMetrics Metrics(const Font& font) const {
    return {TextExtent(font, "X").cy, 0, AverageCharWidth(font)};
  }
};

// Every character `charWidth` wide and every line `lineHeight` high, whatever the font.
class FixedTextMeasurer : public TextMeasurer {
 public:
  explicit FixedTextMeasurer(int charWidth = 8, int lineHeight = 16)
      : m_charWidth(charWidth), m_lineHeight(lineHeight) {}

  [[nodiscard]] Size TextExtent(const Font& /*font*/, std::string_view text) const override {
    return {static_cast<int>(text.size()) * m_charWidth, m_lineHeight};
  }
  [[nodiscard]] int AverageCharWidth(const Font& /*font*/) const override { return m_charWidth; }
  [[nodiscard]] FontMetrics Metrics(const Font& /*font*/) const override { return {m_lineHeight, 0, m_charWidth}; }

 private:
  int m_charWidth;
  int m_lineHeight;
};

}  // namespace kauri
