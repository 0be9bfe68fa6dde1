/*
 * Turns material files into the rows of a table and writes edited table cells back to the files.
 * Rows are read on worker threads, a chunk at a time, and handed to the caller, while the measures
 * they yield wait until their folder is complete and can be compared. Names, kinds and units that
 * repeat across rows live once in process-wide sets, and rows hold pointers to them. Each row
 * carries a hash of the bytes it was read from; an edit brings that hash back and is planned only
 * if the file still matches it. Edits are planned together first and committed only when the whole
 * plan is ok.
 */
#include "library/library_table.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "library/batch.h"
#include "library/edits.h"
#include "library/parallel.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64. Rows
// and edits are compared by this value, so both sides must hash the same bytes, those of
// MaterialFile::bytes().
std::uint64_t contentHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  // The unsigned char matters: a signed byte above 127 would extend its sign into the upper bits
  // and change the hash.
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

namespace {

// Node-based sets: what a row points at stays where it is while a set grows.
template <class Value, class Key, class Hash = std::hash<Value>>
const Value& intern(const Key& key) {
  // One mutex and one set exist per combination of template arguments, so strings, texts and kinds
  // do not wait for one another. Nothing is erased, so a returned reference stays good until the
  // statics are destroyed at exit.
  static std::mutex mutex;
  static std::unordered_set<Value, Hash> set;
  const std::lock_guard<std::mutex> lock(mutex);
  // An equal value already in the set is returned in place of a new one, so equal keys give the
  // same address.
  return *set.emplace(key).first;
}

// The factor 31 makes the order count: a parameter and type that swap their texts generally hash
// differently.
struct KindHash {
  std::size_t operator()(const ParameterKind& kind) const {
    const std::hash<Text> hash;
    return hash(kind.parameter) * 31 + hash(kind.type);
  }
};

const Text& internedText(TextView text) { return intern<Text>(text); }

}  // namespace

const std::string& internedString(std::string_view text) { return intern<std::string>(text); }
// The key owns copies of both texts, so the views need to live only for this call.
const ParameterKind& internedKind(TextView parameter, TextView type) {
  return intern<ParameterKind, ParameterKind, KindHash>(ParameterKind{Text(parameter), Text(type)});
}

namespace {

// Counts "\r\n" as one line end, and a lone "\r" or "\n" as one each. In "a\r\nb\rc" the first
// "\r" is passed over for the "\n" behind it and the second counts, which gives 2.
std::size_t lineEndsIn(TextView text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) ++count;
  return count;
}

void addCell(LibraryRow& row, const MaterialFile& model, const Parameter& p, const Units& units) {
  RowCell& cell = row.cells.emplace_back();
  const Text value = p.value();
  cell.kind = &internedKind(p.name, p.type());
  // Values are kept end to end in row.values and found by offset, since views would dangle when
  // the string grows. After "12 mm" and "steel" the cells hold offset 0, size 5 and offset 5, size
  // 5.
  cell.valueAt = std::uint32_t(row.values.size());
  cell.valueSize = std::uint32_t(value.size());
  row.values += value;
  cell.firstLine = cell.lastLine = std::uint32_t(p.lineNumber);
  cell.lastLine += std::uint32_t(lineEndsIn(TextView(model.text()).substr(p.block.begin, p.block.size())));
  if (const auto quantity = parseQuantity(value)) {
    cell.writtenNumber = quantity->number;
    // A string that starts with a number is still a text, not a quantity.
    if (cell.type() != u"String") {
      // A number without a unit is taken as its own SI value, with siUnit left unset. When toSi
      // gives nothing for the unit, siValue stays unset too and just writtenNumber remains.
      if (quantity->unit.empty()) {
        cell.siValue = quantity->number;
      } else if (const auto si = units.toSi(*quantity)) {
        cell.siValue = si->number;
        cell.siUnit = &internedString(si->unit);
      }
    }
  }
}

std::string utf8(TextView text) { return toUtf8(text); }

}  // namespace

LibraryRow readLibraryRow(const MaterialPath& path, const Units& units, FileReport* comparison) {
  LibraryRow row;
  row.path = path.path;
  LoadedFile loaded;
  // The model belongs to the calling thread and is overwritten by its next load, so the row must
  // take copies and never keep views into it.
  const MaterialFile* const parsed = loadIntoThreadModel(path, loaded);
  row.status = loaded.status;
  row.message = std::move(loaded.message);
  if (!parsed) {
    // Only a Failed file with a parse fault gets findings; a skipped or unreadable one has just
    // its message. The comparison is left untouched on this path, so such a file adds no measures
    // to its folder.
    if (loaded.fault && loaded.status == LoadedFile::Status::Failed)
      row.findings = faultReport(path.path, *loaded.fault).findings;
    return row;
  }
  const MaterialFile& model = *parsed;
  row.contentHash = contentHash(model.bytes());
  row.name = model.name();
  if (const Field* name = model.nameField()) row.nameLine = name->lineNumber;
  row.cells.reserve(model.parameters().size());
  for (const Parameter& p : model.parameters())
    if (!p.name.empty()) addCell(row, model, p, units);
  row.values.shrink_to_fit();
  FileReport report = checkModel(path.path, model, units);
  row.findings = std::move(report.findings);
  // These are moved out last, after the findings, and leave the row itself complete without them.
  if (comparison) {
    comparison->measures = std::move(report.measures);
    comparison->materialClass = std::move(report.materialClass);
  }
  return row;
}

// Returns the folder comparison's findings in path order; those of single files travel in their
// rows. An empty result can also mean that stop was set or deliver returned false. A folder that
// cannot be listed throws, through the collectMaterialPaths overload used here.
std::vector<Finding> loadLibrary(const fs::path& folder, const Units& units,
                                 const std::function<bool(std::vector<LibraryRow>&&, std::size_t, std::size_t)>& deliver,
                                 const std::atomic<bool>* stop) {
  // A path keeps its components too, several times its text; here they wait
  // for the whole load as text only.
  std::vector<std::string> paths;
  std::vector<bool> named;
  {
    std::vector<MaterialPath> found = collectMaterialPaths({folder}, true);
    paths.reserve(found.size());
    named.reserve(found.size());
    for (MaterialPath& path : found) {
      paths.push_back(path.path.native());
      named.push_back(path.named);
    }
  }
  // Files are compared with their folder only, so a folder is compared as
  // soon as all its files are read, and what it needed is let go.
  std::vector<std::uint32_t> folderOf(paths.size());
  std::vector<std::size_t> unread;  // by folder: its files not yet read
  {
    // The keys are views into the strings of paths, which must not change while this map lives.
    std::unordered_map<std::string_view, std::uint32_t> folders;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // Folders are numbered as they first appear: lib/a/x.mtl, lib/b/y.mtl, lib/a/z.mtl give
      // folderOf 0, 1, 0 and unread 2, 1.
      const auto [at, added] = folders.try_emplace(folderText(std::string_view(paths[i])), std::uint32_t(unread.size()));
      if (added) unread.push_back(0);
      folderOf[i] = at->second;
      ++unread[at->second];
    }
  }
  // What the comparison needs meanwhile: one small entry a measure, names interned.
  struct Measured {
    std::size_t path;  // index in paths
    std::size_t line;
    const Text* parameter;
    const std::string* materialClass;
    double number;
    bool withUnit;
    std::string fileValue;
  };
  std::vector<std::vector<Measured>> measuredIn(unread.size());  // by folder, in path order
  std::vector<std::pair<std::size_t, std::vector<Finding>>> foundBy;  // index in paths, findings
  // Builds one report per file from neighbouring entries with the same path index, which relies on
  // measuredIn being filled in path order. A file without measures has no entry and so no report.
  const auto compare = [&](const std::vector<std::uint32_t>& folders) {
    std::vector<FileReport> reports;
    std::vector<std::size_t> pathOf;  // of each report
    for (const std::uint32_t folder : folders) {
      std::vector<Measured>& entries = measuredIn[folder];
      for (std::size_t m = 0; m < entries.size(); ++m) {
        if (m == 0 || entries[m].path != entries[m - 1].path) {
          reports.push_back({paths[entries[m].path], {}, {}, *entries[m].materialClass});
          pathOf.push_back(entries[m].path);
        }
        reports.back().measures.push_back(
            {*entries[m].parameter, entries[m].number, entries[m].withUnit, entries[m].line,
             std::move(entries[m].fileValue)});
      }
      // Swapping with an empty vector gives the memory back, which clear() would not.
      std::vector<Measured>().swap(entries);
    }
    compareFolders(reports);
    for (std::size_t k = 0; k < reports.size(); ++k)
      if (!reports[k].findings.empty()) foundBy.emplace_back(pathOf[k], std::move(reports[k].findings));
  };

  // The first rows come quickly; later chunks are large enough to keep every core busy.
  std::size_t chunk = 64;
  // The start == 0 case runs the body once for an empty library, so that deliver is still called,
  // with no rows and 0 of 0. start moves by the old chunk before chunk changes: 2000 files are
  // read from 0, 64 and 1088, the last chunk holding 912.
  for (std::size_t start = 0; start < paths.size() || start == 0; start += chunk, chunk = 1024) {
    const std::size_t count = std::min(chunk, paths.size() - start);
    std::vector<LibraryRow> rows(count);
    std::vector<FileReport> compared(count);
    // A window that closes must not wait for a whole chunk.
    forEachParallel(count, [&](std::size_t i) {
      // Each call writes only its own elements of rows and compared, so no lock is needed here.
      if (!stop || !*stop) rows[i] = readLibraryRow({paths[start + i], named[start + i]}, units, &compared[i]);
    });
    // Rows skipped because of stop are still default ones, so the chunk is dropped rather than
    // delivered.
    if (stop && *stop) return {};
    std::vector<std::uint32_t> read;  // folders now read whole
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t folder = folderOf[start + i];
      for (Measure& m : compared[i].measures)
        measuredIn[folder].push_back({start + i, m.line, &internedText(m.parameter),
                                      &internedString(compared[i].materialClass), m.number, m.withUnit,
                                      std::move(m.fileValue)});
      // Files that failed or were skipped count down too; otherwise their folder would never be
      // compared.
      if (--unread[folder] == 0) read.push_back(folder);
    }
    compared.clear();
    compare(read);
    if (!deliver(std::move(rows), start + count, paths.size())) return {};
    if (paths.empty()) break;
  }
  // Folders can finish out of path order, as lib/b/c.mtl sorts between lib/a.mtl and lib/d.mtl.
  // Each path index occurs at most once, so an unstable sort is enough.
  std::sort(foundBy.begin(), foundBy.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Finding> found;
  for (auto& [index, findings] : foundBy)
    for (Finding& finding : findings) found.push_back(std::move(finding));
  return found;
}

// Uses the same quantity rules as applyTableEdits, so a cell is judged alike while it is edited
// and when it is saved.
Text valueForCell(const LibraryRow& row, const RowCell& cell, TextView value, const Units& units) {
  try {
    return valueToWrite(cell.parameter(), cell.type(), row.value(cell), value, QuantityRules{&units, false});
  } catch (const ValueError& e) {
    // The table has no --keep-unit; the rest of set's reason holds.
    std::string reason = e.what();
    if (const auto at = reason.find(", or use --keep-unit"); at != std::string::npos) reason.erase(at);
    throw ValueError(reason);
  }
}

ApplyResult applyTableEdits(const std::vector<TableEdit>& edits, const Units& units) {
  using Status = EditOutcome::Status;
  ApplyResult result;
  // Sized before planning, because the callback and the loops below reach each outcome by the
  // index of its edit.
  result.outcomes.resize(edits.size());
  std::vector<BatchTarget> targets;
  targets.reserve(edits.size());
  for (const TableEdit& edit : edits) targets.push_back({edit.path, true, std::nullopt});

  const BatchPlan plan = planBatch(targets, [&](std::size_t i, MaterialFile& file, const TypeGuide&, FileResult& out) {
    const TableEdit& edit = edits[i];
    EditOutcome& outcome = result.outcomes[i];
    const auto changedOnDisk = [&](const std::string& why) {
      outcome.status = Status::ChangedOnDisk;
      throw ValueError(why);
    };
    if (contentHash(file.bytes()) != edit.contentHash) changedOnDisk("was changed on disk since it was read");
    // All parameters are looked up before the first change, so a missing one is reported as a
    // change on disk and not as a refused value.
    for (const auto& [parameter, value] : edit.values)
      if (!file.find(parameter)) changedOnDisk("no longer has " + utf8(parameter));
    const QuantityRules rules{&units, false};
    std::vector<Text> edited;
    try {
      // outcome.parameter follows the cell being changed: empty text for the name, then each
      // parameter in turn. When a change throws, it still points at the refused cell; it is reset
      // once all have passed.
      outcome.parameter = Text();
      if (edit.name) changeName(file, *edit.name, out.changes);
      for (const auto& [parameter, value] : edit.values) {
        outcome.parameter = parameter;
        changeQuantity(file, parameter, value, rules, out.changes);
        edited.push_back(parameter);
      }
      outcome.parameter.reset();
    } catch (const ValueError&) {
      outcome.status = Status::Refused;
      throw;
    }
    try {
      // Runs after all of the file's edits, so the new values are reviewed together and not
      // against half-edited neighbours.
      reviewValues(edit.path, file, edited, rules, out.warnings);
    } catch (const ValueError& e) {
      // A fault of check about the new values; its cell is the parameter it names.
      outcome.status = Status::Refused;
      for (const Text& parameter : edited)
        if (std::string(e.what()).find(utf8(parameter)) != std::string::npos) outcome.parameter = parameter;
      throw;
    }
  });

  for (std::size_t i = 0; i < edits.size(); ++i) {
    EditOutcome& outcome = result.outcomes[i];
    const FileResult& file = plan.files[i];
    switch (file.outcome) {
      case FileOutcome::Unchanged: outcome.status = Status::Unchanged; break;
      case FileOutcome::Changed:
      case FileOutcome::Created: outcome.status = Status::Ready; break;
      case FileOutcome::Skipped:
      case FileOutcome::Failed: {
        // With ec, exists() reports an error as false instead of throwing, so a path that cannot
        // be examined counts as changed on disk. A verdict the callback has already set is kept.
        std::error_code ec;
        // A file gone or no longer a material file changed on disk; one that cannot be written is refused.
        if (outcome.status == Status::Ready)
          outcome.status = !fs::exists(edits[i].path, ec) || file.message.find("cannot write") == std::string::npos
                               ? Status::ChangedOnDisk
                               : Status::Refused;
        outcome.message = file.message;
        break;
      }
    }
  }
  // Leaves before anything is committed: one edit that spoils the plan holds back the others,
  // whose outcomes stay Ready.
  if (!plan.ok()) return result;

  const CommitResult commit = commitBatch(plan);
  // Says that the commit was run, not that every file succeeded; the single outcomes tell that.
  result.written = true;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    EditOutcome& outcome = result.outcomes[i];
    if (outcome.status != Status::Ready) continue;
    outcome.status = Status::Written;
    // Failures name their file.
    const std::string name = edits[i].path.string();
    for (const std::string& failure : commit.failures)
      if (failure.find(name) != std::string::npos) {
        const bool meanwhile = failure.find("changed by another program") != std::string::npos;
        outcome.status = meanwhile ? Status::ChangedOnDisk : Status::Failed;
        outcome.message = failure;
      }
  }
  return result;
}

}  // namespace quendrova::library
