#pragma once
// The window's own pictures, drawn in code.
#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace quendrova {

// The exit picture: a red cross, 40 x 41 pixels, on a transparent ground.
QPixmap exitCross();

// A pointing hand, 32 x 32, black and white, hot spot at the fingertip.
QCursor pointingHand();
inline constexpr int kHandHotX = 7;
inline constexpr int kHandHotY = 0;

// The directory list's folder pictures, 16 x 16: open for the folders on the
// way down to the one shown, closed for its sub-folders.
QIcon folderIcon(bool open);

// The window icon: a yellow sheet with text lines and a red mark, 33 x 33.
QIcon applicationIcon();
inline constexpr int kIconSize = 33;

}  // namespace quendrova
