// The system clipboard as the views use it: plain text, a bitmap and a vector picture. A
// picture is given as a paint function that the implementation runs on its own surface.
// Every put replaces what the clipboard held.
#pragma once

#include <functional>
#include <string>

#include "platform/Surface.h"

namespace kauri {

using PaintFunction = std::function<void(Surface&)>;

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Each returns false when the clipboard could not take the content.
  virtual bool PutText(const std::string& text) = 0;
  // A bitmap `size` large, on a white ground, painted by `paint`.
  virtual bool PutBitmap(Size size, const PaintFunction& paint) = 0;
  // A vector picture of `size` painted by `paint` (as SVG), with a bitmap of the same picture
  // and, when `text` is not empty, that text beside it. `description` names the picture.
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
