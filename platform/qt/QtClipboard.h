// The Clipboard over the system clipboard: plain text, a bitmap on a white ground, and a vector
// picture as SVG ("image/svg+xml") together with its bitmap, when one fits, and, when given, its
// text.
#pragma once

#include <QImage>

#include "platform/Clipboard.h"

namespace kauri::qt {

class QtClipboard : public Clipboard {
 public:
  // Each is false when there is no clipboard or the picture's size is empty; a bitmap also when
  // it does not fit (BitmapFits) or cannot be made.
  bool PutText(const std::string& text) override;
  bool PutBitmap(Size size, const PaintFunction& paint) override;
  bool PutPicture(Size size, const PaintFunction& paint, const std::string& description,
                  const std::string& text) override;

  // The picture painted on a white image `size` large; a null image when it cannot be made.
  [[nodiscard]] static QImage PaintImage(Size size, const PaintFunction& paint);
};

}  // namespace kauri::qt
