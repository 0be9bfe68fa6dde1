#pragma once
// The three file-system controls of the chooser panel. They show what they
// are told and report what the user does; keeping them in step is the
// window's job, so that its change handlers run nested, at once, exactly as
// often as the program sets a path or a drive.
#include <QComboBox>
#include <QIcon>
#include <QListWidget>
#include <QString>

#include "window/drives.h"

namespace quendrova {

// Drive1: the mounted drives (drive letters on Windows).
class DriveSelector : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveSelector(const DriveSystem& drives, QWidget* parent = nullptr);
  // The drive text shown; "" before one was shown.
  QString drive() const { return drive_; }
  // Shows drive (listing it when the system does not); emits nothing.
  void showDrive(const QString& drive);
  // Lists the drives again, so that media mounted since show up.
  void showPopup() override;

 signals:
  // The user picked a drive other than the one shown; drive() is already it.
  void driveChanged();

 private:
  void reload();
  const DriveSystem& drives_;
  QString drive_;
};

// Dir1: the folder path, its parent folders from the top and its sub-folders.
// A double click or Enter on an entry asks to go there.
class DirectoryList : public QListWidget {
  Q_OBJECT
 public:
  explicit DirectoryList(QWidget* parent = nullptr);
  // The folder shown, native separators, no trailing one except at a root.
  QString path() const { return path_; }
  // Shows folder (made absolute and clean); emits nothing.
  void showPath(const QString& folder);

 signals:
  void folderChosen(const QString& folder);

 private:
  QString path_;
  QIcon open_;
  QIcon closed_;
};

// File1: the plain files of one folder whose names match the pattern, the
// case of letters ignored, so "STEEL.MTL" matches "*.mtl".
class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  QString folder() const { return folder_; }
  // A folder becomes the list's folder; any other path makes its parent
  // folder the list's folder (an empty text keeps the folder). Reads it.
  void setFileName(const QString& path);
  void setPattern(const QString& pattern);
  QString pattern() const { return pattern_; }
  // Reads the folder's names again; the selection goes.
  void refresh();
  // The selected name, or "" when none is selected.
  QString selectedFileName() const;

 signals:
  // The user chose an entry by a click or by Enter.
  void fileChosen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString folder_;
  QString pattern_ = QStringLiteral("*.mtl");
};

// A folder text made absolute and clean, with native separators.
QString cleanFolder(const QString& folder);

}  // namespace quendrova
