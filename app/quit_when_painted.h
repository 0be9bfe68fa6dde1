#pragma once
// With QUENDROVA_QUIT_WHEN_SHOWN set, a program ends once its window has
// painted for the first time: that is how start-up is timed.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

class QuitWhenPainted : public QObject {
 public:
  // Watches window when the variable is set; the watcher must outlive it.
  void watchIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsSet("QUENDROVA_QUIT_WHEN_SHOWN")) window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};
