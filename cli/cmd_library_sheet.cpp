#include <map>
#include <memory>
#include <mutex>

#include "cli/cmd_library_shared.h"
#include "library/sheet.h"
#include "library/sheet_paths.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;
namespace fs = std::filesystem;

struct ExportOptions {
  std::vector<std::string> paths;
  std::string csv;
  bool recursive = false;
  bool force = false;
};

fs::path absolutePath(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// The "file" cell: relative to the sheet's folder, so that the sheet can
// move with the library.
std::string fileCell(const fs::path& file, const fs::path& sheetFolder) {
  const fs::path relative = absolutePath(file).lexically_relative(sheetFolder);
  return relative.empty() ? absolutePath(file).string() : relative.string();
}

int runExport(const ExportOptions& options) {
  const bool toStdout = options.csv == "-";
  const fs::path sheetFolder = toStdout ? absolutePath(".") : absolutePath(options.csv).parent_path();
  if (!toStdout && !options.force) {
    if (const std::string refusal = refusalToReplace(options.csv); !refusal.empty())
      throw CommandFailure("export: " + options.csv + " " + refusal + "; --force replaces it");
  }
  const auto paths = materialPaths(options.paths, options.recursive);
  const auto files = loadAll(paths);
  if (const std::size_t failed = reportProblems(files))
    throw CommandFailure("export: no sheet was written, as " + std::to_string(failed) + " file" +
                         (failed == 1 ? "" : "s") + " failed");
  std::vector<SheetEntry> entries;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].model) entries.push_back({fileCell(paths[i].path, sheetFolder), &*files[i].model});
  const Table table = exportTable(entries);
  const std::string csv = writeCsv(table);
  if (toStdout) {
    if (!printOut(csv)) throw CommandFailure("export: cannot write the output");
    return 0;
  }
  writeFileAtomically(options.csv, csv);
  printOut("exported " + std::to_string(entries.size()) + " files with " +
           std::to_string((table.rows.front().size() - 2) / 2) + " parameters to " + options.csv + "\n");
  return 0;
}

struct ImportOptions {
  std::string csv;
  bool dryRun = false;
};

struct RowWork {
  const SheetRow* row = nullptr;
  fs::path path;
  bool create = false;
  LoadedFile loaded;
  std::vector<std::string> changes;
  std::string error;
};

// A row's file for messages: relative to the current folder when it lies below it.
std::string shown(const fs::path& path) {
  const fs::path relative = absolutePath(path).lexically_relative(absolutePath("."));
  if (relative.empty() || *relative.begin() == "..") return absolutePath(path).string();
  return relative.string();
}

int runImport(const ImportOptions& options) {
  std::vector<SheetRow> rows;
  try {
    rows = importRows(readCsv(readFileBytes(options.csv)));
  } catch (const SheetError& e) {
    throw CommandFailure(options.csv + ": " + e.what());
  }
  const fs::path sheetFolder = absolutePath(options.csv).parent_path();

  std::vector<RowWork> work(rows.size());
  std::map<fs::path, std::size_t> rowOfFile;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    work[r].row = &rows[r];
    const fs::path cell = rows[r].file;
    work[r].path = shown(cell.is_absolute() ? cell : sheetFolder / cell);
    const auto [it, fresh] = rowOfFile.emplace(absolutePath(work[r].path), rows[r].row);
    if (!fresh)
      throw CommandFailure(options.csv + ": row " + std::to_string(rows[r].row) + ": the file " + rows[r].file +
                           " is in row " + std::to_string(it->second) + " already");
  }

  forEachParallel(work.size(), [&](std::size_t r) {
    RowWork& w = work[r];
    std::error_code ec;
    if (!fs::exists(w.path, ec) && !ec) {
      w.create = true;
      const Text name = w.row->name && !w.row->name->empty() ? *w.row->name : w.path.stem().u16string();
      try {
        w.loaded.model = MaterialFile::create(name);
        w.loaded.status = LoadedFile::Status::Loaded;
      } catch (const ValueError& e) {
        w.error = w.path.string() + ": " + e.what();
      }
      return;
    }
    w.loaded = loadMaterialFile({w.path, true});
  });

  TypeGuide types;
  for (const RowWork& w : work)
    if (w.loaded.model)
      for (const Parameter& p : w.loaded.model->parameters())
        if (!p.name.empty() && !p.type().empty()) types.seen.emplace(p.name, p.type());

  forEachParallel(work.size(), [&](std::size_t r) {
    RowWork& w = work[r];
    if (!w.loaded.model) return;
    try {
      applyRow(*w.loaded.model, *w.row, types, w.changes);
    } catch (const ValueError& e) {
      w.error = options.csv + ": row " + std::to_string(w.row->row) + ": " + w.path.string() + ": " + e.what();
    }
  });

  std::string problems;
  std::size_t failed = 0;
  for (const RowWork& w : work) {
    if (!w.error.empty()) problems += "quendrova-cli: " + w.error + "\n", ++failed;
    else if (!w.loaded.model) problems += "quendrova-cli: " + w.loaded.message + "\n", ++failed;
  }
  printErr(problems);
  if (failed > 0)
    throw CommandFailure("import: nothing was written, as " + std::to_string(failed) + " row" +
                         (failed == 1 ? "" : "s") + " failed");

  std::vector<std::size_t> changed;
  std::size_t created = 0;
  for (std::size_t r = 0; r < work.size(); ++r)
    if (work[r].create || !work[r].changes.empty()) changed.push_back(r), created += work[r].create;

  const std::string counts = std::to_string(changed.size() - created) + " of " +
                             std::to_string(work.size() - created) + " files";
  if (options.dryRun) {
    std::string out;
    for (std::size_t r : changed) {
      if (work[r].create) out += work[r].path.string() + ": new file\n";
      for (const std::string& change : work[r].changes) out += work[r].path.string() + ": " + change + "\n";
    }
    out += counts + " would change, " + std::to_string(created) + " would be created\n";
    if (!printOut(out)) throw CommandFailure("import: cannot write the output");
    return 0;
  }

  const std::vector<bool> done = writeAll(changed.size(), [&](std::size_t k) {
    RowWork& w = work[changed[k]];
    if (w.create && w.path.has_parent_path()) fs::create_directories(w.path.parent_path());
    writeFileAtomically(w.path, w.loaded.model->bytes());
  });
  std::size_t updated = 0, made = 0;
  for (std::size_t k = 0; k < changed.size(); ++k)
    if (done[k]) ++(work[changed[k]].create ? made : updated);
  printOut(std::to_string(updated) + " of " + std::to_string(work.size() - created) + " files changed, " +
           std::to_string(made) + " created\n");
  return updated + made == changed.size() ? 0 : 1;
}

}  // namespace

void addSheetCommands(CLI::App& app, Commands& commands) {
  auto* out = app.add_subcommand("export", "Write material files to a CSV sheet, one row per file");
  auto exportOptions = std::make_shared<ExportOptions>();
  out->add_option("PATH", exportOptions->paths, "Material files and folders (their *.mtl files)")->required();
  out->add_option("--csv", exportOptions->csv, "The sheet to write (UTF-8 CSV); - for standard output")->required();
  out->add_flag("-r,--recursive", exportOptions->recursive, "Search the sub-folders too");
  out->add_flag("--force", exportOptions->force,
                "Replace the file at --csv even when it is no sheet that export wrote");
  commands.push_back({out, [exportOptions] { return runExport(*exportOptions); }});

  auto* in = app.add_subcommand("import", "Update the material files named in a CSV sheet, in place");
  auto importOptions = std::make_shared<ImportOptions>();
  in->add_option("FILE", importOptions->csv, "The sheet, as export writes it")->required();
  in->add_flag("--dry-run", importOptions->dryRun, "Print what would change (old → new) and write nothing");
  commands.push_back({in, [importOptions] { return runImport(*importOptions); }});
}

}  // namespace quendrova::cli
