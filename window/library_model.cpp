/*
 * Shows a folder of files as a table, one row per file and one column per parameter, and keeps
 * edits as pending values until they are written together. A worker thread reads the folder and
 * posts batches to the model's event queue; there addRows adds missing columns, then rows, and
 * finishLoad places the findings that came with the whole folder. An edit runs through an undo
 * step into setPending, which checks it against the row's file. apply hands the pending values to
 * the library in one call, then reloads the rows it wrote or found changed on disk. Rows are known
 * by index in the undo steps, so load clears these along with the table.
 */
#include "window/library_model.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QUndoCommand>

#include <algorithm>
#include <atomic>
#include <set>

#include "library/parallel.h"

namespace quendrova {
namespace lib = quendrova::library;

namespace {

QString qText(TextView text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
Text toText(const QString& text) { return text.toStdU16String(); }
// nativeText and nativePath must stay each other's reverse: a row keeps its path only as text, and
// reloadRows and apply build the file's path from that text again.
QString nativeText(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }
std::filesystem::path nativePath(const QString& text) { return std::filesystem::path(QFile::encodeName(text).toStdString()); }

// What a row keeps of a finding: what the table shows. Its file is the
// row's, and a path with its components is several times its text.
void keepShown(lib::Finding& finding) {
  // Swapping with an empty temporary gives the memory back, where clear() could keep the capacity.
  // Callers that need the finding's file must read it before this.
  std::filesystem::path().swap(finding.file);
  std::string().swap(finding.fileValue);
  std::string().swap(finding.siUnit);
}

// One line in a cell: a value's line ends as a visible mark.
QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 ")); }

// Pending values of cells, set and taken back as one step.
class PendingCommand : public QUndoCommand {
 public:
  // An empty before or after means that the cell has no pending value, not that its text is empty.
  // Row and column are plain indices, so a step holds good only while rows and columns keep their
  // places; new ones are added at the end.
  struct Change {
    int row, column;
    std::optional<Text> before, after;
  };
  PendingCommand(LibraryModel& model, std::vector<Change> changes, const QString& text)
      : QUndoCommand(text), model_(model), changes_(std::move(changes)) {}
  // QUndoStack::push calls this too, so pushing the command is what sets the values the first
  // time.
  void redo() override {
    for (const Change& c : changes_) model_.setPending(c.row, c.column, c.after);
  }
  // Goes backwards so that a cell listed twice would end at the value it had before the first
  // change.
  void undo() override {
    for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) model_.setPending(c->row, c->column, c->before);
  }

 private:
  LibraryModel& model_;
  std::vector<Change> changes_;
};

}  // namespace

// One per load, shared by the model, the worker and the posted events. Besides carrying the cancel
// flag, it marks which load an event belongs to: the pointer is compared with state_ before the
// event may touch the model.
struct LibraryModel::LoadState {
  std::atomic<bool> cancel{false};
};

LibraryModel::LibraryModel(const lib::Units& units, QObject* parent) : QAbstractTableModel(parent), units_(units) {
  // Zero means no limit to QUndoStack: steps stay until load or a successful write clears them.
  undo_.setUndoLimit(0);
}

// The worker uses this object and units_, so it has to end before the members go; destroying a
// thread that is still joinable would also end the program.
LibraryModel::~LibraryModel() { stopWorker(); }

// The flag is set before the join, or the wait could last for the whole load. Afterwards state_ is
// empty, so events the stopped load left in the queue no longer match and loadFinished is not sent
// for it. It blocks the caller until the worker returns.
void LibraryModel::stopWorker() {
  if (state_) state_->cancel = true;
  if (worker_.joinable()) worker_.join();
  state_.reset();
  loading_ = false;
}

// Drops the table with its pending values, without asking, and starts reading the folder; returns
// before the first row is there. The old worker is stopped first so that just one load feeds the
// model.
void LibraryModel::load(const QString& folder) {
  stopWorker();
  beginResetModel();
  rows_.clear();
  // Rows point to their column lists in here, so the rows are cleared before it.
  columnLists_.clear();
  parameters_.clear();
  fileCounts_.clear();
  siUnits_.clear();
  columnOfParameter_.clear();
  rowOfPath_.clear();
  folder_ = folder;
  endResetModel();
  // The steps name cells by row and column, which will mean other files after this load.
  undo_.clear();
  emit findingsChanged(-1, -1);
  emit pendingChanged();

  auto state = std::make_shared<LoadState>();
  state_ = state;
  loading_ = true;
  const std::filesystem::path root = nativePath(folder);
  worker_ = std::thread([this, state, root] {
    // Rows reach the model through its event queue; events still queued
    // when the model goes are dropped with it.
    const auto post = [this, state](auto work) {
      QMetaObject::invokeMethod(
          this, [this, state, work]() mutable {
            // An event of a stopped load can still be delivered after the next load has begun.
            // Without this test its rows would land in the new table.
            if (state == state_) work();
          },
          Qt::QueuedConnection);
    };
    try {
      std::vector<lib::Finding> folderFindings =
          lib::loadLibrary(root, units_, [&](std::vector<lib::LibraryRow>&& rows, std::size_t done, std::size_t total) {
            if (state->cancel) return false;
            // The closure is copied on its way into the event queue; with a shared pointer that
            // copies a pointer and not the rows.
            auto batch = std::make_shared<std::vector<lib::LibraryRow>>(std::move(rows));
            post([this, batch, done, total] { addRows(std::move(*batch), int(done), int(total)); });
            return true;
          }, &state->cancel);
      if (state->cancel) return;
      auto found = std::make_shared<std::vector<lib::Finding>>(std::move(folderFindings));
      // Posted after loadLibrary has returned, so it stands in the queue behind the batches, and
      // finishLoad can find their rows by path.
      post([this, found] { finishLoad(std::move(*found), QString()); });
    } catch (const std::exception& e) {
      // An exception leaving the thread's function would end the program, so its text travels to
      // finishLoad as the failure. Rows added before it stay in the table.
      const QString message = QString::fromStdString(e.what());
      post([this, message] { finishLoad({}, message); });
    }
  });
}

// Gives each parameter not yet known a column, in order of first appearance. It must run before
// adopt, which looks columns up without checking that they exist. Existing columns keep their
// numbers, on which the rows' column lists and the undo steps rely.
void LibraryModel::insertColumnsFor(const std::vector<lib::LibraryRow>& files) {
  QStringList added;
  // columnOfParameter_ is filled only further down, so names repeated within this batch need a
  // check of their own.
  QHash<QString, bool> seen;
  for (const lib::LibraryRow& file : files)
    for (const lib::RowCell& cell : file.cells) {
      const QString name = qText(cell.parameter());
      if (!columnOfParameter_.contains(name) && !seen.contains(name)) {
        seen.insert(name, true);
        added.push_back(name);
      }
    }
  if (added.isEmpty()) return;
  const int first = columnCount();
  // Qt wants the range before the change, both ends included: with 3 known parameters and 2 new
  // ones it runs from FirstParameterColumn + 3 to FirstParameterColumn + 4.
  beginInsertColumns({}, first, first + int(added.size()) - 1);
  for (const QString& name : added) {
    // The size is read before the name is appended, so it is the index the name is about to get.
    // The three lists below grow together and share that index.
    columnOfParameter_.insert(name, FirstParameterColumn + int(parameters_.size()));
    parameters_.push_back(name);
    fileCounts_.push_back(0);
    siUnits_.emplace_back();
  }
  endInsertColumns();
}

// Puts a file into a row, new or reloaded, and keeps the per-column file counts right by taking
// off the old columns and adding the new ones. The caller sends the model signals.
void LibraryModel::adopt(Row& row, lib::LibraryRow&& file) {
  // Must come before row.columns is replaced. It is read for a row just added as well, so a new
  // Row has to start with a list that has no columns.
  for (int column : *row.columns) --fileCounts_[column - FirstParameterColumn];
  row.file = std::move(file);
  std::vector<int> columns;
  columns.reserve(row.file.cells.size());
  for (const lib::RowCell& cell : row.file.cells) {
    const int column = columnOfParameter_.value(qText(cell.parameter()));
    columns.push_back(column);
    ++fileCounts_[column - FirstParameterColumn];
    QString& unit = siUnits_[column - FirstParameterColumn];
    // The first non-empty unit met in a column becomes its header unit and stays until the next
    // load; shown() writes out the unit of a cell that differs.
    if (unit.isEmpty() && !cell.siUnit->empty()) unit = QString::fromStdString(*cell.siUnit);
  }
  // Rows with the same columns in the same order share one stored list. Entry i is the column of
  // the file's cell i, which cellAt and columnOf depend on.
  row.columns = &*columnLists_.insert(std::move(columns)).first;
  for (lib::Finding& finding : row.file.findings) keepShown(finding);
  row.path = nativeText(row.file.path);
  const QString relative = nativeText(row.file.path.lexically_relative(nativePath(folder_)));
  // The relative name is kept as an offset into the path, so it must be the path's very ending.
  // For "/lib/a/b.txt" in "/lib" the relative text is 7 of 12 characters and the offset 5; a file
  // outside the folder gets 0, the whole path.
  const bool below = !relative.isEmpty() && !relative.startsWith(QStringLiteral("..")) && row.path.endsWith(relative);
  row.relativeAt = below ? int(row.path.size() - relative.size()) : 0;
  // A path with its components is several times the size of its text.
  std::filesystem::path().swap(row.file.path);
}

void LibraryModel::addRows(std::vector<lib::LibraryRow>&& files, int done, int total) {
  // Files of other programs are no rows.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const lib::LibraryRow& f) { return f.status == lib::LoadedFile::Status::Skipped; }),
              files.end());
  if (!files.empty()) {
    // Columns come before beginInsertRows because Qt's insertions must not be nested, and adopt
    // needs the column of every parameter in the batch.
    insertColumnsFor(files);
    const int first = rowCount();
    // Growing by doubling would leave much of the largest block unused.
    if (rows_.capacity() < std::size_t(total)) rows_.reserve(std::size_t(total));
    beginInsertRows({}, first, first + int(files.size()) - 1);
    for (lib::LibraryRow& file : files) {
      rows_.emplace_back();
      adopt(rows_.back(), std::move(file));
      // adopt has set the row's path by now; finishLoad and rowOf find the row through this entry.
      rowOfPath_.insert(rows_.back().path, int(rows_.size()) - 1);
    }
    endInsertRows();
    // The batch may have given an older column its first unit, which the header shows in SI mode.
    if (si_) emit headerDataChanged(Qt::Horizontal, FirstParameterColumn, columnCount() - 1);
    emit findingsChanged(first, rowCount() - 1);
  }
  // Sent for a batch that left no rows too, so progress also moves over skipped files.
  emit loadProgress(done, total);
}

void LibraryModel::finishLoad(std::vector<lib::Finding>&& folderFindings, const QString& failure) {
  // The worker posted this call as its last act, so the wait is short.
  if (worker_.joinable()) worker_.join();
  loading_ = false;
  for (lib::Finding& finding : folderFindings) {
    // Looked up before keepShown empties finding.file. A finding whose file has no row is dropped.
    const int row = rowOfPath_.value(nativeText(finding.file), -1);
    if (row < 0) continue;
    auto& findings = rows_[row].file.findings;
    const auto at = std::upper_bound(findings.begin(), findings.end(), finding.line,
                                     [](std::size_t line, const lib::Finding& f) { return line < f.line; });
    keepShown(finding);
    findings.insert(at, std::move(finding));
    rowChanged(row);
  }
  if (!folderFindings.empty()) emit findingsChanged(-1, -1);
  emit loadFinished(failure);
}

int LibraryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int LibraryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FirstParameterColumn + int(parameters_.size());
}

QString LibraryModel::parameterName(int column) const {
  return column >= FirstParameterColumn && column < columnCount() ? parameters_[column - FirstParameterColumn] : QString();
}

int LibraryModel::columnOf(const QString& parameter) const { return columnOfParameter_.value(parameter, -1); }

// Needs a column that is not negative. The counts are kept up by adopt, so no rows are walked
// here.
int LibraryModel::filesWith(int column) const {
  if (column == FileColumn || column == NameColumn) return rowCount();
  return column < columnCount() ? fileCounts_[column - FirstParameterColumn] : 0;
}

QString LibraryModel::filePath(int row) const {
  return row >= 0 && row < rowCount() ? rows_[row].path : QString();
}

int LibraryModel::rowOf(const QString& path) const { return rowOfPath_.value(path, -1); }

// Null if the file lacks the parameter; if it has it twice, the first cell is taken. The pointer
// holds only until adopt replaces the row's file.
const lib::RowCell* LibraryModel::cellAt(const Row& row, int column) const {
  for (std::size_t i = 0; i < row.columns->size(); ++i)
    if ((*row.columns)[i] == column) return &row.file.cells[i];
  return nullptr;
}

int LibraryModel::columnOf(const Row& row, const lib::Finding& finding) const {
  // A finding about a parameter the row has goes to its cell; others by their line.
  if (!finding.parameter.empty()) {
    const int column = columnOf(QString::fromStdString(finding.parameter));
    if (column >= FirstParameterColumn && cellAt(row, column)) return column;
  }
  const std::size_t line = finding.line;
  // Tested before nameLine, so a finding without a line goes to the file even if nameLine is 0 as
  // well.
  if (line == 0) return FileColumn;
  if (line == row.file.nameLine) return NameColumn;
  for (std::size_t i = 0; i < row.columns->size(); ++i)
    if (line >= row.file.cells[i].firstLine && line <= row.file.cells[i].lastLine) return (*row.columns)[i];
  return FileColumn;
}

// Built anew on each call, in the order of the row's list. A file that failed without any finding
// gets its message as a fault, so the row still shows why.
std::vector<LibraryModel::CellFinding> LibraryModel::findingsOf(int row) const {
  std::vector<CellFinding> out;
  if (row < 0 || row >= rowCount()) return out;
  const Row& r = rows_[row];
  if (r.file.status == lib::LoadedFile::Status::Failed && r.file.findings.empty())
    out.push_back({FileColumn, lib::Severity::Fault, QString::fromStdString(r.file.message)});
  for (const lib::Finding& f : r.file.findings)
    out.push_back({columnOf(r, f), f.severity,
                   (f.line ? tr("line %1: ").arg(f.line) : QString()) + QString::fromStdString(f.message)});
  return out;
}

QString LibraryModel::noticeOf(int row) const { return row >= 0 && row < rowCount() ? rows_[row].notice : QString(); }

QString LibraryModel::shown(const Row& row, int column, TextView value, const lib::RowCell* cell) const {
  if (si_ && column >= FirstParameterColumn && cell && cell->type() != u"String") {
    std::optional<lib::SiValue> si;
    // The stored SI number belongs to the file's value. A pending value differs from that and has
    // to be parsed; if this fails, the text is shown as typed.
    if (cell->siNumber() && value == row.file.value(*cell)) {
      si = lib::SiValue{*cell->siNumber(), *cell->siUnit, {}};
    } else if (const auto quantity = lib::parseQuantity(value)) {
      si = units_.toSi(*quantity);
    }
    if (si) {
      QString text = QString::fromStdString(lib::formatNumber(si->number));
      // The header names the column's unit; a cell in another unit says its own.
      const QString unit = QString::fromStdString(si->unit);
      // Under a header in m, a cell in s gets " s" after its number and a cell without a unit gets
      // " (1)", so neither is read as metres.
      if (unit != siUnits_[column - FirstParameterColumn]) text += QLatin1Char(' ') + (unit.isEmpty() ? QStringLiteral("(1)") : unit);
      return text;
    }
  }
  return oneLine(qText(value));
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const Row& row = rows_[index.row()];
  const int column = index.column();
  const lib::RowCell* cell = column >= FirstParameterColumn ? cellAt(row, column) : nullptr;
  const auto pending = row.pending.find(column);
  const bool isPending = pending != row.pending.end();

  // The pending value hides the file's. No value at all means a blank cell: the file lacks the
  // parameter, or it was not loaded and has no name to show.
  const auto value = [&]() -> std::optional<Text> {
    if (isPending) return pending->second.value;
    if (column == NameColumn && row.file.status == lib::LoadedFile::Status::Loaded) return row.file.name;
    if (cell) return Text(row.file.value(*cell));
    return std::nullopt;
  };
  // A pending value also hides the cell's findings, which speak of the text in the file. Otherwise
  // the worst finding wins, for which CellState must rank Plain, Warning, Fault upwards.
  const auto state = [&]() -> CellState {
    if (isPending) return pending->second.refusal.isEmpty() ? Pending : Refused;
    CellState worst = Plain;
    for (const CellFinding& f : findingsOf(index.row()))
      if (f.column == column) worst = std::max(worst, f.severity == lib::Severity::Fault ? Fault : Warning);
    return worst;
  };

  switch (role) {
    case Qt::DisplayRole: {
      if (column == FileColumn) return row.notice.isEmpty() ? relativePath(row) : relativePath(row) + QStringLiteral("  \u26A0");
      const auto v = value();
      return v ? shown(row, column, *v, cell) : QVariant();
    }
    case Qt::EditRole: {
      if (column == FileColumn) return relativePath(row);
      // The editor gets the full text with its real line ends and written unit, not the display
      // form, so that an unchanged edit compares equal to the file's value.
      const auto v = value();
      return v ? qText(*v) : QVariant();
    }
    case SortRole: {
      if (column == FileColumn) return relativePath(row);
      const auto v = value();
      if (!v) return {};
      if (cell && !isPending) {
        // In SI mode cells written in different units sort by true size; otherwise the number as
        // written counts. Text is the last resort, so one column can return both numbers and
        // strings.
        if (const auto si = cell->siNumber(); si_ && si) return *si;
        if (const auto number = cell->number()) return *number;
      } else if (cell && cell->type() != u"String") {
        if (const auto q = lib::parseQuantity(*v)) {
          if (si_) {
            if (const auto si = units_.toSi(*q)) return si->number;
          }
          return q->number;
        }
      }
      return qText(*v);
    }
    case StateRole:
      return int(state());
    case Qt::BackgroundRole:
      switch (state()) {
        case Pending: return QBrush(QColor(0xff, 0xf1, 0xa8));
        case Refused: return QBrush(QColor(0xf4, 0xb6, 0xb0));
        case Fault: return QBrush(QColor(0xf8, 0xd0, 0xd0));
        case Warning: return QBrush(QColor(0xff, 0xe3, 0xbf));
        case Plain: return {};
      }
      return {};
    case Qt::ForegroundRole:
      // The state colours are fixed light ones, so the text is fixed to black; the light text of a
      // dark palette would be hard to read on them.
      if (isPending || state() != Plain) return QBrush(Qt::black);
      return {};
    case Qt::FontRole:
      if (isPending) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (si_ && cell && (cell->siNumber() || isPending)) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
      QStringList lines;
      if (column == FileColumn) {
        lines << row.path;
        if (!row.notice.isEmpty()) lines << row.notice;
      }
      if (isPending) {
        const TextView old = column == NameColumn ? TextView(row.file.name) : (cell ? row.file.value(*cell) : TextView());
        lines << tr("Pending: %1 → %2").arg(qText(old), qText(pending->second.value));
        if (!pending->second.refusal.isEmpty()) lines << tr("Refused: %1").arg(pending->second.refusal);
      }
      for (const CellFinding& f : findingsOf(index.row()))
        if (f.column == column) lines << f.message;
      // The cell shows line ends as marks, so the tip gives the value with its real lines, but
      // only when there is nothing else to tell.
      if (lines.isEmpty() && cell && row.file.value(*cell).find(u'\n') != TextView::npos) lines << qText(row.file.value(*cell));
      return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    default:
      return {};
  }
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) {
    if (section == FileColumn) return tr("File");
    if (section == NameColumn) return tr("Name");
    const QString& unit = siUnits_[section - FirstParameterColumn];
    return si_ && !unit.isEmpty() ? parameters_[section - FirstParameterColumn] + QStringLiteral(" [") + unit + QLatin1Char(']')
                                  : parameters_[section - FirstParameterColumn];
  }
  if (role == Qt::ToolTipRole && section >= FirstParameterColumn)
    return tr("%1: in %n file(s)", nullptr, filesWith(section)).arg(parameters_[section - FirstParameterColumn]);
  return {};
}

// Only the name and parameters present in a loaded file can be edited, so an edit never adds a
// parameter to a file. setPendingValues relies on this when it reads the file's value.
Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const Row& row = rows_[index.row()];
  if (row.file.status != lib::LoadedFile::Status::Loaded) return flags;
  if (index.column() == NameColumn || (index.column() >= FirstParameterColumn && cellAt(row, index.column())))
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool LibraryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
  return setPendingValues({index}, value.toString());
}

// Gives many cells one value as a single undo step. Returns false, with no step, if no cell would
// change.
bool LibraryModel::setPendingValues(const QModelIndexList& cells, const QString& value) {
  std::vector<PendingCommand::Change> changes;
  const Text text = toText(value);
  for (const QModelIndex& index : cells) {
    // An index of another model, such as a sorting proxy, would name a different row here.
    if (index.model() != this || !(flags(index) & Qt::ItemIsEditable)) continue;
    const Row& row = rows_[index.row()];
    const TextView current = *fileValue(row, index.column());
    std::optional<Text> after;
    // Typing the file's own value leaves after empty, which takes a pending value back.
    if (text != current) after = text;
    const std::optional<Text> before = pendingValue(index.row(), index.column());
    if (before != after) changes.push_back({index.row(), index.column(), before, after});
  }
  if (changes.empty()) return false;
  const QString what = changes.size() == 1 ? tr("Set %1").arg(headerData(changes[0].column, Qt::Horizontal).toString())
                                           : tr("Set %n value(s)", nullptr, int(changes.size()));
  // The stack takes ownership and runs redo at once, which leads to setPending. The step's text is
  // made above because changes is moved away here.
  undo_.push(new PendingCommand(*this, std::move(changes), what));
  return true;
}

std::optional<Text> LibraryModel::pendingValue(int row, int column) const {
  if (row < 0 || row >= rowCount()) return std::nullopt;
  const auto it = rows_[row].pending.find(column);
  return it == rows_[row].pending.end() ? std::nullopt : std::optional<Text>(it->second.value);
}

// Turns typed text into the value to be written. If the library refuses it, the typed text is kept
// with the reason, so that the user can see and correct it; refusedCount then holds apply back.
LibraryModel::PendingValue LibraryModel::pendingFor(const Row& row, int column, const Text& typed) const {
  if (column == NameColumn) return {typed, typed.empty() ? tr("a material needs a name") : QString()};
  const lib::RowCell* cell = cellAt(row, column);
  if (!cell) return {typed, {}};
  try {
    return {lib::valueForCell(row.file, *cell, typed, units_), {}};
  } catch (const lib::ValueError& e) {
    return {typed, QString::fromStdString(e.what())};
  }
}

// The name is returned as a view into the row's file, so it must not be kept across adopt.
std::optional<TextView> LibraryModel::fileValue(const Row& row, int column) const {
  if (column == NameColumn) return TextView(row.file.name);
  const lib::RowCell* cell = cellAt(row, column);
  if (!cell) return std::nullopt;
  return row.file.value(*cell);
}

// Makes no undo step itself; PendingCommand calls it for redo and undo. The value is checked
// against the file as it is now, so a step replayed after a reload may come out differently.
void LibraryModel::setPending(int row, int column, const std::optional<Text>& value) {
  if (row < 0 || row >= rowCount()) return;
  Row& r = rows_[row];
  const std::optional<TextView> current = fileValue(r, column);
  PendingValue pending = value && current ? pendingFor(r, column, *value) : PendingValue{};
  // A value that comes to what the file holds is no change.
  if (!value || !current || (pending.refusal.isEmpty() && pending.value == *current)) r.pending.erase(column);
  else r.pending[column] = std::move(pending);
  emit dataChanged(index(row, column), index(row, column));
  emit pendingChanged();
}

int LibraryModel::pendingCount() const {
  int count = 0;
  for (const Row& row : rows_) count += int(row.pending.size());
  return count;
}

int LibraryModel::refusedCount() const {
  int count = 0;
  for (const Row& row : rows_)
    for (const auto& [column, pending] : row.pending) count += !pending.refusal.isEmpty();
  return count;
}

// Lines follow the model's row order, whatever sorting a view applies.
QStringList LibraryModel::previewLines() const {
  QStringList lines;
  for (const Row& row : rows_)
    for (const auto& [column, pending] : row.pending) {
      const lib::RowCell* cell = cellAt(row, column);
      const TextView old = column == NameColumn ? TextView(row.file.name) : (cell ? row.file.value(*cell) : TextView());
      QString line = relativePath(row) + QStringLiteral(": ") + (column == NameColumn ? tr("Name") : parameterName(column)) +
                     QStringLiteral(": ") + oneLine(qText(old)) + QStringLiteral(" → ") + oneLine(qText(pending.value));
      if (!pending.refusal.isEmpty()) line += QStringLiteral("  (") + tr("refused: %1").arg(pending.refusal) + QLatin1Char(')');
      lines << line;
    }
  return lines;
}

void LibraryModel::rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

void LibraryModel::reloadRow(int row) { reloadRows({row}); }

void LibraryModel::reloadRows(const std::vector<int>& rows) {
  std::vector<lib::LibraryRow> files(rows.size());
  // Each call writes only its own element of files and just reads rows_, so no lock is needed. The
  // model itself is changed afterwards, in the calling thread.
  lib::forEachParallel(rows.size(), [&](std::size_t k) {
    if (rows[k] >= 0 && rows[k] < rowCount()) files[k] = lib::readLibraryRow({nativePath(rows_[rows[k]].path), true}, units_);
  });
  // A file changed on disk may have brought parameters that have no column yet.
  insertColumnsFor(files);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] < 0 || rows[k] >= rowCount()) continue;
    Row& r = rows_[rows[k]];
    adopt(r, std::move(files[k]));
    // A pending value the file now holds is no longer a change.
    for (auto it = r.pending.begin(); it != r.pending.end();) {
      const std::optional<TextView> current = fileValue(r, it->first);
      // Checked again because the file may now hold another value or unit; this also renews or
      // clears the refusal.
      if (current) it->second = pendingFor(r, it->first, it->second.value);
      // current is tested first, since a parameter gone from the file has no value to compare; its
      // pending value is dropped.
      if (!current || (it->second.refusal.isEmpty() && it->second.value == *current)) it = r.pending.erase(it);
      else ++it;
    }
    rowChanged(rows[k]);
  }
  emit findingsChanged(-1, -1);
  emit pendingChanged();
}

// Writes nothing while loading or while any value is refused. Otherwise it makes one edit per row
// with pending values, passes them on in a single call and then settles each row by its outcome.
LibraryModel::ApplyReport LibraryModel::apply() {
  ApplyReport report;
  if (isLoading()) {
    report.message = tr("The library is still loading; apply when it is read.");
    return report;
  }
  if (const int refused = refusedCount()) {
    report.message = tr("Nothing was written: %n value(s) refused; change or undo them.", nullptr, refused);
    return report;
  }
  // rows, edits and the outcomes run in parallel: entry k of each is about the same file.
  std::vector<int> rows;
  std::vector<lib::TableEdit> edits;
  for (int i = 0; i < rowCount(); ++i) {
    const Row& row = rows_[i];
    if (row.pending.empty()) continue;
    // The hash is that of the content this row was read from, so the edit carries the state of the
    // file it was made against.
    lib::TableEdit edit{nativePath(row.path), row.file.contentHash, std::nullopt, {}};
    for (const auto& [column, pending] : row.pending) {
      if (column == NameColumn) edit.name = pending.value;
      else edit.values.emplace_back(toText(parameterName(column)), pending.value);
    }
    rows.push_back(i);
    edits.push_back(std::move(edit));
  }
  if (edits.empty()) {
    report.message = tr("No pending changes.");
    return report;
  }

  const lib::ApplyResult result = lib::applyTableEdits(edits, units_);
  report.written = result.written;
  QStringList problems;
  std::vector<int> reload;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const lib::EditOutcome& outcome = result.outcomes[k];
    const int row = rows[k];
    Row& r = rows_[row];
    using Status = lib::EditOutcome::Status;
    switch (outcome.status) {
      case Status::Written:
      case Status::Unchanged:
        r.notice.clear();
        // Cleared before the reload, as the file now holds these values and they need no second
        // check.
        r.pending.clear();
        reload.push_back(row);
        // Adds 1 for Written and 0 for Unchanged, so the message counts only files really written.
        report.files += outcome.status == Status::Written;
        break;
      case Status::ChangedOnDisk:
        // The pending values stay: reloadRows checks them against the new content and takes over
        // its hash, so the user can apply again.
        r.notice = tr("Changed on disk since it was read: reloaded, nothing written.");
        reload.push_back(row);
        ++report.changedOnDisk;
        problems << QString::fromStdString(outcome.message);
        break;
      case Status::Refused: {
        const QString message = QString::fromStdString(outcome.message);
        const int column = !outcome.parameter ? FileColumn
                           : outcome.parameter->empty() ? int(NameColumn)
                                                       : columnOf(qText(*outcome.parameter));
        // The refusal marks the cell, and through refusedCount blocks the next apply until the
        // value is changed or undone. Without a pending value to mark, the message goes to the
        // row.
        if (auto it = r.pending.find(column); it != r.pending.end()) it->second.refusal = message;
        else r.notice = message;
        rowChanged(row);
        problems << message;
        break;
      }
      case Status::Failed:
      case Status::Ready:
        r.notice = QString::fromStdString(outcome.message);
        rowChanged(row);
        problems << r.notice;
        break;
    }
  }
  // Waits for the end of the loop so that the files can be read in parallel and the pending values
  // already written are gone.
  reloadRows(reload);
  // A step only sets pending values; undone after a write, it would not bring back the file's old
  // content.
  if (result.written) undo_.clear();
  emit pendingChanged();
  // The status line names a few; the rows say the rest.
  if (problems.size() > 3) {
    // With 5 problems, the first three are kept and "and 2 more" follows.
    const int more = int(problems.size()) - 3;
    problems = problems.mid(0, 3);
    problems << tr("and %n more", nullptr, more);
  }
  if (result.written && problems.isEmpty()) {
    report.message = tr("%n file(s) written.", nullptr, report.files);
  } else if (result.written) {
    report.message = tr("%n file(s) written; failed: %1", nullptr, report.files).arg(problems.join(QStringLiteral("; ")));
  } else {
    report.message = tr("Nothing was written: %1").arg(problems.join(QStringLiteral("; ")));
  }
  return report;
}

void LibraryModel::setSiUnits(bool on) {
  if (si_ == on) return;
  si_ = on;
  if (columnCount() > FirstParameterColumn) {
    emit headerDataChanged(Qt::Horizontal, FirstParameterColumn, columnCount() - 1);
    // Without rows there is no last cell to name. Only the display changes: pending values and
    // file contents stay as they are.
    if (rowCount() > 0) emit dataChanged(index(0, FirstParameterColumn), index(rowCount() - 1, columnCount() - 1));
  }
}

}  // namespace quendrova
