#pragma once
// Material files as a spreadsheet: one row per file, a value column and an
// access column per parameter. The CSV is UTF-8 with a byte-order mark (so
// that spreadsheet programs take it as UTF-8), a header row, commas and
// RFC 4180 quoting; it is read with libcsv.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "library/edits.h"
#include "library/material_file.h"

namespace quendrova::library {

// Cells as UTF-8 text, the first row being the header.
struct Table {
  std::vector<std::vector<std::string>> rows;
};

// A malformed sheet; what() reads "row 4: ...". Rows count from 1, the header being row 1.
class SheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CSV bytes of a table: a BOM when asked, records ended by CR LF, a field
// quoted when it holds a comma, a semicolon, a quote, a line break or blanks
// at either end. A cell that a spreadsheet program would run as a formula
// (starting with =, +, -, @, tab or CR, and no plain number like -1.5e+00)
// is written after an apostrophe, which those programs show as text; so is
// a cell that starts with apostrophes before such a text.
std::string writeCsv(const Table& table, bool byteOrderMark = true);

// The table of CSV bytes (a leading BOM is dropped; blanks around fields are
// kept; the apostrophe that writeCsv puts before a formula is dropped again).
// Throws SheetError for a malformed quote, or for rows longer than the header.
Table readCsv(std::string_view bytes);

inline constexpr char kFileColumn[] = "file";
inline constexpr char kNameColumn[] = "name";
inline constexpr char kAccessSuffix[] = " Access";

// One exported file: the text for its "file" cell and its model.
struct SheetEntry {
  std::string file;
  const MaterialFile* model = nullptr;
};

// The sheet of the files: "file", "name", then for every parameter name in
// order of first appearance "NAME" and "NAME Access". A parameter a file
// lacks leaves both its cells empty; one it has always fills the access cell.
Table exportTable(const std::vector<SheetEntry>& entries);

// One parameter's cells of a row; a cell is nothing when the sheet has no column for it.
struct SheetCell {
  Text parameter;
  std::optional<Text> value;
  std::optional<bool> locked;  // nothing for an empty access cell
};

struct SheetRow {
  std::size_t row = 0;  // from 1, the header being row 1
  std::string file;     // the "file" cell
  std::optional<Text> name;
  std::vector<SheetCell> cells;
};

// The rows of an imported sheet. Throws SheetError: no "file" column, a
// header cell that is not a parameter name, a column twice, an empty "file"
// cell, an access cell other than Locked or Full (any case).
std::vector<SheetRow> importRows(const Table& table);

// What a row asks of its file: a new name, values and access modes, and
// the parameters it gives that the file lacks, added with the type the guide
// gives. Values become quantities of the file by the rules (see
// valueToWrite). Changes appends one line per change. Returns the parameters
// whose values it changed or added (for reviewValues). Throws ValueError when
// a value cannot be written.
std::vector<Text> applyRow(MaterialFile& file, const SheetRow& row, const TypeGuide& types,
                           std::vector<std::string>& changes, const QuantityRules& rules = {});

}  // namespace quendrova::library
