#pragma once
// A folder of material files as the rows of one table: each file read once
// into its name, every parameter's value and its findings, so that a table
// never reads a file again to show it; and the table's edits written back
// all or nothing.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/checks.h"
#include "library/library_files.h"
#include "library/units.h"

namespace quendrova::library {

// Parameter names, types and SI units recur in every file of a library: a
// row points at one copy of each, kept for the program's life. Thread-safe.
const std::string& internedString(std::string_view text);
inline const std::string kNoString;

// A parameter's name with its type, as the files of a library repeat them.
struct ParameterKind {
  Text parameter;
  Text type;
  bool operator==(const ParameterKind& other) const { return parameter == other.parameter && type == other.type; }
};
const ParameterKind& internedKind(TextView parameter, TextView type);
inline const ParameterKind kNoKind;

// One parameter of a row, as the file gives it. A library holds a hundred
// thousand of these, so nothing in one is a heap string of its own, and
// each field is as small as it can be.
struct RowCell {
  const ParameterKind* kind = &kNoKind;    // interned
  const std::string* siUnit = &kNoString;  // interned: "Pa", "kg/m^3"; "" for a plain number
  // NaN for none: a number read from a file is always finite.
  double writtenNumber = std::numeric_limits<double>::quiet_NaN();
  double siValue = std::numeric_limits<double>::quiet_NaN();
  std::uint32_t valueAt = 0;               // the value in the row's values, line ends as "\n"
  std::uint32_t valueSize = 0;
  std::uint32_t firstLine = 0;             // the block's lines, from 1
  std::uint32_t lastLine = 0;

  const Text& parameter() const { return kind->parameter; }
  const Text& type() const { return kind->type; }
  // The value as written, when it is a number (with or without unit).
  std::optional<double> number() const { return known(writtenNumber); }
  // Converted to SI, when the unit is known; the number itself without unit.
  std::optional<double> siNumber() const { return known(siValue); }

 private:
  static std::optional<double> known(double number) {
    return std::isnan(number) ? std::nullopt : std::optional<double>(number);
  }
};

struct LibraryRow {
  std::filesystem::path path;
  LoadedFile::Status status = LoadedFile::Status::Failed;
  std::string message;          // for Skipped and Failed
  Text name;
  std::size_t nameLine = 0;     // line of the Name field; 0 without one
  std::vector<RowCell> cells;   // in file order
  Text values;                  // every cell's value, one after the other
  std::vector<Finding> findings;
  std::uint64_t contentHash = 0;  // of the bytes read; tells a file changed since

  TextView value(const RowCell& cell) const { return TextView(values).substr(cell.valueAt, cell.valueSize); }
};

// Reads and checks one file; when comparison is given, it receives what the
// comparison with the rest of the folder needs (measures, material class).
// Never throws but std::bad_alloc.
LibraryRow readLibraryRow(const MaterialPath& path, const Units& units, FileReport* comparison = nullptr);

// Reads every *.mtl file below folder (sub-folders included) in path order,
// handing the rows to deliver in chunks as they are read, the first chunk
// small so that a table shows rows early. Stops when deliver returns false,
// or soon after stop (when given) becomes true, with no further delivery.
// Returns the findings of the comparison of each file with its folder, known
// only once all are read. Throws as collectMaterialPaths.
std::vector<Finding> loadLibrary(const std::filesystem::path& folder, const Units& units,
                                 const std::function<bool(std::vector<LibraryRow>&& rows, std::size_t done,
                                                          std::size_t total)>& deliver,
                                 const std::atomic<bool>* stop = nullptr);

// The 64-bit FNV-1a hash of bytes.
std::uint64_t contentHash(std::string_view bytes);

// The text to write for value typed into cell, as set writes it: a value
// with a unit converted into the unit the file writes, in its number style.
// Throws ValueError with the reason set refuses it for.
Text valueForCell(const LibraryRow& row, const RowCell& cell, TextView value, const Units& units);

// The edits of one file, against the content it had when it was read.
struct TableEdit {
  std::filesystem::path path;
  std::uint64_t contentHash = 0;
  std::optional<Text> name;
  std::vector<std::pair<Text, Text>> values;  // parameter, new value
};

struct EditOutcome {
  enum class Status {
    Ready,          // planned; written when the whole plan is
    Written,
    Unchanged,      // the file already says so
    Refused,        // a value the file cannot hold, or the file is no longer writable
    ChangedOnDisk,  // the file differs from what was read, or is gone
    Failed,         // read or write failed
  };
  Status status = Status::Ready;
  std::string message;            // for Refused, ChangedOnDisk and Failed
  std::optional<Text> parameter;  // the refused parameter; "" for the name
};

// Plans the edits as one batch (planBatch): every file read, checked to be
// unchanged since it was read, edited as set edits (quantities in the file's
// unit, check's faults refused) and checked to be writable; only when
// all pass, commits it (commitBatch), each file written atomically. Outcomes
// are in the order of edits; written tells whether the batch was committed
// (a write may still fail: Failed).
struct ApplyResult {
  bool written = false;
  std::vector<EditOutcome> outcomes;
};
ApplyResult applyTableEdits(const std::vector<TableEdit>& edits, const Units& units);

}  // namespace quendrova::library
