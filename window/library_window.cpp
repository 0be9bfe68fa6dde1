/*
 * Shows a material library as a sortable, filterable table with a findings list, a status bar and
 * menus built around one set of actions. Data runs from the library model through a filtering and
 * sorting proxy into the table, so row numbers taken from the table are mapped back to the source
 * before the model is asked about them. Edits go the other way: they become pending in the model,
 * and its pendingChanged signal refreshes the actions, counts and window title until they are
 * applied. Findings travel beside this path, in a flat list of references that is read again from
 * the model on demand. Which parameter columns are visible is kept by name, so the choice outlives
 * a change of library.
 */
#include "window/library_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "library/sheet.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "window/form1.h"

namespace quendrova {

namespace {

// Used when the settings store holds no column choice yet; later starts take the saved list
// instead.
const char* const kDefaultParameters[] = {"PTC_MATERIAL_DESCRIPTION", "PTC_MASS_DENSITY", "PTC_YOUNG_MODULUS",
                                          "PTC_POISSON_RATIO"};

// The library window's own part of the settings store.
std::unique_ptr<QSettings> librarySettings() {
  // QSettings can be neither copied nor moved, hence the pointer. The group opened here stays open
  // for the caller, so a key such as "geometry" ends up as Library/geometry.
  auto store = std::make_unique<QSettings>(QStringLiteral("Quendrova"), QStringLiteral("Quendrova"));
  store->beginGroup(QStringLiteral("Library"));
  return store;
}

}  // namespace

// Keeps a reference to the library and copies no finding. An entry is a library row plus an index
// into that row's findings, so texts and severities are looked up when shown.
LibraryFindings::LibraryFindings(const LibraryModel& library, QObject* parent)
    : QAbstractTableModel(parent), library_(library) {}

// A negative firstRow rebuilds the whole list; otherwise the findings of the given rows are
// appended. A range must therefore cover rows that have no entries yet, or they would be listed
// twice. If rows 3 and 4 have two and one findings, update(3, 4) adds {3,0}, {3,1} and {4,0}.
void LibraryFindings::update(int firstRow, int lastRow) {
  std::vector<Entry> added;
  // For (-1, -1) the bounds become 0 and rowCount() - 1. With an empty library that is 0 to -1, so
  // the loop does not run and the list is reset to empty.
  for (int row = std::max(firstRow, 0); row <= (firstRow < 0 ? library_.rowCount() - 1 : lastRow); ++row) {
    const int count = int(library_.findingsOf(row).size());
    for (int k = 0; k < count; ++k) added.push_back({row, k});
  }
  if (firstRow < 0) {
    // A reset makes views drop their selection and indexes into the old entries, which may no
    // longer match anything.
    beginResetModel();
    entries_ = std::move(added);
    endResetModel();
  } else if (!added.empty()) {
    // Qt wants the last row inclusive: with 5 entries and 2 added, the new rows are 5 to 6. An
    // empty addition would give a last row before the first, which is why it is kept out of this
    // branch.
    beginInsertRows({}, int(entries_.size()), int(entries_.size() + added.size()) - 1);
    entries_.insert(entries_.end(), added.begin(), added.end());
    endInsertRows();
  }
}

// Fetches the row's findings afresh. An entry can outlast its finding, for instance when a reload
// leaves the row with fewer, so an index past the end gives nothing instead of reading beyond the
// vector.
std::optional<LibraryModel::CellFinding> LibraryFindings::findingAt(const QModelIndex& entry) const {
  if (!checkIndex(entry, CheckIndexOption::IndexIsValid)) return std::nullopt;
  const Entry& e = entries_[entry.row()];
  std::vector<LibraryModel::CellFinding> findings = library_.findingsOf(e.row);
  if (e.finding >= int(findings.size())) return std::nullopt;
  // The vector is a local copy, so the element can be moved out. It is not itself a local
  // variable, so without std::move the return would copy it.
  return std::move(findings[e.finding]);
}

// Answers from the entry alone, so the row is known even when its finding has since gone; columnOf
// gives -1 in that case. Callers that jump to a cell need both checks.
int LibraryFindings::rowOf(const QModelIndex& entry) const {
  return checkIndex(entry, CheckIndexOption::IndexIsValid) ? entries_[entry.row()].row : -1;
}

int LibraryFindings::columnOf(const QModelIndex& entry) const {
  const auto finding = findingAt(entry);
  return finding ? finding->column : -1;
}

// The list is flat: Qt asks for children of valid indexes too, and those have none.
int LibraryFindings::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

int LibraryFindings::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Tooltips exist for the message column alone, where the text is often cut off. The lookup through
// findingAt comes first because it also checks the index, which makes the direct use of entries_
// below valid.
QVariant LibraryFindings::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto finding = findingAt(index);
  if (!finding) return {};
  switch (index.column()) {
    case 0:
      // Asks the library model for its own display text, so the file is named here just as in the
      // table.
      return role == Qt::DisplayRole ? library_.index(entries_[index.row()].row, LibraryModel::FileColumn).data()
                                     : QVariant();
    case 1:
      // A finding placed on the file column concerns no single value, so its column cell stays
      // blank.
      if (role != Qt::DisplayRole || finding->column == LibraryModel::FileColumn) return {};
      return finding->column == LibraryModel::NameColumn ? LibraryWindow::tr("Name")
                                                         : library_.parameterName(finding->column);
    default:
      if (role == Qt::ToolTipRole) return finding->message;
      return (finding->severity == library::Severity::Fault ? LibraryWindow::tr("error: ")
                                                            : LibraryWindow::tr("warning: ")) +
             finding->message;
  }
}

QVariant LibraryFindings::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return LibraryWindow::tr("File");
    case 1: return LibraryWindow::tr("Column");
    case 2: return LibraryWindow::tr("Finding");
  }
  return {};
}

// Dynamic sorting puts rows in place as they arrive during a load, and moves a row when an edit
// changes its sort value or whether it matches the filter.
LibraryFilter::LibraryFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(LibraryModel::SortRole);
  setDynamicSortFilter(true);
}

// Trimming means a text of spaces alone counts as no filter and shows all rows.
void LibraryFilter::setText(const QString& text) {
  text_ = text.trimmed();
  invalidateFilter();
}

// A row stays when the file, the name or a visible parameter contains the text, ignoring case.
// What is compared is the display text, so the result depends on hidden columns and on the SI
// setting; whoever changes either must call refilter. Without a shown_ callback every column is
// searched.
bool LibraryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (text_.isEmpty()) return true;
  const QAbstractItemModel* model = sourceModel();
  for (int column = 0; column < model->columnCount(sourceParent); ++column) {
    if (column >= LibraryModel::FirstParameterColumn && shown_ && !shown_(column)) continue;
    const QString text = model->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
    if (text.contains(text_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// Two empty cells compare false both ways, so they count as equal, as sorting requires. A number
// against a text is decided by type alone: 7850 comes before "steel".
bool LibraryFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(LibraryModel::SortRole);
  const QVariant b = right.data(LibraryModel::SortRole);
  // Empty cells go last, numbers before texts.
  if (!a.isValid() || !b.isValid()) return a.isValid() && !b.isValid();
  // The model's sort role gives a double for a number, so 9 sorts before 10; compared as texts,
  // "10" would come first.
  const bool aNumber = a.userType() == QMetaType::Double;
  const bool bNumber = b.userType() == QMetaType::Double;
  if (aNumber != bNumber) return aNumber;
  if (aNumber) return a.toDouble() < b.toDouble();
  return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

// The order of the build steps matters. The tool bar takes its actions from buildActions, the
// menus take the column menu and the findings action from buildWidgets, and the signals need the
// table's selection model. Settings come after the signals so that restoring them takes effect
// through the same connections as a click.
LibraryWindow::LibraryWindow(const library::Units& units, QWidget* parent)
    : QMainWindow(parent), units_(units), model_(new LibraryModel(units, this)), filter_(new LibraryFilter(this)) {
  setObjectName(QStringLiteral("LibraryWindow"));
  setWindowTitle(tr("Material library[*]"));
  setAcceptDrops(true);
  filter_->setSourceModel(model_);
  // The table does not exist yet at this point. The callback is reached only with a filter text
  // set, and the filter box that sets one is created together with the table.
  filter_->setColumnShown([this](int column) { return !table_->isColumnHidden(column); });
  buildActions();
  buildWidgets();
  buildMenus();
  connectSignals();
  readSettings();
  updateActions();
}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::buildActions() {
  openAction_ = new QAction(tr("&Open library..."), this);
  openAction_->setShortcut(QKeySequence::Open);
  exportAction_ = new QAction(tr("&Export visible rows as CSV..."), this);
  exportAction_->setShortcut(QKeySequence(tr("Ctrl+E")));
  closeAction_ = new QAction(tr("&Close"), this);
  closeAction_->setShortcut(QKeySequence::Close);
  // Actions made by the undo stack follow it by themselves: it enables them and puts the name of
  // the next step in their text, so updateActions leaves them alone.
  undoAction_ = model_->undoStack()->createUndoAction(this, tr("&Undo"));
  undoAction_->setShortcut(QKeySequence::Undo);
  redoAction_ = model_->undoStack()->createRedoAction(this, tr("&Redo"));
  redoAction_->setShortcut(QKeySequence::Redo);
  copyAction_ = new QAction(tr("&Copy"), this);
  copyAction_->setShortcut(QKeySequence::Copy);
  setValueAction_ = new QAction(tr("&Set value for selection..."), this);
  setValueAction_->setShortcut(QKeySequence(tr("Ctrl+Shift+V")));
  findAction_ = new QAction(tr("&Find"), this);
  findAction_->setShortcut(QKeySequence::Find);
  siAction_ = new QAction(tr("SI &units"), this);
  siAction_->setCheckable(true);
  siAction_->setShortcut(QKeySequence(tr("Ctrl+U")));
  siAction_->setToolTip(tr("Show values with a unit converted to SI units"));
  previewAction_ = new QAction(tr("&Preview changes..."), this);
  previewAction_->setShortcut(QKeySequence(tr("Ctrl+P")));
  applyAction_ = new QAction(tr("&Apply changes"), this);
  applyAction_->setShortcut(QKeySequence::Save);
  editorAction_ = new QAction(tr("Open in &editor"), this);
  editorAction_->setShortcut(QKeySequence(tr("Ctrl+Return")));

  const auto icon = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
  openAction_->setIcon(icon(QStyle::SP_DirOpenIcon));
  undoAction_->setIcon(icon(QStyle::SP_ArrowBack));
  redoAction_->setIcon(icon(QStyle::SP_ArrowForward));
  previewAction_->setIcon(icon(QStyle::SP_FileDialogContentsView));
  applyAction_->setIcon(icon(QStyle::SP_DialogSaveButton));
  editorAction_->setIcon(icon(QStyle::SP_FileIcon));
}

void LibraryWindow::buildWidgets() {
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("LibraryTable"));
  table_->setModel(filter_);
  // Sorting happens in the proxy, so table rows and library rows differ in number. Columns are not
  // filtered or reordered there, and the code uses one column number for both.
  table_->setSortingEnabled(true);
  table_->sortByColumn(LibraryModel::FileColumn, Qt::AscendingOrder);
  table_->setAlternatingRowColors(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  // The context menu consists of the actions added to the table itself, further down.
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // With a fixed height the view need not measure the contents of rows, which matters when a
  // library has many files.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setDefaultSectionSize(150);
  table_->horizontalHeader()->setMaximumSectionSize(420);
  table_->horizontalHeader()->setSectionsMovable(true);
  table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setWordWrap(false);
  table_->addActions({editorAction_, copyAction_, setValueAction_, undoAction_, redoAction_});
  setCentralWidget(table_);

  auto* tools = addToolBar(tr("Library"));
  // saveState and restoreState recognise tool bars and docks by object name. Renaming this one or
  // FindingsDock would lose their saved places.
  tools->setObjectName(QStringLiteral("LibraryToolBar"));
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->addAction(openAction_);
  tools->addSeparator();
  filterBox_ = new QLineEdit(tools);
  filterBox_->setObjectName(QStringLiteral("FilterBox"));
  filterBox_->setPlaceholderText(tr("Filter by name or value (Ctrl+F)"));
  filterBox_->setClearButtonEnabled(true);
  filterBox_->setMaximumWidth(320);
  tools->addWidget(filterBox_);
  tools->addSeparator();
  tools->addAction(siAction_);
  // One menu serves the tool bar button, the View menu and the right click on the table header. It
  // is left empty here and filled just before it opens.
  columnMenu_ = new QMenu(tr("&Columns"), this);
  auto* columnsAction = tools->addAction(tr("Columns"));
  columnsAction->setMenu(columnMenu_);
  // The action has no effect of its own when triggered, so a click anywhere on the button should
  // open the menu at once.
  if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(columnsAction)))
    button->setPopupMode(QToolButton::InstantPopup);
  tools->addSeparator();
  tools->addAction(undoAction_);
  tools->addAction(redoAction_);
  // The undo actions' texts name the step; the tool bar shows only their icons.
  for (QAction* action : {undoAction_, redoAction_})
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(action)))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools->addAction(previewAction_);
  tools->addAction(applyAction_);
  tools->addSeparator();
  tools->addAction(editorAction_);

  auto* dock = new QDockWidget(tr("Findings"), this);
  dock->setObjectName(QStringLiteral("FindingsDock"));
  findingsList_ = new LibraryFindings(*model_, this);
  findings_ = new QTreeView(dock);
  findings_->setObjectName(QStringLiteral("FindingsPane"));
  findings_->setModel(findingsList_);
  findings_->setRootIsDecorated(false);
  // Lets the tree assume one height for its rows instead of asking for each, which helps with long
  // lists.
  findings_->setUniformRowHeights(true);
  findings_->setColumnWidth(0, 220);
  findings_->setColumnWidth(1, 180);
  dock->setWidget(findings_);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  // The dock owns this action and keeps its check mark in step with the pane's visibility.
  // updateFindings later changes only the text.
  findingsAction_ = dock->toggleViewAction();
  findingsAction_->setText(tr("&Findings pane"));

  status_ = new QLabel(this);
  counts_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setMaximumWidth(220);
  progress_->setTextVisible(true);
  progress_->hide();
  // The stretch of 1 gives the message the free width; the counts and progress bar keep to the
  // right as permanent widgets, which temporary messages do not cover.
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(counts_);
  statusBar()->addPermanentWidget(progress_);
  resize(1100, 640);
}

void LibraryWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(openAction_);
  file->addAction(editorAction_);
  file->addAction(exportAction_);
  file->addSeparator();
  file->addAction(closeAction_);
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(undoAction_);
  edit->addAction(redoAction_);
  edit->addSeparator();
  edit->addAction(copyAction_);
  edit->addAction(setValueAction_);
  edit->addAction(findAction_);
  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->addAction(siAction_);
  view->addMenu(columnMenu_);
  view->addAction(findingsAction_);
  QMenu* changes = menuBar()->addMenu(tr("&Changes"));
  changes->addAction(previewAction_);
  changes->addAction(applyAction_);
}

void LibraryWindow::connectSignals() {
  connect(openAction_, &QAction::triggered, this, &LibraryWindow::chooseFolder);
  connect(exportAction_, &QAction::triggered, this, &LibraryWindow::exportVisibleRows);
  connect(closeAction_, &QAction::triggered, this, &QWidget::close);
  connect(setValueAction_, &QAction::triggered, this, &LibraryWindow::setValueForSelection);
  connect(copyAction_, &QAction::triggered, this, &LibraryWindow::copySelection);
  connect(findAction_, &QAction::triggered, this, [this] {
    filterBox_->setFocus(Qt::ShortcutFocusReason);
    filterBox_->selectAll();
  });
  // Switching units changes the display texts the filter searches, so a row may begin or cease to
  // match and the filter must run again.
  connect(siAction_, &QAction::toggled, this, [this](bool on) {
    model_->setSiUnits(on);
    filter_->refilter();
  });
  connect(previewAction_, &QAction::triggered, this, &LibraryWindow::showPreview);
  connect(applyAction_, &QAction::triggered, this, &LibraryWindow::applyChanges);
  connect(editorAction_, &QAction::triggered, this, &LibraryWindow::openCurrentInEditor);
  connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    // Enter on the file column opens the editor; elsewhere it edits.
    if (index.column() == LibraryModel::FileColumn) openInEditor(filter_->mapToSource(index).row());
  });
  connect(columnMenu_, &QMenu::aboutToShow, this, &LibraryWindow::fillColumnMenu);
  connect(table_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) {
            fillColumnMenu();
            columnMenu_->exec(table_->horizontalHeader()->mapToGlobal(at));
          });
  connect(filterBox_, &QLineEdit::textChanged, filter_, &LibraryFilter::setText);
  connect(filterBox_, &QLineEdit::returnPressed, this, [this] { table_->setFocus(); });
  // The proxy connected to the model earlier, in setSourceModel, and slots run in order of
  // connection. The header thus has its new sections by the time columnsAdded hides some of them.
  connect(model_, &QAbstractItemModel::columnsInserted, this,
          [this](const QModelIndex&, int first, int last) { columnsAdded(first, last); });
  // A maximum of 0 would turn the bar into a busy indicator, so an empty library, 0 of 0, gets a
  // maximum of 1 and a hidden bar.
  connect(model_, &LibraryModel::loadProgress, this, [this](int done, int total) {
    progress_->setMaximum(std::max(total, 1));
    progress_->setValue(done);
    progress_->setVisible(done < total);
    counts_->setText(tr("%n file(s)", nullptr, model_->rowCount()));
  });
  // Hides the bar here too, since a load that fails may not have reported its full count.
  // updateActions follows because Apply is disabled while loading.
  connect(model_, &LibraryModel::loadFinished, this, [this](const QString& failure) {
    progress_->hide();
    counts_->setText(tr("%n file(s)", nullptr, model_->rowCount()));
    showStatus(failure.isEmpty() ? tr("Read %n material file(s) from %1.", nullptr, model_->rowCount())
                                       .arg(QDir::toNativeSeparators(model_->folder()))
                                 : tr("Cannot read the library: %1").arg(failure));
    updateActions();
  });
  connect(model_, &LibraryModel::findingsChanged, this, &LibraryWindow::updateFindings);
  connect(model_, &LibraryModel::pendingChanged, this, &LibraryWindow::updateActions);
  // Shared by click and keyboard activation. An entry whose finding has gone has column -1 and
  // leads nowhere.
  const auto goToFinding = [this](const QModelIndex& entry) {
    const int row = findingsList_->rowOf(entry), column = findingsList_->columnOf(entry);
    if (row >= 0 && column >= 0) goToCell(row, column);
  };
  connect(findings_, &QAbstractItemView::activated, this, goToFinding);
  connect(findings_, &QAbstractItemView::clicked, this, goToFinding);
  // The selection model belongs to the model set on the table. A later setModel would create
  // another one, and this connection would have to be made again.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LibraryWindow::updateActions);
}

void LibraryWindow::readSettings() {
  const auto settings = librarySettings();
  QSettings& store = *settings;
  if (!restoreGeometry(store.value(QStringLiteral("geometry")).toByteArray())) resize(1100, 640);
  restoreState(store.value(QStringLiteral("state")).toByteArray());
  // Tests whether the key exists, not whether the list is empty: a user who hid every parameter
  // should not get the defaults back.
  if (store.contains(QStringLiteral("columns"))) {
    shown_ = store.value(QStringLiteral("columns")).toStringList();
  } else {
    for (const char* name : kDefaultParameters) shown_ << QString::fromLatin1(name);
  }
  // When this changes the check state it emits toggled, which passes the setting to the model.
  // That works only with the signals already connected.
  siAction_->setChecked(store.value(QStringLiteral("si"), false).toBool());
}

void LibraryWindow::writeSettings() const {
  const auto settings = librarySettings();
  QSettings& store = *settings;
  store.setValue(QStringLiteral("geometry"), saveGeometry());
  store.setValue(QStringLiteral("state"), saveState());
  // Saves the chosen names rather than the columns now visible, so parameters that the current
  // library lacks stay chosen for another one.
  store.setValue(QStringLiteral("columns"), shown_);
  store.setValue(QStringLiteral("si"), siAction_->isChecked());
}

// Loading empties the table, pending changes included, and this method does not ask first. Callers
// that may have edits to lose go through confirmDiscard beforehand.
void LibraryWindow::openLibrary(const QString& folder) {
  const QString absolute = QDir(folder).absolutePath();
  // Qt replaces [*] with the modified mark when setWindowModified is on, so the placeholder must
  // stay in the title.
  setWindowTitle(tr("%1[*] – Material library").arg(QDir::toNativeSeparators(absolute)));
  // A range of 0 to 0 shows a busy bar until the first loadProgress brings a total.
  progress_->setRange(0, 0);
  progress_->show();
  showStatus(tr("Reading %1...").arg(QDir::toNativeSeparators(absolute)));
  model_->load(absolute);
  updateActions();
}

void LibraryWindow::chooseFolder() {
  // Agreeing here discards nothing yet. The changes go when the model loads, so cancelling the
  // folder dialog still keeps them.
  if (!confirmDiscard()) return;
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Open material library"), model_->folder());
  if (!folder.isEmpty()) openLibrary(folder);
}

// Lists the names in library column order, not in the order the user dragged the header into.
QStringList LibraryWindow::shownParameters() const {
  QStringList out;
  for (int column = LibraryModel::FirstParameterColumn; column < model_->columnCount(); ++column)
    if (!table_->isColumnHidden(column)) out << model_->parameterName(column);
  return out;
}

// Removing the name before adding it keeps shown_ free of duplicates. A parameter without a column
// yet is still remembered, and columnsAdded shows it once a file brings it. The filter runs again
// because it searches visible columns only.
void LibraryWindow::setParameterShown(const QString& parameter, bool shown) {
  shown_.removeAll(parameter);
  if (shown) shown_ << parameter;
  const int column = model_->columnOf(parameter);
  if (column >= 0) table_->setColumnHidden(column, !shown);
  filter_->refilter();
}

// New header sections start out visible, so the choice in shown_ has to be applied to each one as
// it arrives.
void LibraryWindow::columnsAdded(int first, int last) {
  for (int column = first; column <= last; ++column)
    table_->setColumnHidden(column, !shown_.contains(model_->parameterName(column)));
}

// Rebuilt from scratch at each opening, since a load can add columns and change the counts.
void LibraryWindow::fillColumnMenu() {
  columnMenu_->clear();
  if (model_->columnCount() <= LibraryModel::FirstParameterColumn) {
    columnMenu_->addAction(tr("(no parameters yet)"))->setEnabled(false);
    return;
  }
  // Most common parameters first: those are the ones a keeper looks for.
  std::vector<int> columns;
  for (int column = LibraryModel::FirstParameterColumn; column < model_->columnCount(); ++column) columns.push_back(column);
  // The sort is stable, so equal counts keep column order: with 5, 9 and 5 files for columns 2, 3
  // and 4 the menu lists 3, 2, 4.
  std::stable_sort(columns.begin(), columns.end(),
                   [this](int a, int b) { return model_->filesWith(a) > model_->filesWith(b); });
  for (int column : columns) {
    const QString name = model_->parameterName(column);
    QAction* action = columnMenu_->addAction(tr("%1 (%n file(s))", nullptr, model_->filesWith(column)).arg(name));
    action->setCheckable(true);
    // Set before the connection is made, so filling the menu does not itself call
    // setParameterShown. The handler captures the name because column numbers may differ after
    // another load.
    action->setChecked(!table_->isColumnHidden(column));
    connect(action, &QAction::toggled, this, [this, name](bool on) { setParameterShown(name, on); });
  }
}

void LibraryWindow::updateFindings(int firstRow, int lastRow) {
  findingsList_->update(firstRow, lastRow);
  findingsAction_->setText(tr("&Findings pane (%1)").arg(findingsList_->rowCount()));
}

// Makes the cell reachable before going to it: a hidden column is shown, and a filter that
// excludes the row is cleared. Showing the column comes first, as the filter then searches it too
// and the row may match after all.
void LibraryWindow::goToCell(int sourceRow, int sourceColumn) {
  if (sourceColumn >= LibraryModel::FirstParameterColumn && table_->isColumnHidden(sourceColumn))
    setParameterShown(model_->parameterName(sourceColumn), true);
  QModelIndex at = filter_->mapFromSource(model_->index(sourceRow, sourceColumn));
  if (!at.isValid()) {
    // Clearing the box reaches the filter at once through textChanged, so the row can be mapped
    // again right away. The first index was invalid and stays so.
    filterBox_->clear();
    at = filter_->mapFromSource(model_->index(sourceRow, sourceColumn));
  }
  table_->setCurrentIndex(at);
  table_->scrollTo(at);
  table_->setFocus();
}

// Each cell is mapped on its own, because neighbours in the sorted table can lie far apart in the
// library.
QModelIndexList LibraryWindow::selectedSourceCells() const {
  QModelIndexList cells;
  for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) cells << filter_->mapToSource(index);
  return cells;
}

// Derives the state of the actions, the counter and the title from the model and selection, so it
// can be called after any change and in any order.
void LibraryWindow::updateActions() {
  const int pending = model_->pendingCount();
  const int refused = model_->refusedCount();
  previewAction_->setEnabled(pending > 0);
  // Changes can be previewed during a load but not applied until it ends. Refused values do not
  // disable the action; apply() then writes nothing and says why in its report.
  applyAction_->setEnabled(pending > 0 && !model_->isLoading());
  applyAction_->setText(pending > 0 ? tr("&Apply %n change(s)", nullptr, pending) : tr("&Apply changes"));
  setValueAction_->setEnabled(table_->selectionModel()->hasSelection());
  copyAction_->setEnabled(table_->selectionModel()->hasSelection());
  editorAction_->setEnabled(table_->currentIndex().isValid());
  exportAction_->setEnabled(model_->rowCount() > 0);
  // One label serves three counts, the most pressing first: with 2 refused among 5 pending it says
  // 2 refused, and the number of files returns once nothing is pending.
  if (refused > 0) counts_->setText(tr("%n refused", nullptr, refused));
  else if (pending > 0) counts_->setText(tr("%n pending", nullptr, pending));
  else counts_->setText(tr("%n file(s)", nullptr, model_->rowCount()));
  setWindowModified(pending > 0);
}

void LibraryWindow::copySelection() {
  // Tab-separated rows, as spreadsheets paste them; hidden columns stay out.
  QModelIndexList cells = table_->selectionModel()->selectedIndexes();
  if (cells.isEmpty()) return;
  // selectedIndexes promises no order. Sorting by row and then by visual position copies the cells
  // as the user sees them, even after columns were dragged.
  std::sort(cells.begin(), cells.end(), [this](const QModelIndex& a, const QModelIndex& b) {
    const int va = table_->horizontalHeader()->visualIndex(a.column());
    const int vb = table_->horizontalHeader()->visualIndex(b.column());
    return a.row() != b.row() ? a.row() < b.row() : va < vb;
  });
  QString text;
  int row = cells.front().row();
  bool first = true;
  for (const QModelIndex& cell : cells) {
    // Skipped before the line break is considered, so a later row with nothing but hidden cells
    // adds no empty line.
    if (table_->isColumnHidden(cell.column())) continue;
    if (cell.row() != row) {
      text += QLatin1Char('\n');
      row = cell.row();
      first = true;
    }
    // A tab goes between copied cells only. Unselected cells in between leave no gap: a and c
    // selected in one row and d in the next give a, tab, c, newline, d, newline.
    if (!first) text += QLatin1Char('\t');
    text += cell.data(Qt::DisplayRole).toString();
    first = false;
  }
  QGuiApplication::clipboard()->setText(text + QLatin1Char('\n'));
}

void LibraryWindow::setValueForSelection() {
  const QModelIndexList cells = selectedSourceCells();
  if (cells.isEmpty()) return;
  bool ok = false;
  // The dialog starts from the current cell's edit text, which is the form that typing into the
  // cell would start from.
  const QString current = table_->currentIndex().data(Qt::EditRole).toString();
  const QString value = QInputDialog::getText(this, tr("Set value for selection"),
                                              tr("Value for the %n selected cell(s):", nullptr, int(cells.size())),
                                              QLineEdit::Normal, current, &ok);
  if (!ok) return;
  // Cells that cannot be edited are passed over as long as one can take the value; the message
  // appears only when none could.
  if (!model_->setPendingValues(cells, value)) showStatus(tr("None of the selected cells can take a value."));
}

void LibraryWindow::showPreview() {
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Pending changes"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(&dialog);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setPlainText(model_->previewLines().join(QLatin1Char('\n')));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QPushButton* apply = buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole);
  // One refused value keeps the whole set from being written, so the button is off until it is
  // corrected.
  apply->setEnabled(model_->refusedCount() == 0);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(760, 420);
  // Applying waits until the dialog has closed, so the result shows in the window's status line.
  if (dialog.exec() == QDialog::Accepted) applyChanges();
}

void LibraryWindow::applyChanges() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Runs on the window's own thread, hence the wait cursor. The report carries a message for
  // failure as well as success, so it is shown either way.
  const LibraryModel::ApplyReport report = model_->apply();
  QApplication::restoreOverrideCursor();
  showStatus(report.message);
  updateActions();
}

// Writes what the table shows: visible columns in their dragged order and the rows that pass the
// filter in their sorted order. Returns false with the reason in error, which may be null.
bool LibraryWindow::exportCsv(const QString& path, QString* error) {
  std::vector<int> columns;
  const QHeaderView* header = table_->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical)) columns.push_back(logical);
  }
  library::Table sheet;
  std::vector<std::string> head;
  for (int column : columns) {
    // The file and name columns keep the sheet names that import reads.
    if (column == LibraryModel::FileColumn) head.push_back(library::kFileColumn);
    else if (column == LibraryModel::NameColumn) head.push_back(library::kNameColumn);
    else head.push_back(filter_->headerData(column, Qt::Horizontal).toString().toStdString());
  }
  sheet.rows.push_back(std::move(head));
  for (int row = 0; row < filter_->rowCount(); ++row) {
    std::vector<std::string> cells;
    // Column 0 is used just to find the library row; the cells are then read from the library
    // model directly.
    const QModelIndex source = filter_->mapToSource(filter_->index(row, 0));
    for (int column : columns) {
      const QModelIndex index = model_->index(source.row(), column);
      // The file column keeps its edit text in both modes. Other values use the display text in SI
      // mode, so that the numbers agree with the units in the header, and the edit text otherwise.
      const int role = column == LibraryModel::FileColumn ? Qt::EditRole
                       : model_->siUnits()                ? Qt::DisplayRole
                                                          : Qt::EditRole;
      cells.push_back(index.data(role).toString().toStdString());
    }
    sheet.rows.push_back(std::move(cells));
  }
  // Writing reports failure by exception. It is turned into a message here so that none passes
  // through Qt's event handling.
  try {
    writeFileAtomically(QFile::encodeName(path).toStdString(), library::writeCsv(sheet));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromStdString(e.what());
    return false;
  }
}

void LibraryWindow::exportVisibleRows() {
  QString path = QFileDialog::getSaveFileName(this, tr("Export visible rows"), model_->folder() + QStringLiteral("/library.csv"),
                                              tr("CSV sheets (*.csv)"));
  if (path.isEmpty()) return;
  QString error;
  // The count is that of data rows; the heading line of the sheet is not included.
  if (exportCsv(path, &error))
    showStatus(tr("%n row(s) written to %1.", nullptr, filter_->rowCount()).arg(QDir::toNativeSeparators(path)));
  else
    showStatus(tr("Cannot export: %1").arg(error));
}

void LibraryWindow::openCurrentInEditor() {
  const QModelIndex current = table_->currentIndex();
  if (current.isValid()) openInEditor(filter_->mapToSource(current).row());
}

// Takes a library row, not a table row. The editor gets no parent here and frees itself on
// closing, so several can be open side by side.
void LibraryWindow::openInEditor(int sourceRow) {
  const QString path = model_->filePath(sourceRow);
  if (path.isEmpty()) return;
  auto* editor = new Form1(drives_, QFileInfo(path).absolutePath());
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->Form_Load(commandLineText({path}));
  // What the editor saved shows in the table when it closes.
  connect(editor, &QObject::destroyed, this, [this, path] {
    const int row = model_->rowOf(path);
    if (row >= 0) model_->reloadRow(row);
  });
  editor->show();
  showStatus(tr("Opened %1 in the editor.").arg(QDir::toNativeSeparators(path)));
}

void LibraryWindow::showStatus(const QString& text) { status_->setText(text); }

QString LibraryWindow::statusText() const { return status_->text(); }

// Asks only when something is pending and discards nothing itself. Cancel is the default button,
// so a hasty Enter keeps the changes.
bool LibraryWindow::confirmDiscard() {
  const int pending = model_->pendingCount();
  if (pending == 0) return true;
  const auto answer = QMessageBox::question(
      this, tr("Pending changes"), tr("Discard %n pending change(s)?", nullptr, pending),
      QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
  return answer == QMessageBox::Discard;
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
  if (!confirmDiscard()) {
    event->ignore();
    return;
  }
  // Reached only once closing is certain, so a cancelled close leaves the stored settings as they
  // were.
  writeSettings();
  event->accept();
}

void LibraryWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Accepts a single local folder. dropEvent takes the first URL unchecked and so depends on this
  // test.
  if (urls.size() == 1 && urls.front().isLocalFile() && QFileInfo(urls.front().toLocalFile()).isDir())
    event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent* event) {
  const QString folder = event->mimeData()->urls().front().toLocalFile();
  // Asked before loading, since openLibrary would drop the pending changes without a question.
  if (!confirmDiscard()) return;
  event->acceptProposedAction();
  openLibrary(folder);
}

}  // namespace quendrova
