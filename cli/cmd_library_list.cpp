#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include "cli/cmd_library_shared.h"
#include "library/sheet.h"
#include "library/checks.h"
#include "library/parallel.h"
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

std::size_t displayWidth(std::string_view utf8) {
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

// The cells of a row in one string, so that a library's rows cost one
// allocation each to make and to free: the number of cells and their ends as
// uint32_t (the high bit marks a missing cell), then their texts.
class Cells {
 public:
  // Room for count cells of textSize bytes in all, added in order.
  explicit Cells(std::size_t count = 0, std::size_t textSize = 0) : data_((1 + count) * kWord, '\0') {
    data_.reserve(data_.size() + textSize);
    put(0, std::uint32_t(count));
  }
  // The next cell; nothing for a missing one.
  void add(std::optional<std::string_view> text) {
    if (text) data_ += *text;
    put(1 + added_++, std::uint32_t(data_.size()) | (text ? 0 : kMissingBit));
  }
  bool missing(std::size_t c) const { return (get(1 + c) & kMissingBit) != 0; }
  std::string_view operator[](std::size_t c) const {
    const std::size_t begin = c == 0 ? (1 + get(0)) * kWord : get(c) & ~kMissingBit;
    return std::string_view(data_).substr(begin, (get(1 + c) & ~kMissingBit) - begin);
  }

 private:
  static constexpr std::size_t kWord = sizeof(std::uint32_t);
  static constexpr std::uint32_t kMissingBit = 0x80000000u;
  void put(std::size_t at, std::uint32_t value) { std::memcpy(data_.data() + at * kWord, &value, kWord); }
  std::uint32_t get(std::size_t at) const {
    std::uint32_t value;
    std::memcpy(&value, data_.data() + at * kWord, kWord);
    return value;
  }
  std::string data_;
  std::size_t added_ = 0;
};

// A table's rows, made where the files are read: cells as the table shows
// them, and the widest cell of each column.
struct Row {
  LoadedFile::Status status = LoadedFile::Status::Failed;
  std::string message;
  Cells cells;                             // the file (as the table shows it), the name, then the columns
  std::vector<std::optional<SiValue>> si;  // with --si, per column
};
struct ListFolder : MaterialFolder {
  std::vector<Row> rows;  // one per file
  std::string lines;      // the table's lines of the loaded rows, one after another
  std::vector<std::uint32_t> lineEnds;  // per row: where its line ends in lines
  bool allLoaded = false;               // every row loaded: nothing to report
};

// Cell c of a table row: the file, the name, then the columns.
std::string_view cellOf(const ListFolder& folder, std::size_t file, std::size_t c) {
  const Cells& cells = folder.rows[file].cells;
  return cells.missing(c) ? std::string_view("-") : cells[c];
}

// A line of cells padded to the widths of their columns with two blanks
// between them.
template <class CellAt>
void appendLine(std::string& out, const std::vector<std::size_t>& widths, const CellAt& at) {
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string_view cell = at(c);
    out += cell;
    if (c + 1 < widths.size()) out.append(widths[c] - displayWidth(cell) + 2, ' ');
  }
  out += '\n';
}

int runList(const Options& options) {
  if (options.csv && options.json) throw CommandFailure("list: choose one of --csv and --json", 2);
  const std::vector<Text> columns = parseColumns(options.columns);
  const Units* units = options.si ? &Units::shared() : nullptr;
  // With --si the summary also reads the unit system, after the columns.
  std::vector<Text> asked = columns;
  if (units) asked.insert(asked.end(), std::begin(kUnitSystemParameters), std::end(kUnitSystemParameters));
  std::vector<std::string> header{options.csv ? kFileColumn : "File", options.csv ? kNameColumn : "Name"};
  for (const Text& column : columns) header.push_back(toUtf8(column));

  // A table escapes control characters, so that no name or value can forge a row.
  const bool asTable = !options.csv && !options.json;
  const auto tableCell = [&](std::string text) { return asTable ? escapedControls(std::move(text)) : text; };
  std::vector<std::atomic<std::size_t>> widest(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) widest[c] = displayWidth(header[c]);
  const auto readRow = [&](const MaterialPath& path, Row& row) {
    SummarizedFile loaded = summarizeMaterialFile(path, asked);
    row.status = loaded.status;
    row.message = std::move(loaded.message);
    if (loaded.status != LoadedFile::Status::Loaded) return;
    const std::string name = tableCell(std::move(loaded.summary.name));
    std::vector<std::optional<std::string>>& values = loaded.summary.values;
    UnitSystem system;
    if (units) {
      std::vector<std::optional<Text>> texts;
      for (std::size_t v = columns.size(); v < values.size(); ++v)
        texts.push_back(values[v] ? std::optional<Text>(fromUtf8(*values[v])) : std::nullopt);
      system = unitSystemFrom(texts, *units);
    }
    std::size_t size = name.size();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::optional<std::string>& value = values[c];
      if (units) row.si.push_back(value ? siOf(columns[c], fromUtf8(*value), system, *units) : std::nullopt);
      if (value) *value = units && row.si.back() ? siText(*row.si.back()) : tableCell(std::move(*value));
      if (value) size += value->size();
    }
    const std::string& native = path.path.native();
    const bool escaped = asTable && std::any_of(native.begin(), native.end(), isControl);
    // A copy only where the table does not show the native text as it is.
    const std::string copy = !asTable ? path.path.string() : escaped ? escapedControls(native) : std::string();
    const std::string_view shown = asTable && !escaped ? std::string_view(native) : std::string_view(copy);
    row.cells = Cells(header.size(), size + shown.size());
    row.cells.add(shown);
    row.cells.add(name);
    for (std::size_t c = 0; c < columns.size(); ++c) row.cells.add(values[c]);
  };
  FolderWorkOf<ListFolder> work;
  work.ready = [](ListFolder& folder) { folder.rows.resize(folder.files.size()); };
  work.done = [](ListFolder& folder) {
    folder.allLoaded = std::all_of(folder.rows.begin(), folder.rows.end(),
                                   [](const Row& row) { return row.status == LoadedFile::Status::Loaded; });
  };
  work.work = [&](ListFolder& folder, std::size_t begin, std::size_t end) {
    std::vector<std::size_t> widths(header.size(), 0);
    for (std::size_t f = begin; f < end; ++f) {
      readRow(folder.files[f], folder.rows[f]);
      // The row holds the path's text: the path's parts are freed on this thread, while the rest are read.
      folder.files[f].path = std::filesystem::path();
      if (!asTable || folder.rows[f].status != LoadedFile::Status::Loaded) continue;
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], displayWidth(cellOf(folder, f, c)));
    }
    for (std::size_t c = 0; c < widths.size(); ++c)
      for (std::size_t seen = widest[c]; widths[c] > seen && !widest[c].compare_exchange_weak(seen, widths[c]);) {
      }
  };
  std::deque<ListFolder> folders;
  bool complete = true;
  const std::vector<FileAt> order = walkPaths(options.paths, options.recursive, complete, folders, work);

  std::string problems;
  std::size_t failed = 0;
  for (const FileAt& at : order) {
    if (folders[at.folder].allLoaded) continue;
    const Row& row = folders[at.folder].rows[at.file];
    if (row.status == LoadedFile::Status::Skipped) problems += "quendrova-cli: note: skipped " + row.message + "\n";
    if (row.status == LoadedFile::Status::Failed) problems += "quendrova-cli: " + row.message + "\n", ++failed;
  }

  std::string out;
  const auto loaded = [&](const FileAt& at) { return folders[at.folder].rows[at.file].status == LoadedFile::Status::Loaded; };
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FileAt& at : order) {
      if (!loaded(at)) continue;
      const Row& row = folders[at.folder].rows[at.file];
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (units && row.si[c])
          values[toUtf8(columns[c])] = {{"value", jsonNumber(row.si[c]->number)}, {"unit", row.si[c]->unit}};
        else
          values[toUtf8(columns[c])] =
              row.cells.missing(2 + c) ? nullptr : nlohmann::ordered_json(std::string(row.cells[2 + c]));
      list.push_back({{"file", std::string(row.cells[0])}, {"name", std::string(row.cells[1])}, {"values", std::move(values)}});
    }
    out = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else if (options.csv) {
    std::vector<std::vector<std::string>> cells;
    const std::size_t count = header.size();
    cells.push_back(std::move(header));
    for (const FileAt& at : order) {
      if (!loaded(at)) continue;
      const Row& row = folders[at.folder].rows[at.file];
      std::vector<std::string> line;
      for (std::size_t c = 0; c < count; ++c) line.emplace_back(row.cells[c]);
      cells.push_back(std::move(line));
    }
    out = writeCsv(Table{std::move(cells)}, false);
  } else {
    std::vector<std::size_t> widths(widest.begin(), widest.end());
    // A file that several arguments reach is shown once, but may have been read under two spellings.
    if (options.paths.size() > 1) {
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = displayWidth(header[c]);
      for (const FileAt& at : order)
        if (loaded(at))
          for (std::size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(cellOf(folders[at.folder], at.file, c)));
    }
    // Each folder's lines are made on the workers, once the widths are known,
    // and what they were made of is freed there too; here they are only put
    // in order.
    forEachParallel(folders.size(), [&](std::size_t f) {
      ListFolder& folder = folders[f];
      folder.lineEnds.resize(folder.rows.size());
      for (std::size_t r = 0; r < folder.rows.size(); ++r) {
        if (folder.rows[r].status == LoadedFile::Status::Loaded)
          appendLine(folder.lines, widths, [&](std::size_t c) { return cellOf(folder, r, c); });
        folder.lineEnds[r] = std::uint32_t(folder.lines.size());
      }
      std::vector<Row>().swap(folder.rows);
      std::vector<MaterialPath>().swap(folder.files);
    });
    printErr(problems);
    appendLine(out, widths, [&](std::size_t c) { return std::string_view(header[c]); });
    // A folder's files mostly follow one another in path order: their lines go in one piece.
    for (std::size_t first = 0, last = 0; first < order.size(); first = last = last + 1) {
      while (last + 1 < order.size() && order[last + 1].folder == order[first].folder &&
             order[last + 1].file == order[last].file + 1)
        ++last;
      const ListFolder& folder = folders[order[first].folder];
      const std::size_t begin = order[first].file == 0 ? 0 : folder.lineEnds[order[first].file - 1];
      out.append(folder.lines, begin, folder.lineEnds[order[last].file] - begin);
      if (out.size() >= (1u << 20)) {
        if (!printOut(out)) throw CommandFailure("list: cannot write the output");
        out.clear();
      }
    }
  }
  if (!asTable) printErr(problems);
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
