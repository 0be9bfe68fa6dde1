// The window's layout at 15 twips to the pixel, its pictures and its exit.
#include "window_fixture.h"

#include <QBitmap>
#include <QFontInfo>
#include <QImage>

#include "window/pictures.h"

namespace quendrova::test {
namespace {

// A control's expected place, keyed by its object name. The tests divide the numbers by 15 to get
// pixels.
struct Placed {
  const char* control;
  int left, top, width, height;  // twips; panel controls relative to the panel
};

// Joins 23 fixed rows with four generated ones for each parameter, for the name, type, value and
// lock columns.
std::vector<Placed> layoutTable() {
  std::vector<Placed> table = {
      {"cmd_open", 105, 0, 1290, 345},       {"cmd_save", 1470, 0, 1290, 345},
      {"cmdsaveas", 2835, 0, 1290, 345},     {"lblPfad", 75, 420, 6390, 240},
      {"lbl_Name", 150, 1125, 3015, 240},    {"txt_name", 3900, 1125, 1440, 285},
      {"Label1(1)", 3300, 735, 465, 240},    {"Label1(0)", 4350, 735, 465, 240},
      {"Label1(2)", 5475, 735, 540, 240},    {"List1", 6525, 150, 3240, 5175},
      {"lblStatus", 150, 5775, 9690, 315},   {"Label1(3)", 150, 5550, 2115, 240},
      {"Image2", 9030, 5355, 600, 615},      {"Text2", 9825, 150, 3240, 5115},
      {"txt_P1", 6525, 5400, 3165, 315},     {"Zeile", 9900, 5400, 1515, 315},
      {"Dateiauswahl", 6825, 525, 2895, 4695}, {"lbl_X", 2640, 0, 255, 255},
      {"Drive1", 120, 360, 2655, 315},       {"Dir1", 120, 720, 2655, 2115},
      {"File1", 120, 2880, 2655, 1260},      {"txt_save", 120, 4320, 1995, 285},
      {"cmd_saveas", 2115, 4215, 600, 420},
  };
  // The rows hold bare pointers into these strings. The list is shared by all calls, so a second
  // call makes the control names of an earlier table invalid.
  static std::vector<std::string> names;  // keeps the row names alive
  names.clear();
  // Growing the vector would move the strings, and the characters of a short one may move with it.
  // Reserving all four per parameter up front keeps the c_str() pointers taken below valid.
  names.reserve(4 * kParameterCount);
  for (int i = 0; i < static_cast<int>(kParameterCount); ++i) {
    // The rows are 300 twips or 20 pixels apart: row 0 starts at pixel 95 and row 2 at 2025 twips,
    // pixel 135.
    const int top = 1425 + 300 * i;
    const std::pair<const char*, Placed> columns[] = {
        {"lbl_PTCName", {nullptr, 150, top, 3015, 240}},
        {"lbl_Type", {nullptr, 3300, top, 615, 240}},
        {"txt_Default", {nullptr, 3900, top, 1440, 285}},
        {"chk_locked_or_full", {nullptr, 5550, top, 465, 240}},
    };
    for (const auto& [array, place] : columns) {
      names.push_back(std::string(array) + "(" + std::to_string(i) + ")");
      Placed row = place;
      // The column templates leave the name null, and it is filled in only once the string is in
      // its final place.
      row.control = names.back().c_str();
      table.push_back(row);
    }
  }
  return table;
}

using LayoutTest = WindowTest;

TEST_F(LayoutTest, EveryControlIsAtItsPlaceAndSize) {
  start(QString());
  ASSERT_EQ(window().size(), QSize(661, 415));
  for (const Placed& p : layoutTable()) {
    SCOPED_TRACE(p.control);
    auto* widget = window().findChild<QWidget*>(QString::fromLatin1(p.control));
    ASSERT_NE(widget, nullptr);
    // geometry() counts from the parent widget, which is why the panel's controls are listed
    // relative to the panel. Image2, for example, is expected at (602, 357) with 40 by 41 pixels.
    EXPECT_EQ(widget->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
  }
}

TEST_F(LayoutTest, ThePanelShowsAtTheOpenButtonAboveWhatItCovers) {
  start(QString());
  click("cmd_open");
  // Before it is opened the panel lies at 6825 twips, pixel 455; opening moves it to x 7 under the
  // open button and leaves its size alone.
  EXPECT_EQ(panel()->geometry(), QRect(105 / 15, 525 / 15, 2895 / 15, 4695 / 15));
  // The panel, not the parameter name under it, is what a click there meets.
  const QPoint overName = control<QWidget>("lbl_PTCName(2)")->geometry().center();
  // The click may meet the panel's own ground or a control on it, so both answers are accepted.
  EXPECT_TRUE(panel()->isAncestorOf(window().childAt(overName)) || window().childAt(overName) == panel());
  const QImage shot = window().grab().toImage();
  // This point lies where txt_save would be, so it shows the panel's grey only because open mode
  // hides that field.
  EXPECT_EQ(shot.pixelColor(panel()->x() + 100, panel()->y() + 300 / 1), QColor(0xE0, 0xE0, 0xE0));
  // Its outline, drawn on its left and bottom edges.
  EXPECT_EQ(shot.pixelColor(panel()->x(), panel()->y() + 150).value(), 0);
  // The panel is 313 pixels high, which makes 312 its last row.
  EXPECT_EQ(shot.pixelColor(panel()->x() + 90, panel()->y() + 312).value(), 0);
}

TEST_F(LayoutTest, TheDecorativeLinesAreDrawn) {
  start(QString());
  const QImage shot = window().grab().toImage();
  // A spot without lines or controls gives the ground colour, so the test does not depend on the
  // desktop's palette.
  const QColor background = shot.pixelColor(300, 40);
  // y 60 lies between the top of the lines and the column headers.
  for (int x : {3225 / 15, 3825 / 15, 5400 / 15, 6075 / 15}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(shot.pixelColor(x, 60).value(), 0);
    // The neighbouring pixel has to be ground again, which holds the line to a width of one pixel.
    EXPECT_EQ(shot.pixelColor(x + 1, 60), background);
    EXPECT_EQ(shot.pixelColor(x, 5100 / 15 + 2), background) << "the lines end at y 5100";
  }
  EXPECT_EQ(shot.pixelColor(0, 975 / 15).value(), 0) << "Line2 starts at the window's left edge";
  // The line ends at 6225 twips, pixel 415. One pixel before that it must be black, and three
  // pixels after it the ground must show.
  EXPECT_EQ(shot.pixelColor(6225 / 15 - 1, 975 / 15).value(), 0);
  EXPECT_EQ(shot.pixelColor(6225 / 15 + 3, 975 / 15), background);
}

// One expected palette entry. A control with several colours has one row for each role.
struct Colour {
  const char* control;
  QPalette::ColorRole role;
  // Written without alpha, which the QColor constructor for QRgb ignores: it makes an opaque
  // colour.
  QRgb rgb;
};

const Colour kColours[] = {
    {"cmd_open", QPalette::Button, 0xFFFFC0},       {"cmd_save", QPalette::Button, 0xFFFFC0},
    {"cmdsaveas", QPalette::Button, 0xFFFFC0},      {"lbl_Name", QPalette::Window, 0xFFFFC0},
    {"lbl_PTCName(0)", QPalette::Window, 0xFFFFC0}, {"lbl_PTCName(11)", QPalette::Window, 0xFFFFC0},
    {"List1", QPalette::Base, 0xFFFFC0},            {"List1", QPalette::Text, 0x000080},
    {"Label1(3)", QPalette::WindowText, 0x404040},  {"Zeile", QPalette::Window, 0xFF8080},
    {"Dateiauswahl", QPalette::Window, 0xE0E0E0},   {"lbl_X", QPalette::Window, 0xFF0000},
    {"lbl_X", QPalette::WindowText, 0xFFFF00},      {"cmd_saveas", QPalette::Button, 0xFFC080},
};

TEST_F(LayoutTest, ColoursAndFonts) {
  start(QString());
  for (const Colour& c : kColours) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(control<QWidget>(QString::fromLatin1(c.control))->palette().color(c.role), QColor(c.rgb));
  }
  // A colour in the palette shows only when the control fills its ground.
  const QImage shot = window().grab().toImage();
  const QRect name = control<QWidget>("lbl_PTCName(5)")->geometry();
  // Sampled near the right edge, where the text of a left-aligned label is least likely to cover
  // the ground.
  EXPECT_EQ(shot.pixelColor(name.right() - 2, name.center().y()), QColor(0xFFFFC0));

  for (const char* serif : {"cmd_open", "cmd_save", "cmdsaveas", "List1", "Text2"}) {
    SCOPED_TRACE(serif);
    // QFontInfo describes the font really in use, not the one asked for, so a substitute for a
    // missing font is caught here.
    const QFontInfo font(control<QWidget>(QString::fromLatin1(serif))->font());
    EXPECT_EQ(font.pixelSize(), 9);
    EXPECT_TRUE(font.family().startsWith(QStringLiteral("Nimbus Roman"))) << font.family().toStdString() << ": install fonts-urw-base35";
  }
}

TEST_F(LayoutTest, TheWindowKeepsItsSizeTitleAndIcon) {
  start(QString());
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Quendrova"));
  EXPECT_EQ(window().minimumSize(), QSize(661, 415));
  EXPECT_EQ(window().maximumSize(), QSize(661, 415));
  // Minimum and maximum size are equal, so the resize has no effect and the list keeps its place.
  window().resize(900, 700);
  EXPECT_EQ(window().size(), QSize(661, 415));
  EXPECT_EQ(control<QWidget>("List1")->geometry(), QRect(435, 10, 216, 345));
  EXPECT_EQ(window().windowIcon().pixmap(kIconSize, kIconSize).size(), QSize(33, 33));
}

TEST(Pictures, TheExitCrossIsRedOnAClearGround) {
  const QImage cross = exitCross().toImage();
  // Exactly the size of Image2 in the layout table, 600 by 615 twips, so the picture needs no
  // scaling there.
  EXPECT_EQ(cross.size(), QSize(40, 41));
  EXPECT_EQ(cross.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(cross.pixelColor(20, 3).alpha(), 0) << "between the arms";
  const QColor centre = cross.pixelColor(20, 20);
  EXPECT_EQ(centre.alpha(), 255);
  // Loose bounds instead of an exact red leave room for shading and smoothed edges.
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 60);
}

TEST(Pictures, TheHandIsTwoColouredWithItsHotSpotAtTheFingertip) {
  const QCursor hand = pointingHand();
  EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
  EXPECT_EQ(hand.hotSpot(), QPoint(kHandHotX, kHandHotY));
  const QImage black = hand.bitmap().toImage();
  const QImage mask = hand.mask().toImage();
  ASSERT_EQ(black.size(), QSize(32, 32));
  ASSERT_EQ(mask.size(), QSize(32, 32));
  // Bit 1 is black: drawn black in the bitmap, opaque in the mask.
  auto opaque = [&](int x, int y) { return mask.pixelColor(x, y) == QColor(Qt::black); };
  auto dark = [&](int x, int y) { return black.pixelColor(x, y) == QColor(Qt::black); };
  // The hot spot is the black tip; nothing of the hand lies above it.
  EXPECT_TRUE(opaque(kHandHotX, kHandHotY));
  EXPECT_TRUE(dark(kHandHotX, kHandHotY));
  // White needs the mask bit set and the bitmap bit clear; with both clear the pixel would be
  // transparent.
  EXPECT_TRUE(opaque(7, 5) && !dark(7, 5)) << "the finger is white inside its outline";
  EXPECT_FALSE(opaque(0, 0));
  EXPECT_FALSE(opaque(31, 31));
}

TEST_F(LayoutTest, TheExitPictureShowsTheHand) {
  start(QString());
  // Checks that the cursor is really set on the control; the test above looks only at the cursor
  // itself.
  EXPECT_EQ(control<QWidget>("Image2")->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(control<QWidget>("Image2")->cursor().hotSpot(), QPoint(kHandHotX, kHandHotY));
}

enum class Exit { Picture, CloseButton };
struct ExitCase {
  const char* name;
  Exit by;
  bool panel_open;
};
// The row with the open panel shows that leaving works without closing the chooser first.
const ExitCase kExitCases[] = {
    {"picture", Exit::Picture, false},
    {"picture_with_open_panel", Exit::Picture, true},
    {"close_button", Exit::CloseButton, false},
};

class ExitTest : public WindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, EndsAtOnceWithoutSavingOrAsking) {
  const QString material = put(folder("B") + QStringLiteral("/alu.mtl"), fixture("aluminium_crlf.mtl"));
  start(commandLineText({material}));
  auto* name = control<QLineEdit>("txt_name");
  // Leaves an unsaved edit behind, which is what could tempt the window to ask or to save.
  QTest::keyClicks(name, QStringLiteral("changed"));
  if (GetParam().panel_open) click("cmd_open");

  if (GetParam().by == Exit::Picture) {
    click("Image2");
  } else {
    window().close();
  }

  EXPECT_FALSE(window().isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question";
  // The file still has the fixture's bytes, so the typed text was dropped.
  EXPECT_EQ(readBytes(material), fixture("aluminium_crlf.mtl"));
  // Neither the start with a file nor the exit may write the folder setting; opening from the
  // chooser's list does that.
  EXPECT_EQ(storedOption("dir1"), QStringLiteral("<absent>"));
}

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MountedFileSystems, ThePathsDriveIsTheMountPointHoldingIt) {
  const MountedFileSystems drives;
  const QStringList all = drives.drives();
  EXPECT_TRUE(all.contains(QStringLiteral("/")));
  // The path does not exist, yet it must still be given the mount point of its nearest real
  // folder.
  const QString home = drives.driveOf(QDir::tempPath() + QStringLiteral("/no/such/file.mtl"));
  EXPECT_TRUE(all.contains(home)) << home.toStdString();
  // Which mount holds the temp folder differs between machines, so the test asks only that it is a
  // prefix of the path.
  EXPECT_TRUE(QDir::tempPath() == home || QDir::tempPath().startsWith(home));
  EXPECT_EQ(drives.rootOf(home), home);
  EXPECT_EQ(drives.driveOf(QStringLiteral("/")), QStringLiteral("/"));
}

}  // namespace
}  // namespace quendrova::test

namespace quendrova::test {
namespace {

TEST_F(LayoutTest, ButtonsAreFlatInTheirBackColourWithSquareCorners) {
  start(QString());
  click("cmdsaveas");  // shows the panel's "save" button
  for (const auto& [name, back] : {std::pair{"cmd_open", 0xFFFFC0}, std::pair{"cmd_save", 0xFFFFC0},
                                   std::pair{"cmdsaveas", 0xFFFFC0}, std::pair{"cmd_saveas", 0xFFC080}}) {
    SCOPED_TRACE(name);
    const QImage shot = control<QWidget>(QString::fromLatin1(name))->grab().toImage();
    const int w = shot.width(), h = shot.height();
    // Away from the caption the face is the back colour itself, corner to corner.
    for (const QPoint at : {QPoint(3, 3), QPoint(w - 4, 3), QPoint(3, h - 4), QPoint(w - 4, h - 4), QPoint(w / 2, 3)})
      EXPECT_EQ(shot.pixelColor(at), QColor(back)) << at.x() << "," << at.y();
    // Square: each corner is drawn in its edge's colour.
    EXPECT_EQ(shot.pixelColor(0, 0), shot.pixelColor(w / 2, 0));
    // A rounded corner would let the ground show through here and differ from the middle of the
    // bottom edge.
    EXPECT_EQ(shot.pixelColor(w - 1, h - 1), shot.pixelColor(w / 2, h - 1));
  }
}

TEST_F(LayoutTest, TheCloseMarkHasItsBorderInTheBorderColour) {
  start(QString());
  click("cmd_open");
  const QImage shot = control<QWidget>("lbl_X")->grab().toImage();
  for (const QPoint at : {QPoint(0, 0), QPoint(shot.width() / 2, 0), QPoint(shot.width() - 1, shot.height() - 1)})
    EXPECT_EQ(shot.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
  // Two pixels in, the red ground has to begin, so the black border cannot be thicker than that.
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(0xFF0000));
}

}  // namespace
}  // namespace quendrova::test
