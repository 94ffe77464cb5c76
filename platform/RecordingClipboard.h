// Test implementation of Clipboard: keeps what the last put placed, the pictures as the
// primitives their paint functions drew, a bitmap only where one fits. A test can make every put
// fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/RecordingSurface.h"

namespace kauri {

class RecordingClipboard : public Clipboard {
 public:
  struct Picture {
    Size size;
    std::vector<DrawnPrimitive> primitives;
    std::string description;
  };

  bool PutText(const std::string& text) override {
    if (m_refuse) return false;
    Empty();
    m_text = text;
    ++m_puts;
    return true;
  }
  bool PutBitmap(Size size, const PaintFunction& paint) override {
    if (m_refuse || !BitmapFits(size)) return false;
    Empty();
    m_bitmap = Record(size, paint, {});
    ++m_puts;
    return true;
  }
  bool PutPicture(Size size, const PaintFunction& paint, const std::string& description,
                  const std::string& text) override {
    if (m_refuse) return false;
    Empty();
    m_picture = Record(size, paint, description);
    if (BitmapFits(size)) m_bitmap = Record(size, paint, {});
    if (!text.empty()) m_text = text;
    ++m_puts;
    return true;
  }

  // From now on every put fails (or succeeds again).
  void Refuse(bool refuse) { m_refuse = refuse; }
  [[nodiscard]] const std::optional<std::string>& Text() const { return m_text; }
  [[nodiscard]] const std::optional<Picture>& Bitmap() const { return m_bitmap; }
  [[nodiscard]] const std::optional<Picture>& VectorPicture() const { return m_picture; }
  [[nodiscard]] int Puts() const { return m_puts; }

 private:
  void Empty() {
    m_text.reset();
    m_bitmap.reset();
    m_picture.reset();
  }
  static Picture Record(Size size, const PaintFunction& paint, const std::string& description) {
    RecordingSurface surface(size);
    paint(surface);
    return {size, surface.Primitives(), description};
  }

  bool m_refuse = false;
  int m_puts = 0;
  std::optional<std::string> m_text;
  std::optional<Picture> m_bitmap;
  std::optional<Picture> m_picture;
};

}  // namespace kauri
