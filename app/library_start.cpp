#include "app/library_start.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTableView>
#include <QTextStream>
#include <QTranslator>

#include <memory>

#include "app/quit_when_painted.h"
#include "window/library_window.h"

int runLibraryIfAsked(const QStringList& arguments, bool& asked) {
  asked = arguments.size() == 2 && arguments[0] == QStringLiteral("--library");
  if (!asked) return 0;
  QTextStream err(stderr);
  const QString folder = arguments[1];
  if (!QFileInfo(folder).isDir()) {
    err << "quendrova: " << folder << " is not a folder\n";
    return 2;
  }
  // The window's texts in the system's language; English is in the source,
  // its plural forms in a translation of their own.
  QTranslator plurals, own, qt;
  if (plurals.load(QStringLiteral(":/i18n/quendrova_en"))) QCoreApplication::installTranslator(&plurals);
  if (own.load(QLocale(), QStringLiteral("quendrova"), QStringLiteral("_"), QStringLiteral(":/i18n")))
    QCoreApplication::installTranslator(&own);
  if (qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt);

  std::unique_ptr<quendrova::library::Units> units;
  try {
    units = std::make_unique<quendrova::library::Units>();
  } catch (const std::exception& e) {
    err << "quendrova: " << e.what() << "\n";
    return 1;
  }
  quendrova::LibraryWindow window(*units);
  // Timed start-up ends once the first rows are painted (or, asked so, once all are read).
  QuitWhenPainted timing;
  QObject::connect(&window.model(), &QAbstractItemModel::rowsInserted, &window,
                   [&] { timing.watchIfAsked(*window.table()->viewport()); }, Qt::SingleShotConnection);
  if (qEnvironmentVariableIsSet("QUENDROVA_QUIT_WHEN_LOADED"))
    QObject::connect(&window.model(), &quendrova::LibraryModel::loadFinished, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
  window.openLibrary(folder);
  window.show();
  return QApplication::exec();
}
