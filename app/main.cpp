// quendrova [FILE]: the editor window, opened on FILE when one is given;
// quendrova --library DIR: the library window.
#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include "app/display_start.h"
#include "app/library_start.h"
#include "app/quit_when_painted.h"
#include "window/drives.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  DisplayStart display(argc, argv);
  QApplication app(argc, argv);
  display.started();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  bool library = false;
  const int status = runLibraryIfAsked(QApplication::arguments().mid(1), library);
  if (library) return status;

  quendrova::MountedFileSystems drives;
  quendrova::Form1 window(drives, QDir::currentPath());
  window.Form_Load(quendrova::commandLineText(QApplication::arguments().mid(1)));

  QuitWhenPainted timing;
  timing.watchIfAsked(window);
  window.show();
  return app.exec();
}
