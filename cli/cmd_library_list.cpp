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

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

std::uint64_t wordAt(std::string_view text, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

// Letters: bytes that do not continue one; ASCII eight at a time.
std::size_t displayWidth(std::string_view utf8) {
  std::size_t width = 0, at = 0;
  for (; at + 8 <= utf8.size() && (wordAt(utf8, at) & (kEachByte * 0x80)) == 0; at += 8) width += 8;
  for (; at < utf8.size(); ++at) width += (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80;
  return width;
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Eight bytes at a time: a byte below 0x20 or 0x7F (a zero after XOR) sets
// the high bit of its lane, and a lane only borrows from one that did.
bool hasControl(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    const std::uint64_t word = wordAt(text, at), del = word ^ (kEachByte * 0x7F);
    if ((((word - kEachByte * 0x20) & ~word) | ((del - kEachByte) & ~del)) & (kEachByte * 0x80)) return true;
  }
  for (; at < text.size(); ++at)
    if (isControl(text[at])) return true;
  return false;
}

// A table cell on one line that cannot move the terminal's cursor: a line
// break as \n, a tab as \t, a CR as \r, any other control character as \xNN.
std::string escapedControls(std::string text) {
  if (!hasControl(text)) return text;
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

// A folder's rows, made where its files are read. The cells of each piece
// of files that one worker reads are kept in one string, so that a library's
// rows cost one allocation per piece to make and to free, not one per row.
struct ListFolder : MaterialFolder {
  struct Piece {
    std::string cells;                  // its rows' cells, one after another
    std::vector<std::string> messages;  // per file of the piece, for Skipped and Failed; empty if none
  };
  std::size_t columns = 0;  // cells per row: the file (as the table shows it), the name, then the parameters
  std::vector<LoadedFile::Status> status;  // per file
  // Per file and cell: where the cell ends in its piece's cells; the high
  // bit marks a missing cell. A row that did not load has empty cells. Once
  // a table's lines are made: where the cell ends in lines.
  std::vector<std::uint32_t> ends;
  std::vector<Piece> pieces;
  std::vector<std::optional<SiValue>> si;  // with --si, per file and parameter
  // A table's lines of the loaded rows, one after another, padded to widths.
  std::string lines;
  std::vector<std::uint32_t> lineEnds;  // per row: where its line ends in lines
  std::vector<std::size_t> widths;
  bool allLoaded = false;  // every row loaded: nothing to report

  static constexpr std::uint32_t kMissingBit = 0x80000000u;
  Piece& pieceOf(std::size_t file) { return pieces[file / kFilesPerPiece]; }
  const Piece& pieceOf(std::size_t file) const { return pieces[file / kFilesPerPiece]; }
  bool loaded(std::size_t file) const { return status[file] == LoadedFile::Status::Loaded; }
  bool missing(std::size_t file, std::size_t c) const { return (ends[file * columns + c] & kMissingBit) != 0; }
  // Cell c of a loaded row as it was found; "" for a missing one.
  std::string_view cell(std::size_t file, std::size_t c) const {
    const std::size_t at = file * columns + c;
    const std::size_t begin = at % (kFilesPerPiece * columns) == 0 ? 0 : ends[at - 1] & ~kMissingBit;
    return std::string_view(pieceOf(file).cells).substr(begin, (ends[at] & ~kMissingBit) - begin);
  }
  // The next cell of file, whose piece's cells grow by it; nothing for a missing one.
  void add(std::size_t file, std::size_t c, std::optional<std::string_view> text) {
    std::string& cells = pieceOf(file).cells;
    if (text) cells += *text;
    ends[file * columns + c] = std::uint32_t(cells.size()) | (text ? 0 : kMissingBit);
  }
  const std::string& message(std::size_t file) const { return pieceOf(file).messages[file % kFilesPerPiece]; }
};

// Cell c of a table row: the file, the name, then the columns.
std::string_view cellOf(const ListFolder& folder, std::size_t file, std::size_t c) {
  return folder.missing(file, c) ? std::string_view("-") : folder.cell(file, c);
}

// A line of cells padded to the widths of their columns with two blanks
// between them; calls ended(c, size) once cell c is in out.
template <class CellAt, class Ended>
void appendLine(std::string& out, const std::vector<std::size_t>& widths, const CellAt& at, const Ended& ended) {
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string_view cell = at(c);
    out += cell;
    ended(c, out.size());
    if (c + 1 < widths.size()) out.append(widths[c] - displayWidth(cell) + 2, ' ');
  }
  out += '\n';
}
template <class CellAt>
void appendLine(std::string& out, const std::vector<std::size_t>& widths, const CellAt& at) {
  appendLine(out, widths, at, [](std::size_t, std::size_t) {});
}

// The cells of loaded row r of a folder whose lines are made, in order.
std::vector<std::string_view> lineCells(const ListFolder& folder, std::size_t r) {
  std::vector<std::string_view> cells;
  std::size_t begin = r == 0 ? 0 : folder.lineEnds[r - 1];
  for (std::size_t c = 0; c < folder.columns; ++c) {
    const std::size_t end = folder.ends[r * folder.columns + c];
    cells.emplace_back(folder.lines.data() + begin, end - begin);
    if (c + 1 < folder.columns) begin = end + folder.widths[c] - displayWidth(cells.back()) + 2;
  }
  return cells;
}

// Makes the folder's lines for widths from cells(r), the cells of loaded row r.
template <class Cells>
void makeLines(ListFolder& folder, const std::vector<std::size_t>& widths, const Cells& cells) {
  const std::size_t count = folder.status.size();
  // A line of cells no wider than their columns; more only for a cell with
  // letters of several bytes.
  std::size_t lineSize = 0;
  for (std::size_t width : widths) lineSize += width + 2;
  std::string lines;
  lines.reserve(lineSize * std::size_t(std::count(folder.status.begin(), folder.status.end(), LoadedFile::Status::Loaded)));
  std::vector<std::uint32_t> ends(count * folder.columns), lineEnds(count);
  for (std::size_t r = 0; r < count; ++r) {
    if (folder.loaded(r))
      appendLine(lines, widths, [&](std::size_t c) { return cells(r, c); },
                 [&](std::size_t c, std::size_t end) { ends[r * folder.columns + c] = std::uint32_t(end); });
    lineEnds[r] = std::uint32_t(lines.size());
  }
  folder.lines = std::move(lines);
  folder.ends = std::move(ends);
  folder.lineEnds = std::move(lineEnds);
  folder.widths = widths;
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
  const auto readRow = [&](ListFolder& folder, std::size_t f, std::size_t filesInPiece, const ListedFolder* listed) {
    thread_local std::string native;
    SummarizedFile loaded = summarizeMaterialFile(folder.found(f, native), asked, listed);
    folder.status[f] = loaded.status;
    if (loaded.status != LoadedFile::Status::Loaded) {
      ListFolder::Piece& piece = folder.pieceOf(f);
      piece.messages.resize(filesInPiece);
      piece.messages[f % kFilesPerPiece] = std::move(loaded.message);
      for (std::size_t c = 0; c < header.size(); ++c) folder.add(f, c, std::string_view());
      return;
    }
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
      std::optional<SiValue>* si = units ? &folder.si[f * columns.size() + c] : nullptr;
      if (si && value) *si = siOf(columns[c], fromUtf8(*value), system, *units);
      if (value) *value = si && *si ? siText(**si) : tableCell(std::move(*value));
      if (value) size += value->size();
    }
    const bool escaped = asTable && hasControl(native);
    // A copy only where the table does not show the native text as it is.
    const std::string copy = escaped ? escapedControls(native) : std::string();
    const std::string_view shown = escaped ? std::string_view(copy) : std::string_view(native);
    // Room for the whole piece once its first row tells how large a row is.
    std::string& cells = folder.pieceOf(f).cells;
    if (cells.empty()) cells.reserve((size + shown.size()) * filesInPiece * 5 / 4);
    folder.add(f, 0, shown);
    folder.add(f, 1, name);
    for (std::size_t c = 0; c < columns.size(); ++c) folder.add(f, 2 + c, values[c]);
  };
  FolderWorkOf<ListFolder> work;
  // A worker opens, reads and closes each file itself, from its path's text.
  work.descriptors = Descriptors::PerThread;
  work.paths = false;
  work.ready = [&](ListFolder& folder) {
    const std::size_t count = folder.sorted.size();
    folder.columns = header.size();
    folder.status.resize(count);
    folder.ends.resize(count * header.size());
    folder.pieces.resize((count + kFilesPerPiece - 1) / kFilesPerPiece);
    if (units) folder.si.resize(count * columns.size());
  };
  work.done = [&](ListFolder& folder) {
    folder.allLoaded = std::all_of(folder.status.begin(), folder.status.end(),
                                   [](LoadedFile::Status status) { return status == LoadedFile::Status::Loaded; });
    if (!asTable) return;
    // The lines for the widths known by now: where a later folder widens a
    // column, they are padded again at the end.
    makeLines(folder, std::vector<std::size_t>(widest.begin(), widest.end()),
              [&](std::size_t r, std::size_t c) { return cellOf(folder, r, c); });
    for (ListFolder::Piece& piece : folder.pieces) std::string().swap(piece.cells);
  };
  work.work = [&](ListFolder& folder, std::size_t begin, std::size_t end) {
    std::vector<std::size_t> widths(header.size(), 0);
    std::optional<ListedFolder> listed;
    openPiece(listed, folder, begin, end);
    for (std::size_t f = begin; f < end; ++f) {
      readRow(folder, f, end - begin, listed ? &*listed : nullptr);
      if (!asTable || !folder.loaded(f)) continue;
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], displayWidth(cellOf(folder, f, c)));
    }
    for (std::size_t c = 0; c < widths.size(); ++c)
      for (std::size_t seen = widest[c]; widths[c] > seen && !widest[c].compare_exchange_weak(seen, widths[c]);) {
      }
  };
  std::deque<ListFolder> folders;
  bool complete = true;
  const std::vector<FileRun> order = walkPaths(options.paths, options.recursive, complete, folders, work);
  // use(folder, file) for every loaded file in path order.
  const auto forEachLoaded = [&](const auto& use) {
    for (const FileRun& run : order) {
      const ListFolder& folder = folders[run.folder];
      for (std::size_t f = run.first; f < run.first + run.count; ++f)
        if (folder.loaded(f)) use(folder, f);
    }
  };

  std::string problems;
  std::size_t failed = 0;
  for (const FileRun& run : order) {
    const ListFolder& folder = folders[run.folder];
    if (folder.allLoaded) continue;
    for (std::size_t f = run.first; f < run.first + run.count; ++f) {
      const LoadedFile::Status status = folder.status[f];
      if (status == LoadedFile::Status::Skipped) problems += "quendrova-cli: note: skipped " + folder.message(f) + "\n";
      if (status == LoadedFile::Status::Failed) problems += "quendrova-cli: " + folder.message(f) + "\n", ++failed;
    }
  }

  std::string out;
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    forEachLoaded([&](const ListFolder& folder, std::size_t file) {
      nlohmann::ordered_json values = nlohmann::ordered_json::object();
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::optional<SiValue>* si = units ? &folder.si[file * columns.size() + c] : nullptr;
        if (si && *si)
          values[toUtf8(columns[c])] = {{"value", jsonNumber((*si)->number)}, {"unit", (*si)->unit}};
        else
          values[toUtf8(columns[c])] = folder.missing(file, 2 + c)
                                           ? nullptr
                                           : nlohmann::ordered_json(std::string(folder.cell(file, 2 + c)));
      }
      list.push_back({{"file", std::string(folder.cell(file, 0))},
                      {"name", std::string(folder.cell(file, 1))},
                      {"values", std::move(values)}});
    });
    out = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else if (options.csv) {
    std::vector<std::vector<std::string>> cells;
    const std::size_t count = header.size();
    cells.push_back(std::move(header));
    forEachLoaded([&](const ListFolder& folder, std::size_t file) {
      std::vector<std::string> line;
      for (std::size_t c = 0; c < count; ++c) line.emplace_back(folder.cell(file, c));
      cells.push_back(std::move(line));
    });
    out = writeCsv(Table{std::move(cells)}, false);
  } else {
    std::vector<std::size_t> widths(widest.begin(), widest.end());
    // A file that several arguments reach is shown once, but may have been read under two spellings.
    if (options.paths.size() > 1) {
      for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = displayWidth(header[c]);
      forEachLoaded([&](const ListFolder& folder, std::size_t file) {
        const std::vector<std::string_view> cells = lineCells(folder, file);
        for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], displayWidth(cells[c]));
      });
    }
    std::vector<std::size_t> narrower;  // folders whose lines were made for other widths
    for (std::size_t f = 0; f < folders.size(); ++f)
      if (folders[f].widths != widths) narrower.push_back(f);
    forEachParallel(narrower.size(), [&](std::size_t n) {
      ListFolder& folder = folders[narrower[n]];
      std::vector<std::vector<std::string_view>> cells(folder.status.size());
      for (std::size_t r = 0; r < cells.size(); ++r)
        if (folder.loaded(r)) cells[r] = lineCells(folder, r);
      makeLines(folder, widths, [&](std::size_t r, std::size_t c) { return cells[r][c]; });
    });
    printErr(problems);
    appendLine(out, widths, [&](std::size_t c) { return std::string_view(header[c]); });
    // The lines of a run go out in one piece, from where they are.
    std::vector<std::string_view> pieces{out};
    pieces.reserve(1 + order.size());
    for (const FileRun& run : order) {
      const ListFolder& folder = folders[run.folder];
      const std::size_t begin = run.first == 0 ? 0 : folder.lineEnds[run.first - 1];
      pieces.push_back(std::string_view(folder.lines).substr(begin, folder.lineEnds[run.first + run.count - 1] - begin));
    }
    if (!printOut(pieces)) throw CommandFailure("list: cannot write the output");
    keepUntilExit(std::move(folders));
    return failed > 0 || !complete ? 1 : 0;
  }
  printErr(problems);
  if (!printOut(out)) throw CommandFailure("list: cannot write the output");
  keepUntilExit(std::move(folders));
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
