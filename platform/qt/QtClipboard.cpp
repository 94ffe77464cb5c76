/*
 * Puts text, bitmaps and vector pictures on the system clipboard through Qt. Callers hand over a
 * paint function, which draws on a QtSurface wrapped around a painter. For a picture it can run
 * twice, first on an image and then on an SVG generator, so it has to give the same drawing each
 * time.
 */
#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>
#include <memory>

#include "platform/qt/QtSurface.h"

namespace kauri::qt {

QImage QtClipboard::PaintImage(Size size, const PaintFunction& paint) {
  // A bitmap too large is refused rather than allocated.
  if (!BitmapFits(size)) return {};
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    // The inner block destroys the surface while its painter is still active.
    QtSurface surface(painter);
    if (paint) paint(surface);
  }
  painter.end();
  return image;
}

bool QtClipboard::PutText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setText(QString::fromStdString(text));
  return true;
}

bool QtClipboard::PutBitmap(Size size, const PaintFunction& paint) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QImage image = PaintImage(size, paint);
  // On failure the clipboard keeps what it held.
  if (image.isNull()) return false;
  clipboard->setImage(image);
  return true;
}

bool QtClipboard::PutPicture(Size size, const PaintFunction& paint, const std::string& description,
                             const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || size.cx <= 0 || size.cy <= 0) return false;
  // A picture too large for a bitmap goes without one.
  const QImage image = PaintImage(size, paint);

  QBuffer svg;
  svg.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&svg);
  generator.setSize(QSize(size.cx, size.cy));
  generator.setViewBox(QRect(0, 0, size.cx, size.cy));
  generator.setDescription(QString::fromStdString(description));
  {
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    {
      QtSurface surface(painter);
      if (paint) paint(surface);
    }
    // The generator writes its document out when painting ends, so svg.data() is complete only
    // after this.
    painter.end();
  }

  // All formats go into one QMimeData, because each call that sets the clipboard replaces its
  // whole content.
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/svg+xml"), svg.data());
  if (!image.isNull()) data->setImageData(image);
  if (!text.empty()) data->setText(QString::fromStdString(text));
  // The clipboard takes ownership of the data, hence the release.
  clipboard->setMimeData(data.release());
  return true;
}

}  // namespace kauri::qt
