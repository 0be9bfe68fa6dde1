// The yardstick for start-up: an empty Qt window of the editor's size,
// started and ended the same way as the editor.
#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

namespace {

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
  QWidget window;
  window.setWindowTitle(QStringLiteral("Quendrova"));
  window.setFixedSize(661, 415);
  QuitWhenPainted timing;
  if (qEnvironmentVariableIsSet("QUENDROVA_QUIT_WHEN_SHOWN")) window.installEventFilter(&timing);
  window.show();
  return app.exec();
}
