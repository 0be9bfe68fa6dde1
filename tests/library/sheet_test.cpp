/*
 * Checks the way of a material sheet out and back: exportTable and writeCsv turn files into CSV
 * text, then readCsv, importRows and applyRow bring that text back into the files. Broken CSV is
 * refused by readCsv and a senseless header or cell by importRows, both with a SheetError, before
 * applyRow is reached. applyRow edits the MaterialFile in place and reports what it did in
 * changes. A sheet that comes back unchanged must leave the bytes of its files as they were.
 */
#include <gtest/gtest.h>

#include "library/sheet.h"
#include "library_test_support.h"
#include "case_name.h"

namespace quendrova::library {
namespace {

TEST(Csv, TrickyCellsSurviveWritingAndReading) {
  const Table table{{{"file", "name", "NOTE"},
                     {"a, b.mtl", "St \"37\"", "Zeile 1\nZeile 2"},
                     {" leading blank", "Grauguß", "a;b"},
                     {"", "", ""}}};
  const std::string csv = writeCsv(table);
  // The byte order mark is written unless the second argument is false. readCsv has to drop it
  // again, or the first header cell would not equal file.
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  // A separator, quote or line break inside a cell puts it in quotes, with its own quotes doubled.
  // The line break within the cell stays \n while the record ends in \r\n.
  EXPECT_NE(csv.find("\"a, b.mtl\",\"St \"\"37\"\"\",\"Zeile 1\nZeile 2\"\r\n"), std::string::npos) << csv;
  EXPECT_EQ(readCsv(csv).rows, table.rows);
}

struct CsvCase {
  const char* label;
  const char* csv;
  std::vector<std::vector<std::string>> rows;
};
void PrintTo(const CsvCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

class CsvReading : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReading, FollowsRfc4180) { EXPECT_EQ(readCsv(GetParam().csv).rows, GetParam().rows); }

// With the header file;name the semicolon is the separator, so 7,85 stays a single cell. Blanks
// around a cell's text are part of it.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvReading,
    ::testing::Values(CsvCase{"lf_records", "file,name\na.mtl,A\n", {{"file", "name"}, {"a.mtl", "A"}}},
                      CsvCase{"no_final_line_end", "file,name\r\na.mtl,A", {{"file", "name"}, {"a.mtl", "A"}}},
                      CsvCase{"blanks_are_kept", "file, name \r\n a.mtl ,A\r\n", {{"file", " name "}, {" a.mtl ", "A"}}},
                      CsvCase{"semicolons_of_a_german_spreadsheet", "file;name\r\n\"a;1.mtl\";7,85\r\n",
                              {{"file", "name"}, {"a;1.mtl", "7,85"}}},
                      CsvCase{"quoted_line_break_and_quote", "file\r\n\"x\r\n\"\"y\"\"\"\r\n", {{"file"}, {"x\r\n\"y\""}}}),
    [](const auto& info) { return std::string(info.param.label); });

struct FormulaCase {
  const char* label;
  const char* cell;
  const char* written;  // the record as writeCsv gives it
};
void PrintTo(const FormulaCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

class FormulaCells : public ::testing::TestWithParam<FormulaCase> {};

// Spreadsheet programs run a cell that starts with =, +, -, @, tab or CR.
TEST_P(FormulaCells, LeaveAsTextAndReadBackAsThemselves) {
  const Table table{{{GetParam().cell}}};
  // Written without the byte order mark, so that the whole text can be compared.
  const std::string csv = writeCsv(table, false);
  EXPECT_EQ(csv, std::string(GetParam().written) + "\r\n");
  EXPECT_EQ(readCsv(csv).rows, table.rows);
}

// An apostrophe in front turns a formula into text, and reading takes it off again. A cell that
// already has one before a formula gets another, so '=1 is written ''=1 and loses just one on
// return. A bare number such as -1.5e+00 needs none, hence '-1 is left alone, but -40 C is more
// than a number and gets one.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaCells,
    ::testing::Values(FormulaCase{"dde_command", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
                      FormulaCase{"hyperlink", "=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
                      FormulaCase{"plus", "+1+2", "'+1+2"},
                      FormulaCase{"minus_word", "-dash.mtl", "'-dash.mtl"},
                      FormulaCase{"at", "@SUM(A1)", "'@SUM(A1)"},
                      FormulaCase{"tab", "\t=1", "'\t=1"},
                      FormulaCase{"carriage_return", "\r=1", "\"'\r=1\""},
                      FormulaCase{"negative_number", "-1.5e+00", "-1.5e+00"},
                      FormulaCase{"plus_number", "+7.85", "+7.85"},
                      FormulaCase{"number_and_unit", "-40 C", "'-40 C"},
                      FormulaCase{"apostrophe_text", "'quoted'", "'quoted'"},
                      FormulaCase{"apostrophe_before_formula", "'=1", "''=1"},
                      FormulaCase{"apostrophes_before_formula", "''-x", "'''-x"},
                      FormulaCase{"apostrophe_before_number", "'-1", "'-1"},
                      FormulaCase{"equals_inside", "a=b", "a=b"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Csv, MalformedSheetsAreRefusedWithTheirRow) {
  EXPECT_THROW(readCsv("file\r\n\"never closed\r\n"), SheetError);
  EXPECT_THROW(readCsv("file\r\nab\"c\"d\r\n"), SheetError);
  try {
    // Rows count from 1 with the header as row 1, so a,b,c is row 3.
    readCsv("file,name\r\na,b\r\na,b,c\r\n");
    FAIL();
  } catch (const SheetError& e) {
    EXPECT_STREQ(e.what(), "row 3: 3 cells, but the header has 2");
  }
}

struct HeaderCase {
  std::vector<std::vector<std::string>> rows;
  const char* message;
};
void PrintTo(const HeaderCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.message, out); }

class BadSheets : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BadSheets, AreRefused) {
  try {
    importRows(Table{GetParam().rows});
    FAIL() << "accepted";
  } catch (const SheetError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSheets,
    ::testing::Values(
        HeaderCase{{}, "row 1: the sheet is empty; it needs a header row with a \"file\" column"},
        HeaderCase{{{"name", "PTC_X"}}, "row 1: the sheet has no \"file\" column"},
        HeaderCase{{{"file", "PTC_X", "PTC_X"}}, "row 1: the column \"PTC_X\" is given twice"},
        HeaderCase{{{"file", "Dichte (kg/m3)"}},
                   "row 1: the column \"Dichte (kg/m3)\" is neither file, name, a parameter name nor one followed by "
                   "Access"},
        HeaderCase{{{"file", "PTC_X"}, {"", "1"}}, "row 2: the file cell is empty"},
        HeaderCase{{{"file", "PTC_X Access"}, {"a.mtl", "gesperrt"}},
                   "row 2, column \"PTC_X Access\": \"gesperrt\" is neither Locked nor Full"}));

TEST(Sheet, ExportThenImportOfAnUnchangedSheetChangesNoByte) {
  const char* names[] = {"editor_layout_crlf.mtl", "cad_export_lf_no_comma_after_last_block.mtl",
                         "multi_line_string_crlf.mtl", "utf8_byte_order_mark.mtl",
                         "empty_blocks_no_commas_no_final_line_end.mtl", "tabs_blank_lines_and_unknown_lines.mtl"};
  std::vector<MaterialFile> models;
  std::vector<std::string> originals;
  for (const char* name : names) {
    originals.push_back(fixture(name));
    models.push_back(MaterialFile::parse(originals.back()));
  }
  std::vector<SheetEntry> entries;
  // The entries point into models, so models must be complete by now; a later push_back could move
  // its elements and leave the pointers dangling.
  for (std::size_t i = 0; i < models.size(); ++i) entries.push_back({names[i], &models[i]});
  const auto rows = importRows(readCsv(writeCsv(exportTable(entries))));
  ASSERT_EQ(rows.size(), models.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].file, names[i]);
    std::vector<std::string> changes;
    // An empty guide is enough, since an unchanged sheet adds no parameter whose type would have
    // to be found.
    applyRow(models[i], rows[i], TypeGuide{}, changes);
    EXPECT_EQ(changes, std::vector<std::string>{}) << names[i];
    EXPECT_EQ(models[i].bytes(), originals[i]) << names[i];
  }
}

TEST(Sheet, ARowChangesAddsAndLeavesAlone) {
  MaterialFile file = MaterialFile::parse(fixture("editor_layout_crlf.mtl"));
  const Table table{{{"file", "name", "PTC_MASS_DENSITY", "PTC_MASS_DENSITY Access", "PTC_HARDNESS",
                      "PTC_HARDNESS Access", "SUPPLIER", "NOT_HERE", "NOT_HERE Access", "PTC_XHATCH_FILE"},
                     {"a.mtl", "S235JR", "7.9e-09", "locked", "120", "", "Stahlwerk Nord", "", "", ""}}};
  TypeGuide types;
  // Supplies the type for a parameter that the file does not have yet.
  types.seen[u"SUPPLIER"] = u"String";
  std::vector<std::string> changes;
  applyRow(file, importRows(table).front(), types, changes);
  // The value is taken as typed in the sheet, 7.9e-09 and not 7.900000e-09, while locked is
  // written as Locked. PTC_HARDNESS has a blank access cell and starts as Full; it becomes Real,
  // although guessType calls bare whole numbers Integer.
  EXPECT_EQ(changes, (std::vector<std::string>{"Name: \"St\" → \"S235JR\"",
                                               "PTC_MASS_DENSITY: \"7.850000e-09\" → \"7.9e-09\"",
                                               "PTC_MASS_DENSITY access: Full → Locked",
                                               "PTC_HARDNESS: added, Real \"120\", Full",
                                               "SUPPLIER: added, String \"Stahlwerk Nord\", Full"}));
  // A value added as a String is stored in quotes.
  EXPECT_EQ(file.find(u"SUPPLIER")->field(u"Default")->quoted, true);
  // A blank cell means leave alone: it neither empties a parameter that is there nor adds one that
  // is not.
  EXPECT_EQ(file.find(u"PTC_XHATCH_FILE")->value(), u"at");
  EXPECT_EQ(file.find(u"NOT_HERE"), nullptr);
}

}  // namespace
}  // namespace quendrova::library
