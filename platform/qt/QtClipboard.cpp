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

namespace {

// A copy larger than this many pixels a side is refused rather than allocated.
constexpr int kLargestSide = 32767;

bool Usable(Size size) { return size.cx > 0 && size.cy > 0 && size.cx <= kLargestSide && size.cy <= kLargestSide; }

}  // namespace

QImage QtClipboard::PaintImage(Size size, const PaintFunction& paint) {
  if (!Usable(size)) return {};
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  {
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
  if (image.isNull()) return false;
  clipboard->setImage(image);
  return true;
}

bool QtClipboard::PutPicture(Size size, const PaintFunction& paint, const std::string& description,
                             const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QImage image = PaintImage(size, paint);
  if (image.isNull()) return false;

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
    painter.end();
  }

  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/svg+xml"), svg.data());
  data->setImageData(image);
  if (!text.empty()) data->setText(QString::fromStdString(text));
  clipboard->setMimeData(data.release());
  return true;
}

}  // namespace kauri::qt
