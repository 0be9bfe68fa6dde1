// The yardstick for start-up: an empty Qt window of the editor's size,
// started and ended the same way as the editor.
#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include "app/quit_when_painted.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Quendrova"));
  window.setFixedSize(661, 415);
  QuitWhenPainted timing;
  timing.watchIfAsked(window);
  window.show();
  return app.exec();
}
