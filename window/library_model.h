#pragma once
// A material library for a table view: one row per file; the columns are the
// file (relative to the library's folder), the material name, then one per
// parameter name any file has. Files are read once, on a worker thread, and
// rows appear while they are read; the table never reads a file to show it.
// Edits stay pending (undoable) until apply() writes them all or none.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "library/library_table.h"

namespace quendrova {

class LibraryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { FileColumn = 0, NameColumn = 1, FirstParameterColumn = 2 };
  enum Role {
    SortRole = Qt::UserRole + 1,  // a double for a number (SI when shown in SI), else the text; nothing when empty
    StateRole,                    // a CellState
  };
  enum CellState { Plain, Warning, Fault, Pending, Refused };

  // units must outlive the model.
  explicit LibraryModel(const library::Units& units, QObject* parent = nullptr);
  ~LibraryModel() override;

  // Empties the table (pending changes included) and reads every material
  // file below folder on a worker thread; rows come in path order, then
  // loadFinished, also after a failure (with its message).
  void load(const QString& folder);
  bool isLoading() const { return worker_.joinable() && loading_; }
  const QString& folder() const { return folder_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // An edit makes the value pending, as one undo step.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The parameter of a column; "" for the file and name columns.
  QString parameterName(int column) const;
  // The column of a parameter; -1 when no file has it.
  int columnOf(const QString& parameter) const;
  // How many files have the column's parameter.
  int filesWith(int column) const;
  // The file of a row, as a native path.
  QString filePath(int row) const;
  // The row of a file; -1 when the table has none.
  int rowOf(const QString& path) const;

  // Values with a unit shown converted to SI units, the unit in the header.
  void setSiUnits(bool on);
  bool siUnits() const { return si_; }

  QUndoStack* undoStack() { return &undo_; }
  // Makes value pending in every editable cell among cells, as one undo
  // step; false when none of them is editable.
  bool setPendingValues(const QModelIndexList& cells, const QString& value);
  int pendingCount() const;
  int refusedCount() const;
  // One line per pending cell, "file: PARAMETER: old → new", by row.
  QStringList previewLines() const;

  struct ApplyReport {
    bool written = false;
    int files = 0;          // files written
    int changedOnDisk = 0;  // rows reloaded, nothing written
    QString message;        // for the status line
  };
  // Writes every pending change through one plan: nothing when a value is
  // refused or a file changed on disk (those rows reload and say so).
  ApplyReport apply();

  // Reads a row's file again; its pending changes stay where they still differ.
  void reloadRow(int row);
  void reloadRows(const std::vector<int>& rows);

  struct CellFinding {
    int column = FileColumn;
    library::Severity severity = library::Severity::Warning;
    QString message;
  };
  // The findings of a row, each at the cell its line belongs to.
  std::vector<CellFinding> findingsOf(int row) const;
  // A short note on the row ("changed on disk: reloaded"); "" for none.
  QString noticeOf(int row) const;

  // Sets one cell's pending value (nothing: the file's value again); for the undo commands.
  void setPending(int row, int column, const std::optional<Text>& value);
  std::optional<Text> pendingValue(int row, int column) const;

 signals:
  void loadProgress(int done, int total);
  void loadFinished(const QString& failure);
  // Rows whose findings are new (first to last) or all of them (-1, -1).
  void findingsChanged(int first, int last);
  void pendingChanged();

 private:
  struct PendingValue {
    Text value;
    QString refusal;
  };
  struct Row {
    library::LibraryRow file;  // but its path, and of its findings what the table shows
    QString path;              // native
    int relativeAt = 0;        // where the part below the folder begins in path; 0 for a file outside it
    const std::vector<int>* columns = &kNoColumns;  // the column of each of file.cells; shared by rows alike
    std::map<int, PendingValue> pending;
    QString notice;
  };
  static inline const std::vector<int> kNoColumns;

  void addRows(std::vector<library::LibraryRow>&& rows, int done, int total);
  void finishLoad(std::vector<library::Finding>&& folderFindings, const QString& failure);
  void stopWorker();
  // Fills row from file, making columns for new parameters.
  void adopt(Row& row, library::LibraryRow&& file);
  void insertColumnsFor(const std::vector<library::LibraryRow>& files);
  const library::RowCell* cellAt(const Row& row, int column) const;
  // The pending value for a typed one: converted as set would write it, or
  // the typed text with the reason set would refuse it.
  PendingValue pendingFor(const Row& row, int column, const Text& typed) const;
  // The file's value of a cell; nothing for a parameter the file lacks.
  std::optional<TextView> fileValue(const Row& row, int column) const;
  // A value as its cell shows it: one line; in SI when so asked and it converts.
  QString shown(const Row& row, int column, TextView value, const library::RowCell* cell) const;
  // The column a finding of the row belongs to.
  int columnOf(const Row& row, const library::Finding& finding) const;
  // The file as the table names it: relative to the folder.
  static QString relativePath(const Row& row) { return row.path.mid(row.relativeAt); }
  void rowChanged(int row);

  const library::Units& units_;
  QString folder_;
  std::vector<Row> rows_;
  std::vector<QString> parameters_;  // by column - FirstParameterColumn
  std::vector<int> fileCounts_;
  std::vector<QString> siUnits_;     // the SI unit of each parameter column, "" for none
  // The columns of a row's cells, once for each order of parameters: most
  // files of a library have the same.
  std::set<std::vector<int>> columnLists_;
  QHash<QString, int> columnOfParameter_;
  QHash<QString, int> rowOfPath_;
  bool si_ = false;
  QUndoStack undo_;

  struct LoadState;
  std::shared_ptr<LoadState> state_;
  std::thread worker_;
  bool loading_ = false;
};

}  // namespace quendrova
