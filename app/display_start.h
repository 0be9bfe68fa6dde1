#pragma once
// Starting the window where there is no display: one line that says so and
// how to run the editor anyway, and exit status 1, in place of Qt's abort.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class DisplayStart {
 public:
  // Ends the process when the platform needs a display and none is set.
  // Until started() a fatal message of Qt (the platform plugin could not
  // start) ends it the same way; other messages wait until then.
  DisplayStart(int argc, char** argv) {
    if (needsDisplay(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      fail("no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
    previous_ = qInstallMessageHandler(&DisplayStart::hold);
  }

  // The application is up: messages go their usual way again, those held first.
  void started() {
    qInstallMessageHandler(previous_);
    for (const Held& message : held_) {
      const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
      if (previous_) previous_(message.type, context, message.text);
      else qt_message_output(message.type, context, message.text);
    }
    held_.clear();
  }

 private:
  struct Held {
    QtMsgType type;
    std::string category;
    QString text;
  };

  static bool needsDisplay(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A platform asked for by name (offscreen, vnc, ...) answers for itself.
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], "-platform") == 0) return false;
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    (void)argc;
    (void)argv;
    return false;
#endif
  }

  [[noreturn]] static void fail(const char* reason) {
    std::fprintf(stderr,
                 "quendrova: cannot open the window: %s; run it on a desktop, or without one under "
                 "xvfb-run (xvfb-run quendrova FILE)\n",
                 reason);
    std::fflush(stderr);
    std::_Exit(1);
  }

  static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) fail("the Qt platform plugin did not start (no display reached, or the plugin is missing)");
    held_.push_back({type, context.category ? context.category : "", text});
  }

  static inline QtMessageHandler previous_ = nullptr;
  static inline std::vector<Held> held_;
};
