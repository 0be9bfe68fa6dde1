#pragma once
// A window on private folders: a fake set of drives made of folders, private
// settings, and helpers to reach the controls as a user would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>

#include "window/chooser_controls.h"
#include "window/drives.h"
#include "window/form1.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quendrova::test {

// Drives that are folders: a folder's drive is the listed folder that holds it.
class FolderDrives : public DriveSystem {
 public:
  explicit FolderDrives(QStringList folders) : folders_(std::move(folders)) {}
  QStringList drives() const override { return folders_; }
  QString driveOf(const QString& path) const override {
    return longestDrivePrefix(folders_, QDir(path).absolutePath());
  }
  QString rootOf(const QString& drive) const override { return drive; }

 private:
  QStringList folders_;
};

inline QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(QUENDROVA_FIXTURES "/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

inline QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Folders: <tmp>/A and <tmp>/B are drives, <tmp>/Gone is a drive whose root
// is missing, "/" holds everything else. The window starts in A/start.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest()
      : drives_({QStringLiteral("/"), folder("A"), folder("B"), tmp_.path() + QStringLiteral("/Gone")}) {
    startDir_ = folder("A/start");
    QSettings(QStringLiteral("Quendrova"), QStringLiteral("Quendrova")).clear();
  }
  ~WindowTest() override { QSettings(QStringLiteral("Quendrova"), QStringLiteral("Quendrova")).clear(); }

  // A folder under the private folder, made when missing.
  QString folder(const QString& relative) {
    const QString path = tmp_.path() + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
  }
  QString put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
  }
  QString goneDrive() const { return tmp_.path() + QStringLiteral("/Gone"); }

  static void storeOptions(const QString& dir1, const QString& drive1) {
    saveOption(QStringLiteral("dir1"), dir1);
    saveOption(QStringLiteral("drive1"), drive1);
  }
  static QString storedOption(const QString& key) {
    return QSettings(QStringLiteral("Quendrova"), QStringLiteral("Quendrova"))
        .value(QStringLiteral("Optionen/") + key, QStringLiteral("<absent>"))
        .toString();
  }

  // Starts a window the way the program does, and shows it.
  Form1& start(const QString& commandLine) {
    window_ = std::make_unique<Form1>(drives_, startDir_);
    window_->Form_Load(commandLine);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }
  Form1& window() { return *window_; }

  template <typename Control>
  Control* control(const QString& name) {
    auto* found = window_->findChild<Control*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  QString text(const QString& name) {
    if (auto* label = window_->findChild<QLabel*>(name)) return label->text();
    return control<QLineEdit>(name)->text();
  }
  QString value(int row) { return text(QStringLiteral("txt_Default(%1)").arg(row)); }
  bool locked(int row) { return control<QCheckBox>(QStringLiteral("chk_locked_or_full(%1)").arg(row))->isChecked(); }
  QWidget* panel() { return control<QWidget>(QStringLiteral("Dateiauswahl")); }
  DirectoryList* dir1() { return control<DirectoryList>(QStringLiteral("Dir1")); }
  DriveSelector* drive1() { return control<DriveSelector>(QStringLiteral("Drive1")); }
  FileList* file1() { return control<FileList>(QStringLiteral("File1")); }
  QStringList listed(QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
  }

  // The content list as it shows: its line count and line i.
  QAbstractItemModel* contentList() { return control<QListView>(QStringLiteral("List1"))->model(); }
  int contentLineCount() { return contentList()->rowCount(); }
  QString contentLine(int i) { return contentList()->index(i, 0).data().toString(); }

  void click(const QString& name) { QTest::mouseClick(control<QWidget>(name), Qt::LeftButton); }
  // Clicks the entry of a list as the user does.
  static void clickEntry(QListWidget* list, const QString& entry) {
    const auto found = list->findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
  }
  // Picks a drive in the drive selector as the user does.
  void pickDrive(const QString& drive) {
    const int index = drive1()->findText(drive);
    ASSERT_GE(index, 0) << drive.toStdString();
    drive1()->setCurrentIndex(index);
    emit drive1()->activated(index);
  }

  QTemporaryDir tmp_;
  FolderDrives drives_;
  QString startDir_;
  std::unique_ptr<Form1> window_;
};

}  // namespace quendrova::test
