#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>

#include "cli/cmd_library_shared.h"
#include "library/sheet.h"
#include "library/checks.h"
#include "library/units.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;

const char* const kDefaultColumns[] = {"PTC_MATERIAL_DESCRIPTION", "PTC_MASS_DENSITY", "PTC_YOUNG_MODULUS",
                                       "PTC_POISSON_RATIO"};

struct Options {
  std::vector<std::string> paths;
  bool recursive = false;
  std::string columns;
  bool csv = false;
  bool json = false;
  bool si = false;
};

std::size_t displayWidth(const std::string& utf8) {
  std::size_t width = 0;
  for (unsigned char c : utf8) width += (c & 0xC0) != 0x80;
  return width;
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A table cell on one line that cannot move the terminal's cursor: a line
// break as \n, a tab as \t, a CR as \r, any other control character as \xNN.
std::string escapedControls(std::string text) {
  if (std::none_of(text.begin(), text.end(), isControl)) return text;
  std::string out;
  for (char c : text) {
    if (!isControl(c)) out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  return out;
}

std::vector<Text> parseColumns(const std::string& option) {
  std::vector<Text> columns;
  if (option.empty()) {
    for (const char* name : kDefaultColumns) columns.push_back(fromUtf8(name));
    return columns;
  }
  std::size_t start = 0;
  while (start <= option.size()) {
    std::size_t comma = option.find(',', start);
    if (comma == std::string::npos) comma = option.size();
    std::string name = option.substr(start, comma - start);
    start = comma + 1;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!isIdentifier(fromUtf8(name)))
      throw CommandFailure("--columns: \"" + name + "\" is not a parameter name", 2);
    columns.push_back(fromUtf8(name));
  }
  return columns;
}

// A value in SI, for --si: by its unit, a bare number by the file's unit
// system. Nothing for text, and for what cannot be converted.
std::optional<SiValue> siOf(const Text& parameter, const Text& value, const UnitSystem& system, const Units& units) {
  const Text type = knownType(parameter);
  if (!type.empty() && type != u"Real") return std::nullopt;
  const auto quantity = parseQuantity(value);
  if (!quantity) return std::nullopt;
  return siValueOf(parameter, *quantity, system, units);
}

std::string siText(const SiValue& si) { return formatNumber(si.number) + (si.unit.empty() ? "" : " " + si.unit); }

// Columns padded to their widest cell with two blanks between them; at(r, c)
// gives cell c of row r. Made in one buffer: a library has many rows.
template <class CellAt>
std::string table(std::size_t rowCount, std::size_t columnCount, const CellAt& at) {
  std::vector<std::size_t> widths(columnCount, 0);
  std::size_t total = 0;
  for (std::size_t r = 0; r < rowCount; ++r)
    for (std::size_t c = 0; c < columnCount; ++c) {
      const std::string& cell = at(r, c);
      widths[c] = std::max(widths[c], displayWidth(cell));
      total += cell.size();
    }
  std::size_t lineWidth = 1;
  for (std::size_t w : widths) lineWidth += w + 2;
  std::string out;
  out.reserve(total + rowCount * lineWidth);
  for (std::size_t r = 0; r < rowCount; ++r) {
    for (std::size_t c = 0; c < columnCount; ++c) {
      const std::string& cell = at(r, c);
      out += cell;
      if (c + 1 < columnCount) out.append(widths[c] - displayWidth(cell) + 2, ' ');
    }
    out += '\n';
  }
  return out;
}

int runList(const Options& options) {
  if (options.csv && options.json) throw CommandFailure("list: choose one of --csv and --json", 2);
  const std::vector<Text> columns = parseColumns(options.columns);
  const Units* units = options.si ? &Units::shared() : nullptr;
  bool complete = true;
  const auto paths = materialPaths(options.paths, options.recursive, complete);
  // With --si the summary also reads the unit system, after the columns.
  std::vector<Text> asked = columns;
  if (units) asked.insert(asked.end(), std::begin(kUnitSystemParameters), std::end(kUnitSystemParameters));

  // Rows are made in the workers, so that nothing but the cells stays in memory.
  struct Row {
    LoadedFile::Status status = LoadedFile::Status::Failed;
    std::string message;
    std::string name;
    std::vector<std::optional<std::string>> cells;
    std::vector<std::optional<SiValue>> si;  // with --si, per column
    std::optional<std::string> file;         // the path as the table shows it, when that differs
  };
  std::vector<Row> rows(paths.size());
  // A table escapes control characters, so that no name or value can forge a row.
  const bool asTable = !options.csv && !options.json;
  const auto tableCell = [&](std::string text) { return asTable ? escapedControls(std::move(text)) : text; };
  summarizeMaterialFiles(paths, asked, [&](std::size_t i, SummarizedFile& loaded) {
    Row& row = rows[i];
    row.status = loaded.status;
    row.message = std::move(loaded.message);
    if (loaded.status != LoadedFile::Status::Loaded) return;
    row.name = tableCell(toUtf8(loaded.summary.name));
    const std::string& path = paths[i].path.native();
    if (asTable && std::any_of(path.begin(), path.end(), isControl)) row.file = escapedControls(path);
    row.cells.reserve(columns.size());
    UnitSystem system;
    if (units)
      system = unitSystemFrom({loaded.summary.values.begin() + columns.size(), loaded.summary.values.end()}, *units);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto& value = loaded.summary.values[c];
      if (units) row.si.push_back(value ? siOf(columns[c], *value, system, *units) : std::nullopt);
      if (!value) row.cells.push_back(std::nullopt);
      else if (units && row.si.back()) row.cells.push_back(siText(*row.si.back()));
      else row.cells.push_back(tableCell(toUtf8(*value)));
    }
  });

  std::string problems;
  std::size_t failed = 0;
  for (const Row& row : rows) {
    if (row.status == LoadedFile::Status::Skipped) problems += "quendrova-cli: note: skipped " + row.message + "\n";
    if (row.status == LoadedFile::Status::Failed) problems += "quendrova-cli: " + row.message + "\n", ++failed;
  }

  std::string out;
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].status != LoadedFile::Status::Loaded) continue;
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (units && rows[i].si[c])
          values[toUtf8(columns[c])] = {{"value", jsonNumber(rows[i].si[c]->number)}, {"unit", rows[i].si[c]->unit}};
        else
          values[toUtf8(columns[c])] = rows[i].cells[c] ? nlohmann::ordered_json(*rows[i].cells[c]) : nullptr;
      list.push_back({{"file", paths[i].path.string()}, {"name", rows[i].name}, {"values", std::move(values)}});
    }
    out = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    std::vector<std::string> header{options.csv ? kFileColumn : "File", options.csv ? kNameColumn : "Name"};
    for (const Text& column : columns) header.push_back(toUtf8(column));
    if (options.csv) {
      std::vector<std::vector<std::string>> cells;
      cells.push_back(std::move(header));
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].status != LoadedFile::Status::Loaded) continue;
        std::vector<std::string> line{paths[i].path.string(), rows[i].name};
        for (const auto& c : rows[i].cells) line.push_back(c ? *c : "");
        cells.push_back(std::move(line));
      }
      out = writeCsv(Table{std::move(cells)}, false);
    } else {
      std::vector<std::size_t> shown;  // header first, then the rows of loaded files
      shown.reserve(rows.size() + 1);
      shown.push_back(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].status == LoadedFile::Status::Loaded) shown.push_back(i);
      static const std::string kMissing = "-";
      out = table(shown.size(), header.size(), [&](std::size_t r, std::size_t c) -> const std::string& {
        const std::size_t i = shown[r];
        if (i == rows.size()) return header[c];
        if (c == 0) return rows[i].file ? *rows[i].file : paths[i].path.native();
        if (c == 1) return rows[i].name;
        const auto& cell = rows[i].cells[c - 2];
        return cell ? *cell : kMissing;
      });
    }
  }
  printErr(problems);
  if (!printOut(out)) throw CommandFailure("list: cannot write the output");
  return failed > 0 || !complete ? 1 : 0;
}

}  // namespace

void addListCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("list", "One row per material file: file, material name and chosen parameters");
  auto options = std::make_shared<Options>();
  sub->add_option("PATH", options->paths, "Material files and folders (their *.mtl files)")->required();
  sub->add_flag("-r,--recursive", options->recursive, "Search the sub-folders too");
  sub->add_option("--columns", options->columns,
                  "Parameters to show, comma-separated (default: description, density, Young's modulus, Poisson ratio)");
  sub->add_flag("--csv", options->csv, "Print CSV (UTF-8, RFC 4180) for spreadsheets and scripts");
  sub->add_flag("--json", options->json, "Print a JSON array for scripts");
  sub->add_flag("--si", options->si,
                "Show Real values in SI units, in one number format (bare numbers by the file's PRO_UNIT_* system); "
                "with --json as {\"value\": number, \"unit\": text}");
  sub->footer("Examples:\n"
              "  quendrova-cli list -r lib/                           name, description, density, modulus, Poisson ratio\n"
              "  quendrova-cli list lib/ --columns PTC_MASS_DENSITY --si --json   densities in kg/m^3 for scripts");
  commands.push_back({sub, [options] { return runList(*options); }});
}

}  // namespace quendrova::cli
