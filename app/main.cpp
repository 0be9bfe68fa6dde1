// quendrova [FILE]: the editor window, opened on FILE when one is given.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStyleFactory>
#include <QTimer>

#include "window/drives.h"
#include "window/form1.h"

namespace {

// With QUENDROVA_QUIT_WHEN_SHOWN set the program ends once the window has
// painted for the first time: that is how start-up is timed.
class QuitWhenPainted : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  quendrova::MountedFileSystems drives;
  quendrova::Form1 window(drives, QDir::currentPath());
  window.Form_Load(quendrova::commandLineText(QApplication::arguments().mid(1)));

  QuitWhenPainted timing;
  if (qEnvironmentVariableIsSet("QUENDROVA_QUIT_WHEN_SHOWN")) window.installEventFilter(&timing);
  window.show();
  return app.exec();
}
