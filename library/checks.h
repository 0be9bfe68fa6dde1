#pragma once
// The review of material files: faults that make a file unusable and
// warnings about values that reviewers look for by hand.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_files.h"
#include "library/material_file.h"
#include "library/units.h"

namespace quendrova::library {

enum class Severity { Fault, Warning, Note };

struct Finding {
  std::filesystem::path file;
  std::size_t line = 0;  // from 1; 0 when the finding is about the whole file
  Severity severity = Severity::Warning;
  std::string message;
};

// "a.mtl:12: warning: ..." as the command prints it.
std::string formatFinding(const Finding& finding);

// A value kept for comparing a file with the rest of its folder.
struct Measure {
  Text parameter;         // PTC_MASS_DENSITY or PTC_YOUNG_MODULUS
  double number = 0;      // SI when withUnit, else as written
  bool withUnit = false;  // whether the value named a unit
  std::size_t line = 0;
};

struct FileReport {
  std::filesystem::path file;
  std::vector<Finding> findings;
  std::vector<Measure> measures;
};

// The largest header name the CAD software takes.
inline constexpr std::size_t kMaxNameLength = 31;

// The warnings of one parsed file, in line order.
FileReport checkModel(const std::filesystem::path& file, const MaterialFile& model, const Units& units);

// The fault of a text that did not parse.
FileReport faultReport(const std::filesystem::path& file, const SyntaxError& fault);

// What checking one path found.
struct CheckedFile {
  FileReport report;
  bool skipped = false;     // found in a folder but no material file: a note only
  bool unreadable = false;  // could not be read: one fault whose message names the file
};

// Reads and checks every path in parallel, then compares each folder's files
// (compareFolders); results in the order of paths.
std::vector<CheckedFile> checkFiles(const std::vector<MaterialPath>& paths, const Units& units);

// Adds a warning to each file whose density or modulus is about 1000 times
// (a factor of 300 or more) off the median of its folder; folders with fewer
// than three such values are not judged.
void compareFolders(std::vector<FileReport>& reports);

}  // namespace quendrova::library
