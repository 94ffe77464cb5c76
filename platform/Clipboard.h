// The system clipboard as the views use it: plain text, a bitmap and a vector picture. A
// picture is given as a paint function that the implementation runs on its own surface.
// Every put replaces what the clipboard held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Surface.h"

namespace kauri {

using PaintFunction = std::function<void(Surface&)>;

// The largest bitmap a copy makes: no side over 32767 pixels (as far as a painter reaches) and
// no more than 128 Mi pixels in all (512 MiB at 4 bytes a pixel).
inline constexpr int kLargestBitmapSide = 32767;
inline constexpr std::int64_t kLargestBitmapPixels = std::int64_t{1} << 27;

// Whether a bitmap `size` large can be made: not empty, and not over the limits above.
[[nodiscard]] constexpr bool BitmapFits(Size size) {
  return size.cx > 0 && size.cy > 0 && size.cx <= kLargestBitmapSide && size.cy <= kLargestBitmapSide &&
         std::int64_t{size.cx} * size.cy <= kLargestBitmapPixels;
}

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Each returns false when the clipboard could not take the content.
  virtual bool PutText(const std::string& text) = 0;
  // A bitmap `size` large, on a white ground, painted by `paint`; false when it does not fit.
  virtual bool PutBitmap(Size size, const PaintFunction& paint) = 0;
  // A vector picture of `size` painted by `paint` (as SVG), with a bitmap of the same picture
  // when one fits (and can be made) and, when `text` is not empty, that text beside it.
  // `description` names the picture.
  virtual bool PutPicture(Size size, const PaintFunction& paint, const std::string& description,
                          const std::string& text) = 0;
};

// A clipboard that takes nothing: every put fails.
class NullClipboard : public Clipboard {
 public:
  bool PutText(const std::string& /*text*/) override { return false; }
  bool PutBitmap(Size /*size*/, const PaintFunction& /*paint*/) override { return false; }
  bool PutPicture(Size /*size*/, const PaintFunction& /*paint*/, const std::string& /*description*/,
                  const std::string& /*text*/) override {
    return false;
  }
};

}  // namespace kauri
