// The QPainter surface draws what the core asks: lines in the pen's colour and width, a filled
// polygon, text in its colour below its top-left corner, and text measured by the real fonts.
#include <gtest/gtest.h>

#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <string>

#include "platform/qt/QtSurface.h"

namespace kauri::qt {
namespace {

int CountPixels(const QImage& image, QRgb colour, QRect area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  }
  return count;
}

TEST(QtSurface, DrawsLinesPolygonsAndText) {
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QtSurface surface(painter);
    EXPECT_EQ(surface.DeviceSize(), (Size{200, 100}));
    const Pen previous = surface.SelectPen(Pen{PenStyle::Solid, 5, Color{0, 0, 255}});
    surface.MoveTo({10, 10});
    surface.LineTo({90, 10});
    EXPECT_EQ(surface.CurrentPosition(), (Point{90, 10}));
    surface.SelectPen(previous);
    surface.SelectBrush(Brush{Color{255, 0, 0}, false});
    const Point triangle[] = {{120, 10}, {160, 10}, {140, 40}};
    surface.Polygon(triangle);
    surface.SelectFont(Font{"Arial", 16});
    surface.SetTextColor(kTeal);
    surface.DrawText({10, 50}, "ROOT");
    const Size extent = surface.TextExtent("ROOT");
    EXPECT_GT(extent.cx, 20);
    EXPECT_GE(extent.cy, 14);
    EXPECT_GT(surface.AverageCharWidth(), 0);
  }
  // The 5-wide line covers rows 8 to 12 along its length.
  EXPECT_GE(CountPixels(image, qRgb(0, 0, 255), QRect(20, 8, 60, 5)), 250);
  EXPECT_EQ(CountPixels(image, qRgb(0, 0, 255), QRect(20, 20, 60, 5)), 0);
  EXPECT_GT(CountPixels(image, qRgb(255, 0, 0), QRect(130, 12, 20, 10)), 100);
  // The text lies below y = 50 and is teal.
  EXPECT_GT(CountPixels(image, qRgb(0, 128, 128), QRect(10, 50, 60, 20)), 10);
  EXPECT_EQ(CountPixels(image, qRgb(0, 128, 128), QRect(10, 30, 60, 19)), 0);
}

TEST(QtSurface, TheMeasurerAgreesWithThePainter) {
  QImage image(50, 50, QImage::Format_RGB32);
  QPainter painter(&image);
  QtSurface surface(painter);
  surface.SelectFont(Font{"Times New Roman", 16});
  const QtTextMeasurer measurer;
  EXPECT_EQ(measurer.TextExtent(Font{"Times New Roman", 16}, "Alpha_12"), surface.TextExtent("Alpha_12"));
  EXPECT_GT(measurer.TextExtent(Font{"Arial", 15}, "WWWW").cx, measurer.TextExtent(Font{"Arial", 15}, "iiii").cx);
}

// A long line shows in the window what Qt draws of the whole line there, wherever the window is
// scrolled along it: in the listing's fixed-width font, in a font of varied widths, with characters
// outside ASCII, and under a clip.
TEST(QtSurface, ALongLineShowsWhatTheWholeLineShows) {
  std::string numbers;
  for (int i = 0; numbers.size() < 9999; ++i) numbers += std::to_string(i * 7 % 1000) + ".12345 ";
  numbers.resize(9999);
  std::string accents = numbers;
  accents.replace(5000, 2, "\xC3\xA9");
  const struct {
    const char* name;
    Font font;
    const std::string* text;
    bool clip;
  } cases[] = {
      {"fixed width", Font{"Courier", 16}, &numbers, false},
      {"fixed width, clipped", Font{"Courier", 16}, &numbers, true},
      {"varied widths", Font{"Times New Roman", 16}, &numbers, false},
      {"not ASCII", Font{"Courier", 16}, &accents, false},
  };
  for (const auto& c : cases) {
    for (const int scroll : {0, 7, 1000, 47979, 90000}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scroll));
      QImage drawn(640, 60, QImage::Format_RGB32), whole(640, 60, QImage::Format_RGB32);
      drawn.fill(Qt::white);
      whole.fill(Qt::white);
      {
        QPainter painter(&drawn);
        painter.translate(-scroll, -3);
        if (c.clip) painter.setClipRect(QRect(scroll + 100, 0, 300, 60));
        QtSurface surface(painter);
        surface.SelectFont(c.font);
        surface.DrawText({3, 15}, *c.text);
      }
      {
        QPainter painter(&whole);
        painter.translate(-scroll, -3);
        if (c.clip) painter.setClipRect(QRect(scroll + 100, 0, 300, 60));
        painter.setFont(ToQFont(c.font));
        painter.setPen(Qt::black);
        painter.drawText(QPoint(3, 15 + QFontMetrics(painter.font()).ascent()), QString::fromStdString(*c.text));
      }
      EXPECT_TRUE(drawn == whole);
      // Something of the line shows where it reaches.
      if (scroll + 3 < QFontMetrics(ToQFont(c.font)).horizontalAdvance(QString::fromStdString(*c.text))) {
        EXPECT_LT(CountPixels(drawn, qRgb(255, 255, 255), QRect(0, 0, 640, 60)), 640 * 60);
      }
    }
  }
}

}  // namespace
}  // namespace kauri::qt
