/*
 * Fills the drive, folder and file lists from the file system and turns picks into signals. Each
 * control keeps what it stands for in members (drive_, path_, folder_ with pattern_) and rebuilds
 * its entries from them. Setting a drive or path from code emits none of these signals. On user
 * input, drive_ or the selection is updated before the signal goes out, so a slot can query the
 * control.
 */
#include "window/chooser_controls.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include "window/pictures.h"

namespace quendrova {

// An empty text means the current directory; on POSIX "/usr/lib/../bin/" becomes "/usr/bin".
QString cleanFolder(const QString& folder) {
  return QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
}

DriveSelector::DriveSelector(const DriveSystem& drives, QWidget* parent) : QComboBox(parent), drives_(drives) {
  reload();
  connect(this, &QComboBox::activated, this, [this](int index) {
    const QString picked = itemText(index);
    // activated also fires when the entry already shown is picked again, which is no change.
    if (picked == drive_) return;
    drive_ = picked;
    emit driveChanged();
  });
}

void DriveSelector::reload() {
  clear();
  addItems(drives_.drives());
  // A drive that has since gone keeps an entry, at the end. With no drive yet, findText gives -1,
  // which undoes the choice addItems made.
  if (!drive_.isEmpty() && findText(drive_) < 0) addItem(drive_);
  setCurrentIndex(findText(drive_));
}

void DriveSelector::showDrive(const QString& drive) {
  drive_ = drive;
  if (findText(drive_) < 0) addItem(drive_);
  setCurrentIndex(findText(drive_));
}

void DriveSelector::showPopup() {
  reload();
  QComboBox::showPopup();
}

DirectoryList::DirectoryList(QWidget* parent)
    : QListWidget(parent), open_(folderIcon(true)), closed_(folderIcon(false)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { emit folderChosen(item->data(Qt::UserRole).toString()); });
}

void DirectoryList::showPath(const QString& folder) {
  path_ = cleanFolder(folder);
  clear();

  // The folders from the top down to the one shown, then its sub-folders.
  QStringList chain;
  // Walks upwards and prepends, so "/usr/lib" gives "/", "/usr" and "/usr/lib", indented by 0, 2
  // and 4 spaces, with the sub-folders at 6. cdUp fails when the parent does not exist, which ends
  // the chain early.
  for (QDir up(QDir::fromNativeSeparators(path_));; ) {
    chain.prepend(QDir::toNativeSeparators(up.absolutePath()));
    if (up.isRoot() || !up.cdUp()) break;
  }
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const QString& step : chain) {
    const QString name = depth == 0 ? step : QFileInfo(QDir::fromNativeSeparators(step)).fileName();
    auto* item = new QListWidgetItem(open_, QString(depth * 2, QLatin1Char(' ')) + name, this);
    // The text is indented and below the top only a bare name, so the full path for folderChosen
    // is kept here.
    item->setData(Qt::UserRole, step);
    current = item;
    ++depth;
  }
  const QDir here(QDir::fromNativeSeparators(path_));
  for (const QString& sub : here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(closed_, QString(depth * 2, QLatin1Char(' ')) + sub, this);
    item->setData(Qt::UserRole, QDir::toNativeSeparators(here.absoluteFilePath(sub)));
  }
  if (current) {
    setCurrentItem(current);
    scrollToItem(current);
  }
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemClicked, this, [this] { emit fileChosen(); });
}

void FileList::setFileName(const QString& path) {
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    folder_ = cleanFolder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
  }
  refresh();
}

void FileList::setPattern(const QString& pattern) {
  pattern_ = pattern;
  refresh();
}

void FileList::refresh() {
  clear();
  // An empty QDir path would mean the current directory and list its files.
  if (folder_.isEmpty()) return;
  const QDir dir(QDir::fromNativeSeparators(folder_));
  // Without QDir::CaseSensitive the name filter ignores the case of letters.
  addItems(dir.entryList({pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

QString FileList::selectedFileName() const {
  const QList<QListWidgetItem*> chosen = selectedItems();
  return chosen.isEmpty() ? QString() : chosen.first()->text();
}

void FileList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
    // The current entry need not be selected, and selectedFileName() reads the selection.
    currentItem()->setSelected(true);
    emit fileChosen();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace quendrova
