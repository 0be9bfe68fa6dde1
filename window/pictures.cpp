/*
 * Paints a cross, a hand cursor, two folder icons and a sheet icon at run time. The functions
 * share no state and paint afresh on every call, so a caller that needs a picture often should
 * keep it. The cross and the icons are painted on a cleared pixmap, later shapes covering earlier
 * ones; the cursor is worked out pixel by pixel from a text drawing. QPixmap and QCursor need a
 * running QGuiApplication, so call none of them before it exists.
 */
#include "window/pictures.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstring>
#include <vector>

namespace quendrova {

QPixmap exitCross() {
  QPixmap picture(40, 41);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QLineF strokes[] = {{8, 8, 32, 33}, {32, 8, 8, 33}};
  painter.setPen(QPen(QColor(0x80, 0x00, 0x00), 10, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& stroke : strokes) painter.drawLine(stroke);
  // Width 6 over width 10 leaves a dark rim of 2 on both sides. Both dark strokes come first, or
  // the second would cut across the red of the first.
  painter.setPen(QPen(QColor(0xE8, 0x10, 0x10), 6, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& stroke : strokes) painter.drawLine(stroke);
  return picture;
}

QCursor pointingHand() {
  // X is the outline; what the outline closes in is white, the rest clear.
  static const char* const outline[] = {
      "......XXX.............",
      ".....X...X............",
      ".....X...X............",
      ".....X...X............",
      ".....X...X............",
      ".....X...X............",
      ".....X...XXXX.........",
      ".....X...X...XXXX.....",
      ".....X...X...X...XXX..",
      ".XXX.X...X...X...X..X.",
      "X...XX...X...X...X...X",
      "X....X...............X",
      "X....................X",
      ".X...................X",
      ".X...................X",
      "..X..................X",
      "..X.................X.",
      "...X................X.",
      "...X...............X..",
      "....X..............X..",
      "....X.............X...",
      ".....X............X...",
      ".....XXXXXXXXXXXXXX...",
  };
  constexpr int kSize = 32;
  const int rows = static_cast<int>(std::size(outline));
  // The drawing is smaller than the 32 x 32 grid; what lies beyond it counts as no line. Negative
  // coordinates are not checked here.
  auto isLine = [&](int x, int y) {
    return y < rows && x < static_cast<int>(std::strlen(outline[y])) && outline[y][x] == 'X';
  };
  // Everything reachable from the border without crossing the outline is clear.
  std::vector<std::array<bool, kSize>> outside(kSize);
  for (auto& row : outside) row.fill(false);
  std::vector<QPoint> todo;
  // Starts from all four edges: the hand touches the top and the left edge, which cuts the upper
  // left corner off from the rest.
  for (int i = 0; i < kSize; ++i) todo.insert(todo.end(), {{i, 0}, {i, kSize - 1}, {0, i}, {kSize - 1, i}});
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    // The range test must precede the indexing, as neighbours may lie off the grid.
    if (p.x() < 0 || p.y() < 0 || p.x() >= kSize || p.y() >= kSize) continue;
    if (outside[p.y()][p.x()] || isLine(p.x(), p.y())) continue;
    outside[p.y()][p.x()] = true;
    // No diagonal steps: they would slip through where outline pixels meet only at their corners.
    todo.insert(todo.end(), {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
  }
  QImage black(kSize, kSize, QImage::Format_Mono);
  QImage mask(kSize, kSize, QImage::Format_Mono);
  // In a bitmap white is bit 0 and black bit 1: black is drawn and, in the
  // mask, opaque.
  const QList<QRgb> bits = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
  black.setColorTable(bits);
  mask.setColorTable(bits);
  // A new QImage holds undefined pixels, and the loop below only sets ones.
  black.fill(0);
  mask.fill(0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // In row 1, columns 5 and 9 get both bits (black), 6 to 8 only the mask (white), and column
      // 0 neither (clear).
      if (isLine(x, y)) black.setPixel(x, y, 1);
      if (!outside[y][x]) mask.setPixel(x, y, 1);
    }
  }
  return QCursor(QBitmap::fromImage(black), QBitmap::fromImage(mask), kHandHotX, kHandHotY);
}

QIcon folderIcon(bool open) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(0x80, 0x60, 0x00));
  painter.setBrush(QColor(0xF0, 0xD0, 0x60));
  // The back with its tab, then the front, tilted when the folder is open.
  painter.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
  painter.setBrush(QColor(0xFF, 0xE8, 0x90));
  if (open) {
    painter.drawPolygon(QPolygon({{3, 7}, {15, 7}, {13, 13}, {1, 13}}));
  } else {
    // The outline ends at 1 + 13 = 14 and 6 + 7 = 13, on the back's lower right corner.
    painter.drawRect(1, 6, 13, 7);
  }
  painter.end();
  return QIcon(picture);
}

QIcon applicationIcon() {
  QPixmap picture(kIconSize, kIconSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // A sheet with a folded corner.
  QPainterPath sheet;
  // Half coordinates centre the 1 wide antialiased outline on whole pixels and keep it sharp.
  sheet.moveTo(5.5, 1.5);
  sheet.lineTo(21.5, 1.5);
  sheet.lineTo(28.5, 8.5);
  sheet.lineTo(28.5, 31.5);
  sheet.lineTo(5.5, 31.5);
  sheet.closeSubpath();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(0xFF, 0xFF, 0xC0));
  painter.drawPath(sheet);
  painter.setBrush(QColor(0xE0, 0xE0, 0xA0));
  painter.drawPolygon(QPolygonF({{21.5, 1.5}, {21.5, 8.5}, {28.5, 8.5}}));
  // Lines of text in the content list's blue.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 1));
  for (const QLine& line : {QLine(9, 12, 18, 12), QLine(9, 16, 24, 16), QLine(9, 20, 24, 20), QLine(9, 24, 16, 24)})
    painter.drawLine(line);
  // The red mark of the exit picture, small, at the foot.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0xE8, 0x10, 0x10), 2.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QLineF(19, 24, 26, 31));
  painter.drawLine(QLineF(26, 24, 19, 31));
  painter.end();
  return QIcon(picture);
}

}  // namespace quendrova
