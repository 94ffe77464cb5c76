/*
 * Paints the program's icon and the toolbar pictures as vector drawings and turns them into
 * pixmaps of several sizes. A command name is looked up in a table of drawing functions, and
 * MakeIcon runs the function found once for each size through Render, which scales the painter.
 * The pictures are put together from shared helpers that hand on state only through the painter.
 * Helpers that set a brush clear it before they return, because outlines drawn later in the same
 * picture count on having no fill. QPixmap needs a running QGuiApplication, so icons can be made
 * only once it exists.
 */
#include "platform/qt/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <string_view>

namespace kauri::qt {

namespace {

// Every picture is drawn on a 24 by 24 grid and scaled to the size asked.
using Drawing = std::function<void(QPainter&)>;

QPixmap Render(const Drawing& draw, int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap holds undefined pixels, and antialiased edges blend with what lies below them,
  // so it must be cleared first.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Pen widths scale along with the coordinates: at size 48 a grid unit is 2 pixels, and a pen of
  // 1.5 draws 3 pixels wide.
  p.scale(size / 24.0, size / 24.0);
  draw(p);
  return pixmap;
}

// Each size is painted afresh instead of being resampled from one picture; QIcon then picks the
// pixmap that suits the size requested.
QIcon MakeIcon(const Drawing& draw, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int size : sizes) icon.addPixmap(Render(draw, size));
  return icon;
}

const QColor kInk(45, 45, 45);
const QColor kTreeGreen(30, 120, 60);
const QColor kAccentRed(200, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kFolder(235, 190, 80);
const QColor kBlue(50, 100, 180);

QPen Pen(const QColor& color, double width = 1.5) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A rooted tree of four leaves in the box (x, y, w, h): leaves along the top, root at the bottom.
void Tree(QPainter& p, QRectF box, const QColor& color, double width = 1.6) {
  // u and v run from 0 to 1 across and down the box, so one shape fits any box: in (3, 3, 18, 18),
  // at(0.5, 0.8) is (12, 17.4).
  auto at = [&](double u, double v) {
    return QPointF(box.left() + u * box.width(), box.top() + v * box.height());
  };
  p.setPen(Pen(color, width));
  QPainterPath path;
  // Cherry of leaves 1 and 2, joined at height 0.45.
  path.moveTo(at(0.0, 0.0));
  path.lineTo(at(0.0, 0.45));
  path.lineTo(at(0.3, 0.45));
  path.lineTo(at(0.3, 0.0));
  // Cherry of leaves 3 and 4, joined at height 0.3.
  path.moveTo(at(0.7, 0.0));
  path.lineTo(at(0.7, 0.3));
  path.lineTo(at(1.0, 0.3));
  path.lineTo(at(1.0, 0.0));
  // The two cherries meet at 0.8; the root goes down from there.
  path.moveTo(at(0.15, 0.45));
  path.lineTo(at(0.15, 0.8));
  path.lineTo(at(0.85, 0.8));
  path.lineTo(at(0.85, 0.3));
  path.moveTo(at(0.5, 0.8));
  path.lineTo(at(0.5, 1.0));
  p.drawPath(path);
  // The leaf dots are centred on the top edge of the box, so they reach 0.9 line widths above it
  // and to its sides.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  for (double u : {0.0, 0.3, 0.7, 1.0}) p.drawEllipse(at(u, 0.0), width * 0.9, width * 0.9);
  p.setBrush(Qt::NoBrush);
}

// The shaft is drawn first, then a filled head of fixed size with its tip at `to`. `line` runs
// backwards from the tip; setLength and setAngle keep its first point, so turning copies of it by
// 35 degrees each way puts their far ends at the two barbs.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, double width = 1.6) {
  p.setPen(Pen(color, width));
  p.drawLine(from, to);
  const QLineF line(to, from);
  QLineF side1 = line;
  side1.setLength(3.5);
  side1.setAngle(line.angle() + 35);
  QLineF side2 = line;
  side2.setLength(3.5);
  side2.setAngle(line.angle() - 35);
  QPolygonF head;
  head << to << side1.p2() << side2.p2();
  p.setBrush(color);
  p.drawPolygon(head);
  p.setBrush(Qt::NoBrush);
}

// The darker back goes first, because the front flap shares its bottom edge from x 2 to 20 and has
// to cover its lower part.
void Folder(QPainter& p) {
  p.setPen(Pen(QColor(150, 110, 30), 1.2));
  p.setBrush(kFolder.darker(110));
  QPainterPath back;
  back.moveTo(2, 6);
  back.lineTo(8, 6);
  back.lineTo(10, 8);
  back.lineTo(20, 8);
  back.lineTo(20, 19);
  back.lineTo(2, 19);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(kFolder);
  QPolygonF front;
  front << QPointF(4.5, 11) << QPointF(22.5, 11) << QPointF(20, 19) << QPointF(2, 19);
  p.drawPolygon(front);
  p.setBrush(Qt::NoBrush);
}

// The paper label spans (6, 13) to (18, 21). DrawSaveNewick places its tree inside it by fixed
// coordinates, so a change to one needs a change to the other.
void Disk(QPainter& p) {
  p.setPen(Pen(kBlue.darker(140), 1.2));
  p.setBrush(kBlue);
  QPainterPath body;
  body.moveTo(3, 3);
  body.lineTo(18, 3);
  body.lineTo(21, 6);
  body.lineTo(21, 21);
  body.lineTo(3, 21);
  body.closeSubpath();
  p.drawPath(body);
  p.setBrush(QColor(220, 225, 235));
  p.drawRect(QRectF(7, 3, 9, 6));
  p.setBrush(kPaper);
  p.drawRect(QRectF(6, 13, 12, 8));
  p.setBrush(Qt::NoBrush);
}

// Two sheets, the front one at (8, 6) to (21, 22); returns the front sheet's area.
QRectF Sheets(QPainter& p) {
  p.setPen(Pen(kInk, 1.1));
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(3, 2, 13, 16));
  p.setBrush(kPaper);
  const QRectF front(8, 6, 13, 16);
  p.drawRect(front);
  p.setBrush(Qt::NoBrush);
  return front;
}

void Magnifier(QPainter& p, bool plus) {
  p.setPen(Pen(kInk, 2.0));
  p.setBrush(QColor(215, 235, 250));
  p.drawEllipse(QPointF(10, 10), 7, 7);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(kInk, 3.2));
  // The handle starts just outside the lens, whose edge on the diagonal lies at 10 + 7 * 0.707,
  // about 14.95.
  p.drawLine(QPointF(15.2, 15.2), QPointF(21, 21));
  p.setPen(Pen(kInk, 1.8));
  p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
  if (plus) p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
}

// An open circle of arrows: `clockwise` for redraw, the other way round for reset.
void CircleArrow(QPainter& p, bool clockwise, const QColor& color) {
  p.setPen(Pen(color, 2.2));
  const QRectF circle(4, 4, 16, 16);
  // Qt angles run counter-clockwise from three o'clock, in sixteenths of a degree.
  p.drawArc(circle, (clockwise ? 120 : 60) * 16, (clockwise ? 280 : -280) * 16);
  // Start plus span, 400 or -220 degrees; neither needs bringing into 0 to 360, since sine and
  // cosine repeat.
  const double endDeg = clockwise ? 120 + 280 : 60 - 280;
  const double rad = endDeg * 3.14159265358979 / 180.0;
  // The circle has its centre at (12, 12) and radius 8. The sine is subtracted because y grows
  // downwards on the painter: 400 degrees gives about (18.1, 6.9).
  const QPointF end(12 + 8 * std::cos(rad), 12 - 8 * std::sin(rad));
  // The tangent at the end of the arc, in the direction of travel.
  const double tangent = rad + (clockwise ? 3.14159265358979 / 2 : -3.14159265358979 / 2);
  const QPointF dir(std::cos(tangent), -std::sin(tangent));
  const QPointF normal(-dir.y(), dir.x());
  QPolygonF head;
  // The tip lies 4 units beyond the end of the arc, and the base, 7 units wide, is centred on that
  // end.
  head << end + dir * 4.0 << end + normal * 3.5 << end - normal * 3.5;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(head);
  p.setBrush(Qt::NoBrush);
}

void Alignment(QPainter& p) {
  // Four aligned sequences: coloured sites with gaps.
  const QColor colors[] = {QColor(60, 160, 70), QColor(50, 100, 200), QColor(230, 160, 30),
                           QColor(200, 60, 60)};
  const char* rows[] = {"ACGTAC", "AC-TAC", "ACGT-C", "A-GTAC"};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) {
      const char base = rows[r][c];
      // Gaps must be skipped before the colour is chosen, since any character other than A, C or G
      // takes the fourth colour, as T does.
      if (base == '-') continue;
      const int k = base == 'A' ? 0 : base == 'C' ? 1 : base == 'G' ? 2 : 3;
      // Sites are narrower than their steps, which leaves 0.6 between columns and 1.2 between
      // rows. The last site ends at x 2 + 17 + 2.8 = 21.8 and y 3 + 14.4 + 3.6 = 21, inside the
      // grid.
      p.fillRect(QRectF(2 + c * 3.4, 3 + r * 4.8, 2.8, 3.6), colors[k]);
    }
  }
}

// The painting order gives the depth: the body hides the lower end of the upper sheet, and the
// lower sheet then covers the body from y 14 down.
void Printer(QPainter& p) {
  p.setPen(Pen(kInk, 1.1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(7, 2, 10, 7));
  p.setBrush(QColor(170, 170, 175));
  p.drawRoundedRect(QRectF(2, 8, 20, 9), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(6, 14, 12, 8));
  p.setPen(Pen(kInk, 0.9));
  p.drawLine(QPointF(8, 17), QPointF(16, 17));
  p.drawLine(QPointF(8, 19.5), QPointF(14, 19.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 200, 80));
  p.drawEllipse(QPointF(19, 11), 1, 1);
  p.setBrush(Qt::NoBrush);
}

void DrawOpen(QPainter& p) { Folder(p); }

void DrawOpenNewick(QPainter& p) {
  Folder(p);
  Tree(p, QRectF(10, 1.5, 11, 8), kTreeGreen, 1.4);
}

void DrawSave(QPainter& p) { Disk(p); }

void DrawSaveNewick(QPainter& p) {
  Disk(p);
  Tree(p, QRectF(8, 14.5, 8, 5), kTreeGreen, 1.1);
}

void DrawPrint(QPainter& p) { Printer(p); }

void DrawCopyBitmap(QPainter& p) {
  const QRectF f = Sheets(p);
  p.fillRect(f.adjusted(1.5, 1.5, -1.5, -1.5), QColor(170, 215, 245));
  QPolygonF hill;
  hill << QPointF(9.5, 20.5) << QPointF(13.5, 14) << QPointF(16.5, 18) << QPointF(18, 16.5)
       << QPointF(19.5, 20.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 150, 60));
  p.drawPolygon(hill);
  p.setBrush(QColor(250, 200, 40));
  p.drawEllipse(QPointF(17, 10), 1.8, 1.8);
  p.setBrush(Qt::NoBrush);
}

void DrawCopyMetafile(QPainter& p) {
  Sheets(p);
  p.setPen(Pen(kBlue, 1.3));
  p.drawEllipse(QPointF(12.5, 11), 2.5, 2.5);
  p.setPen(Pen(kAccentRed, 1.3));
  QPolygonF triangle;
  triangle << QPointF(14, 20) << QPointF(17, 14.5) << QPointF(20, 20);
  p.drawPolygon(triangle);
  p.setPen(Pen(kInk, 1.1));
  p.drawLine(QPointF(10, 19.5), QPointF(14.5, 15.5));
}

void DrawCopyText(QPainter& p) {
  Sheets(p);
  p.setPen(Pen(kInk, 1.1));
  // The lines run from y 9.5 to 19.9 on the front sheet; the fifth is shorter, like the end of a
  // paragraph.
  for (int i = 0; i < 5; ++i)
    p.drawLine(QPointF(10.5, 9.5 + i * 2.6), QPointF(i == 4 ? 15.5 : 18.5, 9.5 + i * 2.6));
}

void DrawTree(QPainter& p) { Tree(p, QRectF(3, 3, 18, 18), kTreeGreen, 2.0); }

void DrawReticulogram(QPainter& p) {
  Tree(p, QRectF(3, 3, 18, 18), kTreeGreen, 2.0);
  // A reticulation joins the two cherries.
  p.setPen(Pen(kAccentRed, 1.8));
  QPainterPath bridge;
  // Both ends sit on branches of the tree above: leaf 2 stands at x 3 + 0.3 * 18 = 8.4 and leaf 3
  // at 3 + 0.7 * 18 = 15.6. A change to the tree's box must move them too.
  bridge.moveTo(8.4, 9.5);
  bridge.cubicTo(10.5, 5.5, 13.5, 5.5, 15.6, 7.5);
  p.drawPath(bridge);
}

void DrawHgtTree(QPainter& p) {
  Tree(p, QRectF(3, 3, 18, 18), kTreeGreen, 2.0);
  // The arrow starts beside the branch of leaf 1 at x 3, crosses that of leaf 2 at 8.4 and stops
  // short of leaf 3 at 15.6.
  Arrow(p, QPointF(3.5, 10.5), QPointF(13.5, 6), kAccentRed, 1.5);
}

void DrawPartialTree(QPainter& p) {
  Tree(p, QRectF(2, 7, 14, 15), kTreeGreen, 1.8);
  QFont font;
  // The painter's scale applies to text as well, so this is 12 grid units: 24 pixels in an icon of
  // 48.
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(kAccentRed);
  p.drawText(QRectF(14, 0, 10, 13), Qt::AlignCenter, QStringLiteral("?"));
}

void DrawAlignment(QPainter& p) { Alignment(p); }

void DrawRedraw(QPainter& p) { CircleArrow(p, true, kBlue); }

void DrawZoomIn(QPainter& p) { Magnifier(p, true); }

void DrawZoomOut(QPainter& p) { Magnifier(p, false); }

void DrawReset(QPainter& p) { CircleArrow(p, false, kAccentRed); }

struct NamedDrawing {
  std::string_view name;
  void (*draw)(QPainter&);
};

// Names are compared exactly, case included, and the first match wins; a new picture needs a row
// here.
constexpr NamedDrawing kDrawings[] = {
    {"open", DrawOpen},
    {"open-newick", DrawOpenNewick},
    {"save", DrawSave},
    {"save-newick", DrawSaveNewick},
    {"print", DrawPrint},
    {"copy-bitmap", DrawCopyBitmap},
    {"copy-metafile", DrawCopyMetafile},
    {"copy-text", DrawCopyText},
    {"tree", DrawTree},
    {"reticulogram", DrawReticulogram},
    {"hgt-tree", DrawHgtTree},
    {"partial-tree", DrawPartialTree},
    {"alignment", DrawAlignment},
    {"redraw", DrawRedraw},
    {"zoom-in", DrawZoomIn},
    {"zoom-out", DrawZoomOut},
    {"reset", DrawReset},
};

void DrawPlainSquare(QPainter& p) {
  p.setPen(Pen(kInk, 1.2));
  p.drawRect(QRectF(4, 4, 16, 16));
}

Drawing DrawingOf(std::string_view name) {
  for (const NamedDrawing& d : kDrawings) {
    if (d.name == name) return d.draw;
  }
  // The fallback keeps the result callable for any name; an empty std::function would throw when
  // Render calls it.
  return DrawPlainSquare;
}

}  // namespace

QIcon ProgramIcon() {
  return MakeIcon(
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(24, 96, 56));
        p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4.5, 4.5);
        // The pale tree comes after the dark square, which would otherwise cover it.
        Tree(p, QRectF(4.5, 5, 15, 14.5), QColor(245, 240, 220), 2.0);
      },
      {16, 24, 32, 48, 64, 128, 256});
}

QIcon CommandIcon(std::string_view name) { return MakeIcon(DrawingOf(name), {24, 48}); }

}  // namespace kauri::qt
