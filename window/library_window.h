#pragma once
// The library window: every material file below a folder as one table, with
// units and findings in view, edited in place. The rows, the pending edits
// and their writing live in LibraryModel; this window shows them, filters and
// sorts, and holds the actions and the settings.
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "library/units.h"
#include "window/drives.h"
#include "window/library_model.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableView;
class QTreeView;

namespace quendrova {

// Filter and order of the table: the filter text matches the file, the name
// and the shown values; numbers sort as numbers, before texts; empty cells last.
class LibraryFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit LibraryFilter(QObject* parent = nullptr);
  // Which source columns the filter looks at.
  void setColumnShown(std::function<bool(int)> shown) { shown_ = std::move(shown); }
  void setText(const QString& text);
  // Filters again after the shown columns changed.
  void refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  std::function<bool(int)> shown_;
  QString text_;
};

// The findings of a library's rows as a list: file, column, message. An
// entry is only where it is; its texts come from the library when shown.
class LibraryFindings : public QAbstractTableModel {
 public:
  explicit LibraryFindings(const LibraryModel& library, QObject* parent = nullptr);
  // Lists the findings of the rows first to last after the others; all
  // anew for first < 0.
  void update(int firstRow, int lastRow);
  // The library's row and column of an entry.
  int rowOf(const QModelIndex& entry) const;
  int columnOf(const QModelIndex& entry) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Entry {
    int row;
    int finding;  // in the row's findings
  };
  std::optional<LibraryModel::CellFinding> findingAt(const QModelIndex& entry) const;

  const LibraryModel& library_;
  std::vector<Entry> entries_;
};

class LibraryWindow : public QMainWindow {
  Q_OBJECT
 public:
  // units must outlive the window.
  explicit LibraryWindow(const library::Units& units, QWidget* parent = nullptr);
  ~LibraryWindow() override;

  // Shows the material files below folder (read on a worker thread).
  void openLibrary(const QString& folder);

  LibraryModel& model() { return *model_; }
  LibraryFilter& filter() { return *filter_; }
  QTableView* table() { return table_; }
  QTreeView* findingsPane() { return findings_; }
  QLineEdit* filterBox() { return filterBox_; }
  QAction* siAction() { return siAction_; }

  // The parameter columns shown, in model order.
  QStringList shownParameters() const;
  void setParameterShown(const QString& parameter, bool shown);

  // Writes the rows and columns in view, in view order and as shown, to a
  // CSV sheet; false with the reason in error when it cannot.
  bool exportCsv(const QString& path, QString* error);
  // The pending changes written (the Apply action, without a question).
  void applyChanges();
  // Opens the file of a source row in the material editor.
  void openInEditor(int sourceRow);
  // Goes to a source cell: shows its column, clears a filter that hides its row.
  void goToCell(int sourceRow, int sourceColumn);
  QString statusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildActions();
  void buildMenus();
  void buildWidgets();
  void connectSignals();
  void readSettings();
  void writeSettings() const;

  void chooseFolder();
  void fillColumnMenu();
  void columnsAdded(int first, int last);
  void updateFindings(int firstRow, int lastRow);
  void updateActions();
  void setValueForSelection();
  void showPreview();
  void exportVisibleRows();
  void openCurrentInEditor();
  void copySelection();
  void showStatus(const QString& text);
  QModelIndexList selectedSourceCells() const;
  bool confirmDiscard();

  const library::Units& units_;
  MountedFileSystems drives_;
  LibraryModel* model_ = nullptr;
  LibraryFilter* filter_ = nullptr;
  QStringList shown_;  // parameters whose columns are shown

  QTableView* table_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  LibraryFindings* findingsList_ = nullptr;
  QTreeView* findings_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* counts_ = nullptr;
  QMenu* columnMenu_ = nullptr;

  QAction* openAction_ = nullptr;
  QAction* exportAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* setValueAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* findAction_ = nullptr;
  QAction* siAction_ = nullptr;
  QAction* findingsAction_ = nullptr;
  QAction* previewAction_ = nullptr;
  QAction* applyAction_ = nullptr;
  QAction* editorAction_ = nullptr;
};

}  // namespace quendrova
