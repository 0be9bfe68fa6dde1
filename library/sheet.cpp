/*
 * Turns material parameters into a CSV sheet and an edited sheet back into edits of the files. On
 * the way out, exportTable builds a Table of strings, with one row per file and two columns per
 * parameter (value and access), and writeCsv turns it into bytes. On the way back, readCsv
 * restores the Table, importRows checks the header and makes typed rows of it, and applyRow turns
 * one row into edits for applyEdits. Writer and reader share needsFormulaEscape, so a cell escaped
 * on export comes back unchanged. Faults in a sheet are thrown as SheetError, with the row counted
 * from 1 and the header as row 1.
 */
#include "library/sheet.h"
#include "format/vocabulary.h"
#include "library/material_file.h"

#include <csv.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quendrova::library {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string utf8(TextView text) { return toUtf8(text); }

// Both separators count, since readCsv may split at either. Blanks at the ends are quoted too, so
// that they visibly belong to the field.
bool needsQuotes(const std::string& field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' || field.back() == '\t') return true;
  return field.find_first_of(",;\"\r\n") != std::string::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as spreadsheets read one: [+-] digits [. digits] [e [+-] digits].
bool isPlainNumber(std::string_view text) {
  // Digits before and after the point are counted together, so "5." and ".5" pass and "." does
  // not. "-5 MPa" fails: the scan stops at the blank, at index 2 of 6.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t from = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // An "e" with no digit after it, as in "1e", is no exponent.
    if (i == from) return false;
  }
  return i == text.size();
}

// Whether a spreadsheet program would run the cell as a formula, or the cell
// already looks like the escaped form of one (so that it reads back as itself).
bool needsFormulaEscape(std::string_view cell) {
  // Leading apostrophes are skipped so that text which already looks escaped gets one more: "=A1"
  // is written "'=A1", and "'=A1" is written "''=A1". The reader takes off exactly one. "-5" is a
  // plain number and stays as it is.
  std::size_t apostrophes = 0;
  while (apostrophes < cell.size() && cell[apostrophes] == '\'') ++apostrophes;
  const std::string_view rest = cell.substr(apostrophes);
  return !rest.empty() && std::string_view("=+-@\t\r").find(rest.front()) != std::string_view::npos &&
         !isPlainNumber(rest);
}

// Collects what libcsv reports through its C callbacks; self is the Reader handed to csv_parse and
// csv_fini. Cells gather in row until endRow moves them into the table.
struct Reader {
  Table table;
  std::vector<std::string> row;
  static void field(void* data, std::size_t size, void* self) {
    std::string_view cell(static_cast<const char*>(data), size);
    // The apostrophe goes only where writeCsv would have put one, so "'=A1" becomes "=A1" while
    // "'abc" and "'-5" keep theirs.
    if (!cell.empty() && cell.front() == '\'' && needsFormulaEscape(cell.substr(1))) cell.remove_prefix(1);
    static_cast<Reader*>(self)->row.emplace_back(cell);
  }
  static void endRow(int, void* self) {
    auto* reader = static_cast<Reader*>(self);
    reader->table.rows.push_back(std::move(reader->row));
    // A moved-from vector has no guaranteed content, so it is emptied before the next row's cells
    // arrive.
    reader->row.clear();
  }
};

// Tells libcsv that no character is a space; by default it trims blanks around unquoted fields.
int noSpace(unsigned char) { return 0; }


// Whether text reads as word (lower case ASCII) in any case.
bool sameIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

std::string writeCsv(const Table& table, bool byteOrderMark) {
  std::string out(byteOrderMark ? kBom : std::string_view());
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ',';
      const std::string& cell = row[c];
      // Escaping comes before quoting, so the apostrophe lands inside the quotes, where
      // Reader::field finds it once libcsv has removed them. The cell =A,"b" is written as
      // "'=A,""b""".
      const std::string field = needsFormulaEscape(cell) ? "'" + cell : cell;
      if (!needsQuotes(field)) {
        out += field;
        continue;
      }
      out += '"';
      for (char ch : field) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

Table readCsv(std::string_view bytes) {
  // Left in place, the mark would become part of the first column's title, which would then not
  // match the file column.
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  csv_parser parser;
  // Strict mode rejects a stray quote inside a field; the second flag makes csv_fini fail when a
  // quoted field is still open at the end.
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw SheetError("cannot start the CSV reader");
  csv_set_space_func(&parser, noSpace);
  // A sheet saved by a spreadsheet program set to a German locale uses ";".
  const std::string_view header = bytes.substr(0, bytes.find_first_of("\r\n"));
  // A comma anywhere in the header keeps the comma as separator; a header with neither character
  // is a single column.
  if (header.find(',') == std::string_view::npos && header.find(';') != std::string_view::npos)
    csv_set_delim(&parser, ';');
  Reader reader;
  const std::size_t done = csv_parse(&parser, bytes.data(), bytes.size(), Reader::field, Reader::endRow, &reader);
  int status = csv_error(&parser);
  if (done == bytes.size() && status == CSV_SUCCESS) {
    // Hands over the last row when the bytes do not end with a line end, so it must run before the
    // table is used.
    if (csv_fini(&parser, Reader::field, Reader::endRow, &reader) != 0) status = csv_error(&parser);
  }
  // Freed before the checks below, which may throw; the status has already been copied out.
  csv_free(&parser);
  if (done != bytes.size() || status != CSV_SUCCESS) {
    const std::size_t rows = reader.table.rows.size() + 1;
    throw SheetError("row " + std::to_string(rows) + ": " + csv_strerror(status == CSV_SUCCESS ? CSV_EPARSE : status) +
                     " (a quote inside a field that is not doubled, or a field never closed)");
  }
  if (!reader.table.rows.empty()) {
    // Shorter rows are accepted, and importRows reads their absent cells as empty.
    const std::size_t width = reader.table.rows.front().size();
    for (std::size_t r = 1; r < reader.table.rows.size(); ++r)
      if (reader.table.rows[r].size() > width)
        throw SheetError("row " + std::to_string(r + 1) + ": " + std::to_string(reader.table.rows[r].size()) +
                         " cells, but the header has " + std::to_string(width));
  }
  return reader.table;
}

Table exportTable(const std::vector<SheetEntry>& entries) {
  // Columns follow the order in which names first appear across the entries; the set only filters
  // repeats.
  std::vector<Text> names;
  std::set<Text> known;
  for (const SheetEntry& entry : entries)
    for (const Parameter& p : entry.model->parameters())
      if (!p.name.empty() && known.insert(p.name).second) names.push_back(p.name);

  Table table;
  std::vector<std::string> header{kFileColumn, kNameColumn};
  for (const Text& name : names) {
    header.push_back(utf8(name));
    header.push_back(utf8(name) + kAccessSuffix);
  }
  table.rows.push_back(std::move(header));
  for (const SheetEntry& entry : entries) {
    std::vector<std::string> row{entry.file, utf8(entry.model->name())};
    for (const Text& name : names) {
      const Parameter* p = entry.model->find(name);
      // A parameter the file lacks gets two empty cells, which applyRow takes as no request. One
      // with an empty value still shows its access word, which tells the two apart.
      row.push_back(p ? utf8(p->value()) : "");
      row.push_back(p ? utf8(p->locked() ? format::kLockedWord : format::kFullWord) : "");
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::vector<SheetRow> importRows(const Table& table) {
  if (table.rows.empty()) throw SheetError("row 1: the sheet is empty; it needs a header row with a \"file\" column");
  const auto& header = table.rows.front();
  std::optional<std::size_t> fileColumn, nameColumn;
  struct Column {
    std::size_t cell;
    std::size_t parameter;  // index into parameters
    bool access;
  };
  std::vector<Text> parameters;
  std::unordered_map<Text, std::size_t> parameterIndex;  // into parameters: a sheet may have 20,000 columns
  std::vector<Column> columns;
  // The views stay valid because the table is not changed during the call.
  std::unordered_set<std::string_view> seen;  // views of the header's cells
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string& title = header[c];
    if (!seen.insert(title).second) throw SheetError("row 1: the column \"" + title + "\" is given twice");
    if (title == kFileColumn) {
      fileColumn = c;
      continue;
    }
    if (title == kNameColumn) {
      nameColumn = c;
      continue;
    }
    std::string name = title;
    const std::string suffix = kAccessSuffix;
    // A title that is nothing but the suffix is not taken as an access column, as no parameter
    // name would be left.
    const bool access = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (access) name.resize(name.size() - suffix.size());
    const Text parameter = fromUtf8(name);
    if (!isIdentifier(parameter))
      throw SheetError("row 1: the column \"" + title + "\" is neither file, name, a parameter name nor one followed by" +
                       std::string(kAccessSuffix));
    // A value column and its access column meet in one parameter index, in whichever order they
    // come, so both fill the same SheetCell.
    const auto [at, fresh] = parameterIndex.emplace(parameter, parameters.size());
    if (fresh) parameters.push_back(parameter);
    columns.push_back({c, at->second, access});
  }
  if (!fileColumn) throw SheetError("row 1: the sheet has no \"file\" column");

  std::vector<SheetRow> rows;
  // Lowered once here, because sameIgnoringCase folds only its first argument.
  const std::string locked = lower(utf8(format::kLockedWord));
  const std::string full = lower(utf8(format::kFullWord));
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    const auto& cells = table.rows[r];
    static const std::string kNoCell;
    const auto cell = [&](std::size_t c) -> const std::string& { return c < cells.size() ? cells[c] : kNoCell; };
    // Spreadsheet programs save trailing empty rows as separators only.
    if (std::all_of(cells.begin(), cells.end(), [](const std::string& s) { return s.empty(); })) continue;
    SheetRow row;
    row.row = r + 1;
    row.file = cell(*fileColumn);
    if (row.file.empty()) throw SheetError("row " + std::to_string(r + 1) + ": the file cell is empty");
    // Without a name column the name stays unset, as does a cell's value when the sheet has only
    // the parameter's access column.
    if (nameColumn) row.name = fromUtf8(cell(*nameColumn));
    row.cells.resize(parameters.size());
    for (std::size_t p = 0; p < parameters.size(); ++p) row.cells[p].parameter = parameters[p];
    for (const Column& column : columns) {
      const std::string& text = cell(column.cell);
      SheetCell& target = row.cells[column.parameter];
      if (!column.access) {
        target.value = text.find('\r') == std::string::npos ? fromUtf8(text) : withNewlines(fromUtf8(text));
        continue;
      }
      // An empty access cell leaves locked unset, so applyRow makes no access edit from it.
      if (text.empty()) continue;
      if (sameIgnoringCase(text, locked)) target.locked = true;
      else if (sameIgnoringCase(text, full)) target.locked = false;
      else
        throw SheetError("row " + std::to_string(r + 1) + ", column \"" + header[column.cell] + "\": \"" + text +
                         "\" is neither Locked nor Full");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Text> applyRow(MaterialFile& file, const SheetRow& row, const TypeGuide& types,
                           std::vector<std::string>& changes, const QuantityRules& rules) {
  using Kind = MaterialFile::Edit::Kind;
  // All edits are gathered before applyEdits runs, so an exception while building them leaves no
  // edit applied.
  std::vector<MaterialFile::Edit> edits;
  if (row.name && !row.name->empty()) edits.push_back({Kind::Name, Text(), *row.name});
  for (const SheetCell& cell : row.cells) {
    // Locked counts as soon as it is set, even to false. An empty value next to "Full" is
    // therefore passed on as an empty value, while two empty cells leave the parameter alone.
    const bool asksForIt = (cell.value && !cell.value->empty()) || cell.locked;
    const Parameter* current = file.find(cell.parameter);
    if (!current) {
      if (!asksForIt) continue;
      const Text value = cell.value.value_or(Text());
      // A new block takes its access from the same edit; without an access word it is added
      // unlocked.
      edits.push_back(
          {Kind::Add, cell.parameter, value, types.typeFor(cell.parameter, value), cell.locked.value_or(false)});
      continue;
    }
    if (cell.value && asksForIt)
      edits.push_back({Kind::Value, cell.parameter,
                       valueToWrite(cell.parameter, current->type(), current->value(), *cell.value, rules)});
    if (cell.locked) edits.push_back({Kind::Access, cell.parameter, Text(), Text(), *cell.locked});
  }
  // The flags line up with edits by index. Only values and additions that took effect are
  // returned, not changes of name or access.
  const std::vector<bool> changed = applyEdits(file, edits, changes);
  std::vector<Text> newValues;
  for (std::size_t i = 0; i < edits.size(); ++i)
    if (changed[i] && (edits[i].kind == Kind::Value || edits[i].kind == Kind::Add)) newValues.push_back(edits[i].parameter);
  return newValues;
}

}  // namespace quendrova::library
