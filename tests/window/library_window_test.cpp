// The library window on folders of material files as the CAD software writes
// them: the table, units, findings, pending edits and their writing.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <memory>
#include <ostream>

#include "library/units.h"
#include "window/form1.h"
#include "window/library_window.h"

// Runs the library window against material files generated in a temporary folder and checks what
// its table shows and what reaches the disk. material() builds a file's bytes, put() stores them,
// and open() shows a window and waits until the background load is over, so a test writes its
// files before it opens the folder. After that cell(), shown() and state() look into the source
// model by file and parameter name, while type() edits through the filtered table. Edits stay
// pending in the model, on its undo stack, until applyChanges(), which is why many tests compare
// file bytes taken before and after that call.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quendrova::test {
namespace {

using Column = LibraryModel::Column;

// A material file in the shape of a CAD export: LF or CR LF, four-blank
// indent, extra parameters, no comma after the last block.
QByteArray material(const QByteArray& name, const QList<QByteArrayList>& parameters, const QByteArray& le = "\n") {
  // The line ending is a parameter, so the same text can be built with LF or with CR LF. A line
  // break inside a value is copied as given and does not follow it.
  QByteArray text = "ND_RelParSet_K01 = {" + le + "Name = " + name + le + "PARAMETERS =" + le;
  for (int i = 0; i < parameters.size(); ++i) {
    // The three strings are read by position as name, type and default, so each inner list needs
    // all three.
    const QByteArrayList& p = parameters[i];
    // String defaults stand in single quotes, while Real and Integer defaults stay bare: S-1
    // becomes 'S-1', but 1.500000e+02 is written as it is.
    const QByteArray value = p[1] == "String" ? "'" + p[2] + "'" : p[2];
    // With three parameters, the blocks for i = 0 and 1 end in "}," and the one for i = 2 in a
    // plain "}". The parentheses around the conditional are needed because ?: binds more weakly
    // than +.
    text += "{" + le + "    Name = " + p[0] + le + "    Type = " + p[1] + le + "    Default = " + value + le +
            "    Access = Full" + le + "}" + (i + 1 < parameters.size() ? "," : "") + le;
  }
  return text + "}" + le;
}

// A file that cannot be opened gives an empty array, the same result as an empty file, so a
// comparison says something only for a path that put() has written.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture object for each test, so folder and window start fresh. Members
// are destroyed in reverse order of declaration: window_ goes before dir_, and the window is gone
// by the time its folder is deleted.
class LibraryWindowTest : public ::testing::Test {
 protected:
  // Runs once per suite, not per test, and again for RefusedValueTest, which inherits it.
  // GoogleTest ends one suite before it starts the next, so the single static pointer serves both.
  static void SetUpTestSuite() { units_ = new library::Units(); }
  static void TearDownTestSuite() { delete units_; }

  void SetUp() override {
    // Drops the whole Library group, because columns chosen in one test are remembered and would
    // otherwise change which columns the next test sees. It runs once per test, so a second window
    // within the same test still finds what the first one stored.
    QSettings(QStringLiteral("Quendrova"), QStringLiteral("Quendrova")).remove(QStringLiteral("Library"));
  }

  QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
  void put(const QString& relative, const QByteArray& bytes) {
    // QFile creates no folders, so "steel/S235.mtl" needs its parent made first.
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    QFile file(path(relative));
    // Truncate lets a second put() on the same path replace the file completely. A failing ASSERT
    // leaves just this helper, and the calling test goes on. The bytes are on disk once put()
    // returns, since the QFile closes when it goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // The usual library: two steels in a sub-folder, an aluminium, a foreign .mtl.
  void putLibrary() {
    // SUPPLIER_CODE is here because it is not among the default columns: the tests on choosing
    // columns and on filtering need a parameter that is loaded but hidden.
    put("steel/S235.mtl", material("S235", {{"PTC_MATERIAL_DESCRIPTION", "String", "Baustahl"},
                                            {"PTC_MASS_DENSITY", "Real", "7.850000e-09 tonne/mm^3"},
                                            {"PTC_YOUNG_MODULUS", "Real", "2.100000e+05 MPa"},
                                            {"PTC_POISSON_RATIO", "Real", "3.000000e-01"},
                                            {"SUPPLIER_CODE", "String", "S-1"}}));
    // S355 differs on purpose: it has CR LF line ends, no description and no Poisson ratio, and it
    // alone has a hardness, a number without a unit.
    put("steel/S355.mtl", material("S355", {{"PTC_MASS_DENSITY", "Real", "7.850000e-09 tonne/mm^3"},
                                            {"PTC_YOUNG_MODULUS", "Real", "2.100000e+05 MPa"},
                                            {"PTC_HARDNESS", "Real", "1.500000e+02"}},
                                    "\r\n"));
    // This density is written in kg/mm^3, not tonne/mm^3, so that one typed value has to end up in
    // two spellings. The description holds a real line break, which a table cell must show on one
    // line.
    put("AlMg3.mtl", material("AlMg3", {{"PTC_MATERIAL_DESCRIPTION", "String", "Aluminium\nkaltverfestigt"},
                                        {"PTC_MASS_DENSITY", "Real", "2.660000e-06 kg/mm^3"},
                                        {"PTC_YOUNG_MODULUS", "Real", "7.000000e+04 MPa"}}));
    put("render.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
  }

  // Each call makes a new window, and the previous one is destroyed after the new one has been
  // built. The checks are EXPECT and not ASSERT because the function returns a value. Loading may
  // take up to 20 seconds before the wait gives up.
  LibraryWindow& open(const QString& folder) {
    window_ = std::make_unique<LibraryWindow>(*units_);
    window_->openLibrary(folder);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->model().isLoading(); }, 20000));
    return *window_;
  }
  LibraryModel& model() { return window_->model(); }
  // Gives an index of the source model, not of the filtered table, so it has to go through
  // mapFromSource() before the view can use it. A wrong file or parameter name is reported as a
  // failure, yet the index is still built and returned.
  QModelIndex cell(const char* file, const char* parameter) {
    const int row = model().rowOf(path(QString::fromLatin1(file)));
    // Name is a fixed column of the model, whereas parameter columns come from the loaded files
    // and are looked up by their name.
    const int column = QByteArray(parameter) == "Name" ? int(Column::NameColumn)
                                                       : model().columnOf(QString::fromLatin1(parameter));
    EXPECT_GE(row, 0) << file;
    EXPECT_GE(column, 0) << parameter;
    return model().index(row, column);
  }
  QString shown(const char* file, const char* parameter) { return cell(file, parameter).data().toString(); }
  int state(const char* file, const char* parameter) { return cell(file, parameter).data(LibraryModel::StateRole).toInt(); }
  // Types into a cell of the table as a user does.
  void type(const char* file, const char* parameter, const QString& text) {
    QTableView* table = window_->table();
    // The table shows the filter model, whose rows may be sorted or left out. A cell whose row is
    // filtered out maps to an invalid index, and no editor would open for it.
    const QModelIndex at = window_->filter().mapFromSource(cell(file, parameter));
    table->setCurrentIndex(at);
    table->scrollTo(at);
    QTest::keyClick(table, Qt::Key_F2);
    // For a cell being edited, indexWidget() returns the open editor. It is null when F2 opened
    // none, for instance on a cell that is not editable, and the helper stops there.
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(at));
    ASSERT_NE(editor, nullptr);
    // The old text is deleted explicitly, so an empty text really leaves the editor empty. Typing
    // alone would keep the old value in that case, and the empty_name case depends on this.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits an editor's text from its event queue.
    QCoreApplication::processEvents();
    // A closed editor is released with deleteLater(), and processEvents() called outside a running
    // event loop does not carry that out. Sending the deletions by hand clears the old editor
    // before the next cell is typed into.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Handed to each window by reference, so it has to outlive them. It does, as each fixture object
  // is destroyed before the suite is torn down.
  static library::Units* units_;
  QTemporaryDir dir_;
  std::unique_ptr<LibraryWindow> window_;
};
library::Units* LibraryWindowTest::units_ = nullptr;

TEST_F(LibraryWindowTest, ModelPassesQtsModelTesterWhileLoadingEditingAndConverting) {
  // Spreads 300 files over seven folders and gives each one of five extra parameters, EXTRA_0 to
  // EXTRA_4, so that columns keep turning up while files load. Each extra parameter occurs in 300
  // / 5 = 60 files.
  for (int i = 0; i < 300; ++i)
    put(QStringLiteral("group%1/M%2.mtl").arg(i % 7).arg(i),
        material("M" + QByteArray::number(i), {{"PTC_MASS_DENSITY", "Real", QByteArray::number(2 + i % 7) + "e-09 tonne/mm^3"},
                                               {"EXTRA_" + QByteArray::number(i % 5), "Integer", QByteArray::number(i)}}));
  // Ends in the middle of a parameter block. It still counts as a row, which makes 300 + 1 = 301
  // below.
  put("broken.mtl", "ND_RelParSet_K01 = {\nName = X\nPARAMETERS =\n{\n  Name = A\n");
  LibraryWindow window(*units_);
  // The testers are attached before the folder is opened, so that they check the signals of the
  // load itself. Fatal aborts the run at the first broken model rule, in the source model, the
  // filter or the findings.
  QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(&window.filter(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester findingsTester(window.findingsPane()->model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
  window.openLibrary(dir_.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.model().isLoading(); }, 20000));
  EXPECT_EQ(window.model().rowCount(), 301);
  EXPECT_EQ(window.model().filesWith(window.model().columnOf(QStringLiteral("EXTRA_3"))), 60);
  window.siAction()->setChecked(true);
  window.model().setPendingValues({window.model().index(5, Column::NameColumn)}, QStringLiteral("Renamed"));
  // The first edit is undone and another is made on a different row before the apply, so the
  // models are watched through a pending edit, its removal and the writing of a new one.
  window.model().undoStack()->undo();
  window.model().setPendingValues({window.model().index(7, Column::NameColumn)}, QStringLiteral("Renamed"));
  window.applyChanges();
  // A file that gained a parameter meanwhile brings its column along.
  const int row = window.model().rowOf(path("group0/M0.mtl"));
  // The file is replaced by one with a single, so far unknown parameter. Reloading its row must
  // therefore insert a column into a model that is already filled.
  put("group0/M0.mtl", material("M0", {{"NEW_PARAMETER", "String", "new"}}));
  window.model().reloadRow(row);
  EXPECT_GE(window.model().columnOf(QStringLiteral("NEW_PARAMETER")), 0);
  window.filterBox()->setText(QStringLiteral("M1"));
  window.table()->sortByColumn(window.model().columnOf(QStringLiteral("PTC_MASS_DENSITY")), Qt::DescendingOrder);
  // Opens the same folder again with a filter text and a sort order in place, so the old rows go
  // and new ones arrive while the proxy is filtering and sorting.
  window.openLibrary(dir_.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.model().isLoading(); }, 20000));
}

TEST_F(LibraryWindowTest, LoadsEveryMaterialFileBelowTheFolderWithTheDefaultColumns) {
  putLibrary();
  open(dir_.path());
  EXPECT_EQ(model().rowCount(), 3);  // render.mtl is no material file
  EXPECT_EQ(shown("steel/S235.mtl", "Name"), QStringLiteral("S235"));
  EXPECT_EQ(model().index(model().rowOf(path("steel/S235.mtl")), Column::FileColumn).data().toString(),
            QStringLiteral("steel/S235.mtl"));
  // The line break in the value is shown as a return sign between blanks, which keeps the cell on
  // one line.
  EXPECT_EQ(shown("AlMg3.mtl", "PTC_MATERIAL_DESCRIPTION"), QStringLiteral("Aluminium \u21B5 kaltverfestigt"));
  EXPECT_EQ(window_->shownParameters(),
            (QStringList{"PTC_MATERIAL_DESCRIPTION", "PTC_MASS_DENSITY", "PTC_YOUNG_MODULUS", "PTC_POISSON_RATIO"}));
  EXPECT_EQ(model().filesWith(model().columnOf(QStringLiteral("PTC_MASS_DENSITY"))), 3);
  EXPECT_EQ(model().filesWith(model().columnOf(QStringLiteral("SUPPLIER_CODE"))), 1);
  // S355 has no description. Such a cell may be an invalid index or a valid one without the
  // editable flag; the expectation fails only if it is valid and can be edited.
  EXPECT_FALSE(cell("steel/S355.mtl", "PTC_MATERIAL_DESCRIPTION").isValid() &&
               model().flags(model().index(model().rowOf(path("steel/S355.mtl")),
                                           model().columnOf(QStringLiteral("PTC_MATERIAL_DESCRIPTION"))))
                   .testFlag(Qt::ItemIsEditable));

  // Chosen columns are remembered for the next window.
  window_->setParameterShown(QStringLiteral("SUPPLIER_CODE"), true);
  window_->setParameterShown(QStringLiteral("PTC_MATERIAL_DESCRIPTION"), false);
  window_->close();
  open(dir_.path());
  // The new window lists the three default columns that were kept, followed by the added
  // SUPPLIER_CODE; the description that was switched off stays away.
  EXPECT_EQ(window_->shownParameters(), (QStringList{"PTC_MASS_DENSITY", "PTC_YOUNG_MODULUS", "PTC_POISSON_RATIO", "SUPPLIER_CODE"}));
}

TEST_F(LibraryWindowTest, EditUndoRedoAndApplyChangeOnlyThatLine) {
  putLibrary();
  const QByteArray before = readBytes(path("steel/S355.mtl"));
  const QByteArray other = readBytes(path("steel/S235.mtl"));
  open(dir_.path());

  // Typed with two decimals, but the file writes six, so the pending text is already normalised:
  // 2.05e+05 becomes 2.050000e+05. The preview line and the written bytes then carry that same
  // text.
  type("steel/S355.mtl", "PTC_YOUNG_MODULUS", QStringLiteral("2.05e+05 MPa"));
  // Written as set writes it: in the file's number style.
  EXPECT_EQ(shown("steel/S355.mtl", "PTC_YOUNG_MODULUS"), QStringLiteral("2.050000e+05 MPa"));
  EXPECT_EQ(state("steel/S355.mtl", "PTC_YOUNG_MODULUS"), LibraryModel::Pending);
  EXPECT_EQ(model().previewLines(),
            QStringList{QStringLiteral("steel/S355.mtl: PTC_YOUNG_MODULUS: 2.100000e+05 MPa → 2.050000e+05 MPa")});
  // Undo removes the pending entry altogether instead of leaving an edit equal to the old value,
  // so the count falls back to 0; redo brings it back to 1.
  model().undoStack()->undo();
  EXPECT_EQ(shown("steel/S355.mtl", "PTC_YOUNG_MODULUS"), QStringLiteral("2.100000e+05 MPa"));
  EXPECT_EQ(model().pendingCount(), 0);
  model().undoStack()->redo();
  EXPECT_EQ(model().pendingCount(), 1);
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), before);  // nothing written before Apply

  window_->applyChanges();
  // The expected bytes are the old ones with this one value replaced. The comparison therefore
  // also proves that the CR LF line ends, the parameter order and the blanks come through the
  // writing unchanged.
  QByteArray expected = before;
  expected.replace("2.100000e+05 MPa", "2.050000e+05 MPa");
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), expected);
  EXPECT_EQ(readBytes(path("steel/S235.mtl")), other);
  EXPECT_EQ(model().pendingCount(), 0);
  EXPECT_EQ(shown("steel/S355.mtl", "PTC_YOUNG_MODULUS"), QStringLiteral("2.050000e+05 MPa"));
  EXPECT_EQ(state("steel/S355.mtl", "PTC_YOUNG_MODULUS"), LibraryModel::Plain);
  // No translator is installed here, so the source text appears as it stands, with %n replaced by
  // 1.
  EXPECT_EQ(window_->statusText(), QStringLiteral("1 file(s) written."));
}

TEST_F(LibraryWindowTest, ValueInAnotherUnitIsWrittenInTheUnitOfEachFile) {
  putLibrary();
  open(dir_.path());
  // One value for two files that write densities in different units.
  ASSERT_TRUE(model().setPendingValues({cell("steel/S235.mtl", "PTC_MASS_DENSITY"), cell("AlMg3.mtl", "PTC_MASS_DENSITY")},
                                       QStringLiteral("7.9 g/cm^3")));
  // 7.9 g/cm^3 is 7900 kg/m^3. A cubic metre has 1e9 mm^3, which gives 7.9 tonne / 1e9 = 7.9e-09
  // tonne/mm^3 for S235 and 7900 kg / 1e9 = 7.9e-06 kg/mm^3 for AlMg3.
  EXPECT_EQ(shown("steel/S235.mtl", "PTC_MASS_DENSITY"), QStringLiteral("7.900000e-09 tonne/mm^3"));
  EXPECT_EQ(shown("AlMg3.mtl", "PTC_MASS_DENSITY"), QStringLiteral("7.900000e-06 kg/mm^3"));
  EXPECT_EQ(state("AlMg3.mtl", "PTC_MASS_DENSITY"), LibraryModel::Pending);
  // The same quantity as the file's is no change.
  type("steel/S355.mtl", "PTC_MASS_DENSITY", QStringLiteral("7850 kg/m^3"));
  // 7850 kg/m^3 equals 7.85e-09 tonne/mm^3, the value already in the file. The comparison is made
  // on the quantity and not on the text, so no pending edit is left and S355 is not rewritten.
  EXPECT_EQ(state("steel/S355.mtl", "PTC_MASS_DENSITY"), LibraryModel::Plain);
  window_->applyChanges();
  // The line feed in the searched text pins the end of the line: nothing may follow the unit. Both
  // files use plain LF.
  EXPECT_TRUE(readBytes(path("AlMg3.mtl")).contains("Default = 7.900000e-06 kg/mm^3\n"));
  EXPECT_TRUE(readBytes(path("steel/S235.mtl")).contains("Default = 7.900000e-09 tonne/mm^3\n"));
}

TEST_F(LibraryWindowTest, SetValueForSelectionIsOneUndoStep) {
  putLibrary();
  open(dir_.path());
  // Two rows and two columns, a name among them, go through one call; the step must cover the
  // whole selection and not one file or one parameter.
  const QModelIndexList cells{cell("steel/S235.mtl", "PTC_MASS_DENSITY"), cell("steel/S355.mtl", "PTC_MASS_DENSITY"),
                              cell("steel/S235.mtl", "Name")};
  ASSERT_TRUE(model().setPendingValues(cells, QStringLiteral("7.9e-09 tonne/mm^3")));
  // Counts cells, not files: three cells in two files.
  EXPECT_EQ(model().pendingCount(), 3);
  model().undoStack()->undo();
  EXPECT_EQ(model().pendingCount(), 0);
}

// One value that must not be accepted for a parameter of S355. The name becomes part of the test's
// name, so it has to be unique and consist of letters, digits and underscores.
struct RefusedCase {
  const char* name;
  const char* parameter;
  const char16_t* value;
  const char* reason;  // part of the tooltip
};
// Lets GoogleTest print the short name in its messages instead of the raw bytes of the struct. It
// is found through the namespace of its argument, so it must stay in the same one as RefusedCase.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedValueTest : public LibraryWindowTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValueTest, IsShownAtTheCellAndNothingIsWritten) {
  putLibrary();
  const QByteArray s235 = readBytes(path("steel/S235.mtl"));
  const QByteArray s355 = readBytes(path("steel/S355.mtl"));
  open(dir_.path());
  // A good edit in another file waits with the refused one.
  type("steel/S235.mtl", "PTC_POISSON_RATIO", QStringLiteral("0.29"));
  // The refused edit is made last and in another file than the good one, so the apply below has to
  // hold back a file that has nothing wrong with it.
  type("steel/S355.mtl", GetParam().parameter, QString::fromUtf16(GetParam().value));
  EXPECT_EQ(state("steel/S355.mtl", GetParam().parameter), LibraryModel::Refused);
  EXPECT_TRUE(cell("steel/S355.mtl", GetParam().parameter).data(Qt::ToolTipRole).toString().contains(
      QString::fromUtf8(GetParam().reason)))
      << cell("steel/S355.mtl", GetParam().parameter).data(Qt::ToolTipRole).toString().toStdString();

  window_->applyChanges();
  EXPECT_EQ(readBytes(path("steel/S235.mtl")), s235);
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), s355);
  EXPECT_TRUE(window_->statusText().startsWith(QStringLiteral("Nothing was written"))) << window_->statusText().toStdString();
  // Neither edit is dropped by the failed apply: the good one and the refused one both stay, ready
  // to be corrected or undone.
  EXPECT_EQ(model().pendingCount(), 2);
}

// Each case names a parameter that S355 really has, as type() needs an editable cell. Hardness has
// no unit there, so its two cases test the number alone; the density and modulus cases test the
// unit.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValueTest,
    ::testing::Values(RefusedCase{"bare_number_where_a_unit_stands", "PTC_YOUNG_MODULUS", u"205000", "with its unit"},
                      RefusedCase{"wrong_dimension", "PTC_MASS_DENSITY", u"7.85 MPa", "is a pressure or stress, not a density"},
                      RefusedCase{"no_number", "PTC_HARDNESS", u"hart", "not a number"},
                      RefusedCase{"comma_as_decimal_point", "PTC_HARDNESS", u"1,5e2", "decimal comma"},
                      RefusedCase{"unknown_unit", "PTC_YOUNG_MODULUS", u"2e5 bogons", "unknown unit"},
                      RefusedCase{"empty_name", "Name", u"", "name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryWindowTest, ValueTheFileCannotHoldIsRefusedAtItsCellByTheApply) {
  putLibrary();
  const QByteArray s235 = readBytes(path("steel/S235.mtl"));
  const QByteArray s355 = readBytes(path("steel/S355.mtl"));
  open(dir_.path());
  type("steel/S355.mtl", "PTC_HARDNESS", QStringLiteral("160"));
  // A snowman is no Windows-1252 character (and no key QTest can type).
  ASSERT_TRUE(model().setData(cell("steel/S235.mtl", "PTC_MATERIAL_DESCRIPTION"), QStringLiteral("Baustahl \u2603")));
  // At entry the text is merely pending. Whether the file's encoding can hold it turns out at the
  // apply, which then marks this cell as refused and writes neither file.
  EXPECT_EQ(state("steel/S235.mtl", "PTC_MATERIAL_DESCRIPTION"), LibraryModel::Pending);

  window_->applyChanges();
  EXPECT_EQ(readBytes(path("steel/S235.mtl")), s235);
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), s355);
  EXPECT_EQ(state("steel/S235.mtl", "PTC_MATERIAL_DESCRIPTION"), LibraryModel::Refused);
  EXPECT_TRUE(cell("steel/S235.mtl", "PTC_MATERIAL_DESCRIPTION").data(Qt::ToolTipRole).toString().contains(
      QStringLiteral("S235.mtl")));
  // Takes back the last edit, the description. The hardness of S355 is still pending, so the
  // second apply writes that file and leaves S235 as it was.
  model().undoStack()->undo();
  window_->applyChanges();
  EXPECT_EQ(shown("steel/S355.mtl", "PTC_HARDNESS"), QStringLiteral("160"));
  EXPECT_EQ(readBytes(path("steel/S235.mtl")), s235);
}

TEST_F(LibraryWindowTest, FileChangedOnDiskIsNotOverwrittenAndItsRowReloads) {
  putLibrary();
  const QByteArray s235 = readBytes(path("steel/S235.mtl"));
  open(dir_.path());
  type("steel/S235.mtl", "PTC_POISSON_RATIO", QStringLiteral("0.29"));
  type("steel/S355.mtl", "PTC_HARDNESS", QStringLiteral("160"));
  // Someone else saves S355 meanwhile.
  QByteArray changed = readBytes(path("steel/S355.mtl"));
  // The replacement is as long as the original, so the file keeps its size, and the change cannot
  // be told from the size alone.
  changed.replace("1.500000e+02", "1.550000e+02");
  put("steel/S355.mtl", changed);

  window_->applyChanges();
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), changed);
  EXPECT_EQ(readBytes(path("steel/S235.mtl")), s235);  // all or nothing
  const int row = model().rowOf(path("steel/S355.mtl"));
  EXPECT_TRUE(model().noticeOf(row).contains(QStringLiteral("Changed on disk")));
  EXPECT_TRUE(model().index(row, Column::FileColumn).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Changed on disk")));
  // The row was read again, yet the typed 160 is still the cell's edit value: reloading replaces
  // what lies beneath a pending edit, not the edit itself.
  EXPECT_EQ(cell("steel/S355.mtl", "PTC_HARDNESS").data(Qt::EditRole).toString(), QStringLiteral("160"));
  model().undoStack()->undo();
  EXPECT_EQ(shown("steel/S355.mtl", "PTC_HARDNESS"), QStringLiteral("1.550000e+02"));  // reloaded

  // Applied again, the edit goes onto what the file holds now.
  window_->applyChanges();
  // The hardness edit was undone above, so what is still pending is the Poisson ratio of S235.
  // This apply writes that file, and S355 keeps the bytes saved by the other side.
  EXPECT_NE(readBytes(path("steel/S235.mtl")), s235);
  EXPECT_EQ(readBytes(path("steel/S355.mtl")), changed);
}

TEST_F(LibraryWindowTest, SiToggleShowsOneUnitInTheHeaderAndSortsByTheConvertedValue) {
  // The numbers as written rise from a to e, while the densities they stand for do not. This lets
  // the two sort orders below differ.
  put("a.mtl", material("A", {{"PTC_MASS_DENSITY", "Real", "7.850000e-09 tonne/mm^3"}, {"PTC_POISSON_RATIO", "Real", "0.3"}}));
  put("b.mtl", material("B", {{"PTC_MASS_DENSITY", "Real", "2.700000e-06 kg/mm^3"}}));
  put("c.mtl", material("C", {{"PTC_MASS_DENSITY", "Real", "7.340000e-04 lbf sec^2/in^4"}}));
  put("d.mtl", material("D", {{"PTC_MASS_DENSITY", "Real", "1.2 g/cm^3"}}));
  put("e.mtl", material("E", {{"PTC_MASS_DENSITY", "Real", "1000"}}));
  open(dir_.path());
  const int density = model().columnOf(QStringLiteral("PTC_MASS_DENSITY"));
  EXPECT_EQ(model().headerData(density, Qt::Horizontal).toString(), QStringLiteral("PTC_MASS_DENSITY"));
  EXPECT_EQ(shown("a.mtl", "PTC_MASS_DENSITY"), QStringLiteral("7.850000e-09 tonne/mm^3"));

  window_->siAction()->setChecked(true);
  EXPECT_EQ(model().headerData(density, Qt::Horizontal).toString(), QStringLiteral("PTC_MASS_DENSITY [kg/m^3]"));
  EXPECT_EQ(shown("a.mtl", "PTC_MASS_DENSITY"), QStringLiteral("7850"));
  EXPECT_EQ(shown("b.mtl", "PTC_MASS_DENSITY"), QStringLiteral("2700"));
  // One lbf sec^2/in is about 175.127 kg and one cubic inch is 1.63871e-05 m^3, so the unit is
  // worth about 1.06869e+07 kg/m^3; times 7.34e-04 this gives 7844.18.
  EXPECT_EQ(shown("c.mtl", "PTC_MASS_DENSITY"), QStringLiteral("7844.18"));
  EXPECT_EQ(shown("d.mtl", "PTC_MASS_DENSITY"), QStringLiteral("1200"));
  EXPECT_EQ(shown("e.mtl", "PTC_MASS_DENSITY"), QStringLiteral("1000 (1)"));  // no unit to convert
  EXPECT_EQ(shown("a.mtl", "PTC_POISSON_RATIO"), QStringLiteral("0.3"));
  EXPECT_TRUE(cell("a.mtl", "PTC_MASS_DENSITY").data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);

  window_->table()->sortByColumn(density, Qt::AscendingOrder);
  QStringList order;
  // The sorted order exists in the filter model, so the names are read from there row by row.
  for (int row = 0; row < window_->filter().rowCount(); ++row)
    order << window_->filter().index(row, Column::NameColumn).data().toString();
  // By converted value: E 1000, D 1200, B 2700, C 7844.18, A 7850. E has no unit and is sorted by
  // its bare number.
  EXPECT_EQ(order, (QStringList{"E", "D", "B", "C", "A"}));
  // The sort is not requested again: switching the units back must by itself put the rows in the
  // order of the written numbers, from 7.85e-09 for A to 1000 for E.
  window_->siAction()->setChecked(false);
  order.clear();
  for (int row = 0; row < window_->filter().rowCount(); ++row)
    order << window_->filter().index(row, Column::NameColumn).data().toString();
  EXPECT_EQ(order, (QStringList{"A", "B", "C", "D", "E"}));  // numbers as written
}

TEST_F(LibraryWindowTest, FindingsColourTheirCellsAndThePaneGoesToThem) {
  putLibrary();
  // The same digits as in S235 but with e-06 instead of e-09, so a thousand times as dense:
  // 7.85e+06 kg/m^3. The value can be read, hence a warning and not a fault.
  put("steel/C45.mtl", material("C45", {{"PTC_MASS_DENSITY", "Real", "7.850000e-06 tonne/mm^3"},
                                        {"PTC_YOUNG_MODULUS", "Real", "2,1e5 MPa"}}));
  put("steel/broken.mtl", "ND_RelParSet_K01 = {\nName = X\nPARAMETERS =\n{\n  Name = A\n");
  open(dir_.path());
  EXPECT_EQ(state("steel/C45.mtl", "PTC_MASS_DENSITY"), LibraryModel::Warning);
  EXPECT_TRUE(cell("steel/C45.mtl", "PTC_MASS_DENSITY").data(Qt::ToolTipRole).toString().contains(
      QStringLiteral("outside the physical range")));
  // A decimal comma makes the value unreadable: a fault, no longer a warning.
  EXPECT_EQ(state("steel/C45.mtl", "PTC_YOUNG_MODULUS"), LibraryModel::Fault);
  EXPECT_EQ(state("steel/S235.mtl", "PTC_MASS_DENSITY"), LibraryModel::Plain);
  const int broken = model().rowOf(path("steel/broken.mtl"));
  ASSERT_GE(broken, 0);
  // A file that cannot be parsed keeps its row, and the fault is attached to the file column,
  // since there is no parameter cell to carry it.
  EXPECT_EQ(model().index(broken, Column::FileColumn).data(LibraryModel::StateRole).toInt(), LibraryModel::Fault);

  QTreeView* pane = window_->findingsPane();
  QModelIndex slip;
  // The pane's columns are file, parameter and message. The finding is searched by its parameter,
  // as the order of the findings is not part of this test.
  for (int i = 0; i < pane->model()->rowCount(); ++i)
    if (pane->model()->index(i, 1).data().toString() == QStringLiteral("PTC_YOUNG_MODULUS")) slip = pane->model()->index(i, 1);
  ASSERT_TRUE(slip.isValid());
  EXPECT_EQ(pane->model()->index(slip.row(), 0).data(), cell("steel/C45.mtl", "Name").siblingAtColumn(Column::FileColumn).data());
  EXPECT_TRUE(pane->model()->index(slip.row(), 2).data().toString().startsWith(QStringLiteral("error: ")));
  // Hides the finding's column and filters its row away, so the click has to bring both back
  // before the cell can become the current one.
  window_->setParameterShown(QStringLiteral("PTC_YOUNG_MODULUS"), false);
  window_->filterBox()->setText(QStringLiteral("S235"));
  pane->scrollTo(slip);
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->visualRect(slip).center());
  const QModelIndex current = window_->filter().mapToSource(window_->table()->currentIndex());
  // Compared as source indexes, because row numbers in the table depend on the filter at that
  // moment.
  EXPECT_EQ(current, cell("steel/C45.mtl", "PTC_YOUNG_MODULUS"));
  EXPECT_FALSE(window_->table()->isColumnHidden(current.column()));
}

TEST_F(LibraryWindowTest, FilterAndCsvExportOfTheVisibleRows) {
  putLibrary();
  open(dir_.path());
  QTest::keySequence(window_.get(), QKeySequence::Find);
  EXPECT_TRUE(window_->filterBox()->hasFocus());
  // Typed in lower case although the file says "Baustahl": the filter ignores case.
  QTest::keyClicks(window_->filterBox(), QStringLiteral("baustahl"));
  ASSERT_EQ(window_->filter().rowCount(), 1);
  // A hidden column does not make a row match.
  window_->filterBox()->setText(QStringLiteral("S-1"));
  EXPECT_EQ(window_->filter().rowCount(), 0);
  window_->setParameterShown(QStringLiteral("SUPPLIER_CODE"), true);
  EXPECT_EQ(window_->filter().rowCount(), 1);

  // Matches the folder part of the file column, so both files below steel/ remain and AlMg3 drops
  // out.
  window_->filterBox()->setText(QStringLiteral("steel"));
  window_->siAction()->setChecked(true);
  QString error;
  // The target folder is made by the test. The export into a missing folder further down has to
  // fail and say why.
  QDir().mkpath(path("out"));
  ASSERT_TRUE(window_->exportCsv(path("out/sheet.csv"), &error)) << error.toStdString();
  const QByteArray bytes = readBytes(path("out/sheet.csv"));
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));  // a byte-order mark, so that spreadsheets read UTF-8
  // Skips the three bytes of the mark. The values are those of the SI view, for example 2.1e+05
  // MPa as 2.1e+11 Pa with the unit in the header, and the parameters S355 lacks become empty
  // fields.
  EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), QStringLiteral("file,name,PTC_MATERIAL_DESCRIPTION,PTC_MASS_DENSITY [kg/m^3],"
                                "PTC_YOUNG_MODULUS [Pa],PTC_POISSON_RATIO,SUPPLIER_CODE\r\n"
                                "steel/S235.mtl,S235,Baustahl,7850,2.1e+11,0.3,S-1\r\n"
                                "steel/S355.mtl,S355,,7850,2.1e+11,,\r\n"));
  EXPECT_FALSE(window_->exportCsv(path("missing/folder/sheet.csv"), &error));
  EXPECT_FALSE(error.isEmpty());

  // Ctrl+C copies the selected cells as shown, tab-separated.
  QItemSelectionModel* selection = window_->table()->selectionModel();
  // The four cells are added one at a time with Select, which keeps those already selected. The
  // description column lies between name and density but is not selected, so the copied text
  // leaves it out.
  for (const char* file : {"steel/S235.mtl", "steel/S355.mtl"})
    for (const char* parameter : {"Name", "PTC_MASS_DENSITY"})
      selection->select(window_->filter().mapFromSource(cell(file, parameter)), QItemSelectionModel::Select);
  QTest::keySequence(window_->table(), QKeySequence::Copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("S235\t7850\nS355\t7850\n"));
}

TEST_F(LibraryWindowTest, ScrollingReadsNoFile) {
  // Numbers are padded to three digits so that the file names sort in numeric order, M000 to M399;
  // unpadded, M99 would come after M399.
  for (int i = 0; i < 400; ++i)
    put(QStringLiteral("M%1.mtl").arg(i, 3, 10, QLatin1Char('0')),
        material("M" + QByteArray::number(i), {{"PTC_MASS_DENSITY", "Real", "7.85e-09 tonne/mm^3"}}));
  open(dir_.path());
  ASSERT_EQ(model().rowCount(), 400);
  // With the files gone, every row still shows: the table holds what it read.
  for (int i = 0; i < 400; ++i) QFile::remove(path(QStringLiteral("M%1.mtl").arg(i, 3, 10, QLatin1Char('0'))));
  QTableView* table = window_->table();
  QScrollBar* bar = table->verticalScrollBar();
  const QModelIndex last = window_->filter().index(399, Column::NameColumn);
  const auto lastInView = [&] { return table->viewport()->rect().intersects(table->visualRect(last)); };
  // The bar's maximum can still grow while the view lays its rows out, so
  // paging goes on until the last row is in view, not only to the bar's end.
  for (int page = 0; page < 1000 && (bar->value() < bar->maximum() || !lastInView()); ++page) {
    bar->setValue(bar->value() + bar->pageStep());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Paints at once instead of at the next event, so the visible cells are drawn while the files
  // are already gone.
  table->repaint();
  EXPECT_EQ(last.data().toString(), QStringLiteral("M399"));
  EXPECT_TRUE(lastInView());
}

TEST_F(LibraryWindowTest, RowOpensInTheEditorAndReloadsWhenItCloses) {
  putLibrary();
  open(dir_.path());
  const int row = model().rowOf(path("steel/S355.mtl"));
  window_->openInEditor(row);
  Form1* editor = nullptr;
  // The window hands out no pointer to the editor, so it is picked from the application's
  // top-level windows; the visibility test passes over a form that is not on screen.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<Form1*>(widget); form && form->isVisible()) editor = form;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->state().lblPfad, std::filesystem::path(path("steel/S355.mtl").toStdString()));
  // What the editor (or anyone) saved shows once the editor closes.
  QByteArray saved = readBytes(path("steel/S355.mtl"));
  saved.replace("Name = S355", "Name = S355J2");
  // Saved past the editor, which itself changes nothing. The new name can therefore show up only
  // if the row is read from disk again.
  put("steel/S355.mtl", saved);
  editor->close();
  // No event loop runs here, so a deletion that close() may have queued is delivered by hand
  // before the row is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shown("steel/S355.mtl", "Name"), QStringLiteral("S355J2"));
}

TEST_F(LibraryWindowTest, AFolderDroppedOntoTheWindowOpensAsTheLibrary) {
  putLibrary();
  put("other/X.mtl", material("X", {{"PTC_MASS_DENSITY", "Real", "1 g/cm^3"}}));
  open(path("steel"));
  ASSERT_EQ(model().rowCount(), 2);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path("other"))});
  // Drag and drop is played by sending the events directly. They hold a pointer to the mime data,
  // which therefore has to live as long as they do.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  // The drop starts a load in the background, just as opening a folder does, so the row count has
  // to wait for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isLoading(); }, 20000));
  EXPECT_EQ(model().rowCount(), 1);
  EXPECT_EQ(model().folder(), QDir(path("other")).absolutePath());
  // A file is no library.
  data.setUrls({QUrl::fromLocalFile(path("other/X.mtl"))});
  QDragEnterEvent file(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared beforehand, so that the event could end up accepted only through a handler that
  // accepts it.
  file.ignore();
  QApplication::sendEvent(window_.get(), &file);
  EXPECT_FALSE(file.isAccepted());
}

TEST_F(LibraryWindowTest, GermanTranslationIsBuiltIn) {
  QTranslator german, plurals;
  ASSERT_TRUE(plurals.load(QStringLiteral(":/i18n/quendrova_en")));
  // Tries the locale's names from the specific to the general, with the underscore between base
  // name and language, in the resources compiled into the program.
  ASSERT_TRUE(german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("quendrova"), QStringLiteral("_"),
                          QStringLiteral(":/i18n")));
  // Asked of the translator directly, the text still contains %n: the number merely selects the
  // singular form. Putting it into the text is the work of tr(), as the German line below shows
  // with 2.
  EXPECT_EQ(plurals.translate("quendrova::LibraryModel", "%n file(s) written.", nullptr, 1), QStringLiteral("%n file written."));
  // Installed before the window is created, so that texts set during construction are already
  // German.
  QCoreApplication::installTranslator(&german);
  LibraryWindow window(*units_);
  // windowTitle() returns the text as it was set, including the [*] that Qt replaces with the
  // modified mark on screen.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Materialbibliothek[*]"));
  EXPECT_EQ(window.model().headerData(Column::FileColumn, Qt::Horizontal).toString(), QStringLiteral("Datei"));
  EXPECT_EQ(LibraryModel::tr("%n file(s) written.", nullptr, 2), QStringLiteral("2 Dateien geschrieben."));
  // The other tests compare English texts, so the translator must not stay installed.
  QCoreApplication::removeTranslator(&german);
}

TEST_F(LibraryWindowTest, ExampleLibraryScreenshot) {
  const QString examples = QStringLiteral(QUENDROVA_EXAMPLES "/library");
  // The English plural forms, as the program installs them.
  QTranslator plurals;
  ASSERT_TRUE(plurals.load(QStringLiteral(":/i18n/quendrova_en")));
  QCoreApplication::installTranslator(&plurals);
  // Does by hand what open() does, because the size has to be set before the window is shown.
  window_ = std::make_unique<LibraryWindow>(*units_);
  window_->resize(1240, 600);
  window_->openLibrary(examples);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->model().isLoading(); }, 20000));
  EXPECT_EQ(model().rowCount(), 11);
  window_->siAction()->setChecked(true);
  // Leaves one edit pending so that the picture includes such a cell. It is not applied, so the
  // example files stay as they are.
  window_->model().setPendingValues({model().index(model().rowOf(examples + QStringLiteral("/steel/S235JR.mtl")),
                                                   model().columnOf(QStringLiteral("PTC_YOUNG_MODULUS")))},
                                    QStringLiteral("2.050000e+05 MPa"));
  window_->table()->resizeColumnsToContents();
  QCoreApplication::processEvents();
  const QImage shot = window_->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // The README's picture: QUENDROVA_SCREENSHOT=docs/library.png ./window_tests --gtest_filter=*Screenshot
  if (const QByteArray target = qgetenv("QUENDROVA_SCREENSHOT"); !target.isEmpty()) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(target)));
  }
  // The window goes while the translator is still installed; the fixture would otherwise keep it
  // beyond the end of this test body.
  window_.reset();
  QCoreApplication::removeTranslator(&plurals);
}

}  // namespace
}  // namespace quendrova::test
