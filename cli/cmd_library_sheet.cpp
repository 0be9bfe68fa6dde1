/*
 * Implements export and import, which carry material parameters to a CSV sheet and back. Export
 * loads the files, turns each loaded model into a row whose file cell is relative to the sheet's
 * folder, and writes the table as CSV. Import reads the rows, resolves their file cells against
 * that same folder, plans all edits with planBatch and only then commits them. In import the rows,
 * resolved files, batch targets and plan results are matched by index alone, so none of these
 * lists may be filtered or reordered on its own.
 */
#include <map>
#include <memory>

#include "cli/cmd_library_shared.h"
#include "library/batch.h"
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

// Gives paths a common form, so that lexically_relative can compare them. With /w as the current
// folder, "lib/../a.mtl" becomes "/w/a.mtl". The normalising works on the text only and does not
// follow symbolic links; if the current folder cannot be determined, the path is normalised as
// given.
fs::path absolutePath(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// The "file" cell: relative to the sheet's folder, so that the sheet can
// move with the library.
std::string fileCell(const fs::path& file, const fs::path& sheetFolder) {
  // For /w/lib/a.mtl, the sheet folder /w gives "lib/a.mtl" and /w/out gives "../lib/a.mtl". The
  // result is empty when no relative path exists, as between two Windows drives, and the absolute
  // path is used then.
  const fs::path relative = absolutePath(file).lexically_relative(sheetFolder);
  return relative.empty() ? absolutePath(file).string() : relative.string();
}

int runExport(const ExportOptions& options) {
  const bool toStdout = options.csv == "-";
  // A sheet on stdout has no folder of its own, so its cells are relative to the current one.
  const fs::path sheetFolder = toStdout ? absolutePath(".") : absolutePath(options.csv).parent_path();
  if (!toStdout && !options.force) {
    // Asked before the walk and the loading, so that a refused target costs no reading. An empty
    // string means the file may be replaced.
    if (const std::string refusal = refusalToReplace(options.csv); !refusal.empty())
      throw CommandFailure("export: " + options.csv + " " + refusal + "; --force replaces it");
  }
  bool complete = true;
  const auto paths = materialPaths(options.paths, options.recursive, complete);
  // A sheet without the files the walk missed would pass for the whole library.
  if (!complete) throw CommandFailure("export: no sheet was written, as a folder could not be listed");
  const auto files = loadMaterialFiles(paths);
  if (const std::size_t failed = reportProblems(files))
    throw CommandFailure("export: no sheet was written, as " + plural(failed, "file") + " failed");
  std::vector<SheetEntry> entries;
  std::size_t outside = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Failed files have already ended the export, and files and paths share their index, so
    // skipping an entry here must not shift i.
    if (!files[i].model) continue;
    // The entry points into files, which therefore has to outlive entries and the exportTable
    // call.
    entries.push_back({fileCell(paths[i].path, sheetFolder), &*files[i].model});
    const fs::path cell(entries.back().file);
    // Adds 1 for a cell that is absolute or starts with "..": "../lib/a.mtl" counts, "lib/a.mtl"
    // does not.
    outside += cell.is_absolute() || (!cell.empty() && *cell.begin() == "..");
  }
  if (outside > 0 && !toStdout)
    printErr("quendrova-cli: note: " + plural(outside, "file") + (outside == 1 ? " lies" : " lie") + " outside the sheet's folder, and import " +
             "takes only files below it; a sheet in a folder above them can be imported\n");
  const Table table = exportTable(entries);
  const std::string csv = writeCsv(table);
  if (toStdout) {
    if (!printOut(csv)) throw CommandFailure("export: cannot write the output");
    return 0;
  }
  writeFileAtomically(options.csv, csv);
  // The header row has two leading columns and then two per parameter, so 26 columns mean (26 - 2)
  // / 2 = 12 parameters.
  if (!printOut("exported " + std::to_string(entries.size()) + " files with " +
                std::to_string((table.rows.front().size() - 2) / 2) + " parameters to " + options.csv + "\n"))
    throw CommandFailure("export: cannot write the output");
  return 0;
}

struct ImportOptions {
  std::string csv;
  bool dryRun = false;
  bool keepUnit = false;
};

// A row's file for messages: relative to the current folder when it lies below it.
std::string shown(const fs::path& path) {
  // From /w, the file /w/lib/a.mtl is shown as "lib/a.mtl", while /v/a.mtl keeps its absolute
  // path. The test for an empty result must come first, as begin() of an empty path cannot be
  // dereferenced.
  const fs::path relative = absolutePath(path).lexically_relative(absolutePath("."));
  if (relative.empty() || *relative.begin() == "..") return absolutePath(path).string();
  return relative.string();
}

int runImport(const ImportOptions& options) {
  std::vector<SheetRow> rows;
  // Only a SheetError is given the sheet's path as a prefix; other exceptions, such as those from
  // reading the file, pass through as they are.
  try {
    rows = importRows(readCsv(readFileBytes(options.csv)));
  } catch (const SheetError& e) {
    throw CommandFailure(options.csv + ": " + e.what());
  }
  const fs::path sheetFolder = absolutePath(options.csv).parent_path();

  // Every file of the sheet lies below its folder: all rows are checked before anything is read.
  std::vector<std::pair<std::size_t, std::string>> cells;
  // The sheet's own row number travels with the cell, so that messages can name the row the user
  // sees instead of the index.
  for (const SheetRow& row : rows) cells.emplace_back(row.row, row.file);
  std::vector<SheetFile> files;
  try {
    files = resolveSheetFiles(sheetFolder, cells);
  } catch (const SheetError& e) {
    std::string problems;
    std::size_t refused = 0;
    // The exception text holds one refused row per line. Each line is printed with its own prefix
    // and counted: "a\nb" gives the pieces 0 to 1 and 2 to 3, so refused ends at 2. A trailing
    // line break adds no extra row.
    for (std::size_t start = 0, end; start < std::string_view(e.what()).size(); start = end + 1, ++refused) {
      end = std::string_view(e.what()).find('\n', start);
      if (end == std::string_view::npos) end = std::string_view(e.what()).size();
      problems += "quendrova-cli: " + options.csv + ": " + std::string(std::string_view(e.what()).substr(start, end - start)) + "\n";
    }
    printErr(problems);
    throw CommandFailure("import: nothing was written, as " + plural(refused, "row") + " named a file it may not write");
  }
  std::vector<BatchTarget> targets(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    BatchTarget& target = targets[r];
    // This display form is also the path the batch works on, so the current folder must not change
    // before the commit.
    target.path = shown(files[r].path);
    target.named = true;
    // A row for a missing file creates it.
    if (!files[r].exists)
      target.createAs = rows[r].name && !rows[r].name->empty() ? *rows[r].name : target.path.stem().u16string();
  }
  std::vector<Text> typeNames;
  // Taken from the first row alone, which relies on the rows having the same parameter columns.
  if (!rows.empty())
    for (const SheetCell& cell : rows.front().cells) typeNames.push_back(cell.parameter);
  const QuantityRules quantities{&Units::shared(), options.keepUnit};
  const BatchPlan plan = planBatch(
      targets,
      [&](std::size_t r, MaterialFile& file, const TypeGuide& types, FileResult& result) {
        // applyRow returns the names of the values it set, so the review is limited to what this
        // row brought in.
        const std::vector<Text> newValues = applyRow(file, rows[r], types, result.changes, quantities);
        reviewValues(result.path, file, newValues, quantities, result.warnings);
      },
      typeNames);

  std::string problems;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A failure is reported by sheet row, as that is where the user has to correct it; notes keep
    // the usual form.
    if (plan.files[r].outcome != FileOutcome::Failed)
      problems += problemLines(plan.files[r]);
    else
      problems += "quendrova-cli: " + options.csv + ": row " + std::to_string(rows[r].row) + ": " +
                  plan.files[r].message + "\n";
  }
  printErr(problems);
  if (const std::size_t failed = plan.count(FileOutcome::Failed))
    throw CommandFailure("import: nothing was written, as " + plural(failed, "row") + " failed");

  const std::size_t created = plan.count(FileOutcome::Created);
  // Created files did not exist before and leave the total: 10 rows with 2 created read "of 8
  // files".
  const std::string existing = " of " + std::to_string(rows.size() - created) + " files";
  if (options.dryRun) {
    if (!printOut(changeLines(plan) + std::to_string(plan.count(FileOutcome::Changed)) + existing +
                  " would change, " + std::to_string(created) + " would be created\n"))
      throw CommandFailure("import: cannot write the output");
    return 0;
  }
  const CommitResult written = commitBatch(plan);
  printErr(failureLines(written));
  if (!printOut(std::to_string(written.changed) + existing + " changed, " + std::to_string(written.created) +
                " created\n"))
    throw CommandFailure("import: cannot write the output");
  // As in set, a failed write is listed and yields status 1 without undoing the summary of what
  // was written.
  return written.ok() ? 0 : 1;
}

}  // namespace

void addSheetCommands(CLI::App& app, Commands& commands) {
  auto* out = app.add_subcommand("export", "Write material files to a CSV sheet, one row per file");
  auto exportOptions = std::make_shared<ExportOptions>();
  out->add_option("PATH", exportOptions->paths, "Material files and folders (their *.mtl files)")->required();
  out->add_option("--csv", exportOptions->csv, "The sheet to write (UTF-8 CSV); - for standard output")->required();
  out->add_flag("-r,--recursive", exportOptions->recursive, "Search the sub-folders too");
  out->add_flag("--force", exportOptions->force,
                "Replace the file at --csv even when it is not a sheet that export wrote");
  out->footer("Examples:\n"
              "  quendrova-cli export -r lib/ --csv lib.csv   one row per file, file cells relative to the sheet\n"
              "  quendrova-cli export lib/steel --csv -       the sheet on standard output");
  // The captured shared_ptr keeps the parsed options alive until the command runs.
  commands.push_back({out, [exportOptions] { return runExport(*exportOptions); }});

  auto* in = app.add_subcommand("import", "Update the material files named in a CSV sheet, in place");
  auto importOptions = std::make_shared<ImportOptions>();
  in->add_option("FILE", importOptions->csv, "The sheet, as export writes it")->required();
  in->add_flag("--dry-run", importOptions->dryRun, "Print what would change (old → new) and write nothing");
  in->add_flag("--keep-unit", importOptions->keepUnit,
               "A bare number in a value cell is meant in the unit its file writes for that parameter");
  in->footer("Values with a unit are converted into each file's unit and number style, as set does.\n\n"
             "Examples:\n"
             "  quendrova-cli import lib.csv --dry-run     what the sheet would change\n"
             "  quendrova-cli import lib.csv --keep-unit   bare numbers taken in each file's unit");
  commands.push_back({in, [importOptions] { return runImport(*importOptions); }});
}

}  // namespace quendrova::cli
