#pragma once
// A folder of material files as the rows of one table: each file read once
// into its name, every parameter's value and its findings, so that a table
// never reads a file again to show it; and the table's edits written back
// all or nothing.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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
const Text& internedText(TextView text);
const std::string& internedString(std::string_view text);
inline const Text kNoText;
inline const std::string kNoString;

// One parameter of a row, as the file gives it. A library holds a hundred
// thousand of these, so nothing in one is a heap string of its own.
struct RowCell {
  const Text* parameter = &kNoText;        // interned
  const Text* type = &kNoText;             // interned
  const std::string* siUnit = &kNoString;  // interned: "Pa", "kg/m^3"; "" for a plain number
  std::uint32_t valueAt = 0;               // the value in the row's values, line ends as "\n"
  std::uint32_t valueSize = 0;
  std::uint32_t firstLine = 0;             // the block's lines, from 1
  std::uint32_t lastLine = 0;
  std::optional<double> number;    // the value as written, when it is a number (with or without unit)
  std::optional<double> siNumber;  // converted to SI, when the unit is known; the number itself without unit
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
  std::vector<Measure> measures;  // for the comparison with the rest of the folder
  std::string materialClass;      // what that comparison compares like with (FileReport::materialClass)
  std::uint64_t contentHash = 0;  // of the bytes read; tells a file changed since

  TextView value(const RowCell& cell) const { return TextView(values).substr(cell.valueAt, cell.valueSize); }
};

// Reads and checks one file. Never throws but std::bad_alloc.
LibraryRow readLibraryRow(const MaterialPath& path, const Units& units);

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
