#pragma once
// Batch work that writes material files, in two steps. planBatch reads every
// file, makes the edits in memory and checks that each file to write can be
// written; it writes nothing, and keeps of each file only how its bytes
// change. commitBatch writes the files of a plan without failures, so that
// after a crash at any moment each file is old or new, and every new file is
// on disk when it returns. Nothing here prints: results name each file and
// say what happened to it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/edits.h"
#include "library/file_guard.h"
#include "library/material_file.h"

namespace quendrova::library {

// One file of a batch.
struct BatchTarget {
  std::filesystem::path path;
  bool named = false;            // named by the user; false when found in a folder (see MaterialPath)
  std::optional<Text> createAs;  // when no file is at path: a new one with this material name
};

enum class FileOutcome {
  Unchanged,  // read and edited; nothing to write
  Changed,    // commitBatch replaces it
  Created,    // commitBatch creates it, and the folders it lacks
  Skipped,    // found in a folder, but no material file (or a folder itself); or a file an earlier target is too
  Failed,     // unreadable, broken, a value it cannot hold, or it cannot be written
};

// What a plan does with one target.
struct FileResult {
  std::filesystem::path path;
  FileOutcome outcome = FileOutcome::Failed;
  std::vector<std::string> changes;  // one line per change: "PTC_X: \"1\" → \"2\""
  std::vector<Text> missing;         // parameters the edit named that the file lacks and did not add
  std::vector<std::string> warnings; // what check warns of the new values ("a.mtl:15: warning: ...")
  std::string message;               // Skipped and Failed: the reason, naming the path
  FileIdentity read;                 // the file as the plan read it; commitBatch writes only over that
  // Changed and Created: the new content as a change of the bytes read
  // (bytes [from, from + removed) replaced by inserted), or none for a file
  // past the plan's memory budget, whose edit commitBatch makes again.
  struct Splice {
    std::size_t from = 0, removed = 0;
    std::string inserted;
  };
  std::optional<Splice> splice;
  std::size_t newDigest = 0;       // Changed and Created: of the new content
  std::optional<Text> createAs;    // Created: the material name of the new file
};

// The edit of one file, called once per readable target on worker threads;
// index is the target's. It changes the model and logs to result.changes
// (and result.missing). The guide holds, for each of planBatch's typeNames,
// the type that the first target having that parameter gives it. A
// ValueError it throws fails that file; any other exception ends planBatch.
using FileEdit =
    std::function<void(std::size_t index, MaterialFile& file, const TypeGuide& types, FileResult& result)>;

struct BatchPlan {
  std::vector<FileResult> files;  // one per target, in the order of the targets
  FileEdit edit;                  // planBatch's, for the files past the budget
  TypeGuide types;                // what edit was given

  std::size_t count(FileOutcome outcome) const;
  bool ok() const { return count(FileOutcome::Failed) == 0; }
  // The bytes to write for files[i] (Changed or Created), given its bytes
  // now (checked to be the ones read; "" for one to create). Throws
  // std::runtime_error naming the file when the edit, made again, gives
  // other bytes than it did in the plan.
  std::string contentToWrite(std::size_t i, std::string_view current) const;
};

// How much of the new contents a plan keeps in memory; files past it are
// edited again at the commit.
inline constexpr std::size_t kPlanMemoryBudget = 16u << 20;

// Reads the targets in parallel, creates the ones to create, runs edit on each
// model and checks that every file to change can be replaced (and every file
// to create, made). The plan keeps a copy of edit: what it refers to must
// outlive commitBatch. Throws only what edit throws but ValueError, and std::bad_alloc.
BatchPlan planBatch(const std::vector<BatchTarget>& targets, const FileEdit& edit,
                    const std::vector<Text>& typeNames = {}, std::size_t memoryBudget = kPlanMemoryBudget);

struct CommitResult {
  std::size_t changed = 0;            // files replaced
  std::size_t created = 0;            // files created
  std::vector<std::string> failures;  // one reason per file not written, naming it; in target order

  bool ok() const { return failures.empty(); }
};

// Writes the Changed and Created files of the plan, each only while it is
// still the file that the plan read (or, to create, still missing); one
// changed meanwhile by another program or run is a failure and is not
// written. A file that cannot be written stops the commit: the files written
// before it are new, it and the ones after it old, and each is named in the
// failures. Throws std::logic_error, writing nothing, for a plan that is not ok.
CommitResult commitBatch(const BatchPlan& plan);

}  // namespace quendrova::library
