#pragma once
// The review of material files: faults that make a file unusable, warnings
// about values that no material has or that contradict each other, and
// notes for what a reviewer may want to look at. Each finding about a value
// names the quantity, its value in the file and in SI, and why.
#include <cstddef>
#include <filesystem>
#include <optional>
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
  std::string message;    // the whole sentence, as printed after "file:line: warning: "
  std::string rule;       // the rule's name as check --rules lists it; "syntax" for a file that does not parse
  std::string parameter;  // the quantity it is about (UTF-8); "" for the file as a whole
  std::string fileValue;  // that quantity's value as the file writes it (UTF-8)
  std::optional<double> si;  // the value in SI units, when the unit is known
  std::string siUnit;        // "kg/m^3", "Pa", "" for a plain number
};

// "a.mtl:12: warning: ..." as the command prints it.
std::string formatFinding(const Finding& finding);

// A value kept for comparing a file with the rest of its folder.
struct Measure {
  TextView parameter;     // PTC_MASS_DENSITY or PTC_YOUNG_MODULUS, static text
  double number = 0;      // SI when withUnit, else as written
  bool withUnit = false;  // whether the unit (written or from the file's unit system) is known
  std::size_t line = 0;
  std::string fileValue;
};

struct FileReport {
  std::filesystem::path::string_type file;  // the path's native text: a path is made of it only for a finding
  std::vector<Finding> findings;
  std::vector<Measure> measures;
  std::string materialClass;  // what the folder comparison compares like with ("metal or other solid", "elastomer", ...)
};

// The largest header name the CAD software takes.
inline constexpr std::size_t kMaxNameLength = 31;

// The findings of one parsed file, in line order.
FileReport checkModel(const std::filesystem::path& file, const MaterialFile& model, const Units& units);

// The fault of a text that did not parse.
FileReport faultReport(const std::filesystem::path& file, const SyntaxError& fault);

// What checking one path found.
struct CheckedFile {
  FileReport report;
  bool skipped = false;     // found in a folder but no material file: a note only
  bool unreadable = false;  // could not be read: one fault whose message names the file
};

// Reads and checks one path, which becomes the report's file. Never throws but std::bad_alloc.
CheckedFile checkFile(MaterialPath path, const Units& units);

// What checking a walk's files found.
struct CheckResults {
  std::vector<CheckedFile> files;  // those with a finding (skipped and unreadable ones too), in path order
  std::size_t withoutFindings = 0;  // the files checked and found clean, not in files
};

// Walks the arguments (walkMaterialFolders), reads and checks every file on
// the workers as the walk goes on, and compares each folder's files
// (compareFolders) there too. The reports' measures and material class are
// used up by the comparison (empty). A named file is skipped as in a folder
// when asFound. Throws as collectMaterialPaths.
CheckResults checkMaterialFiles(const std::vector<std::filesystem::path>& arguments, bool recursive, bool asFound,
                                std::vector<UnreadableFolder>& unreadable, const Units& units);

// Adds a warning to each file whose density or modulus is about 1000 times
// (a factor of 300 or more) off the median of the files of the same folder
// and material class; groups of fewer than three such values are not judged.
void compareFolders(std::vector<FileReport>& reports);

// The physical range of one quantity, in SI.
struct QuantityRange {
  const char16_t* parameter;  // the parameter name; "*_STRESS" for every parameter whose name ends so
  const char* what;           // "density"
  const char* base;           // its SI base unit in udunits' notation ("m-3.kg")
  double low, high;
  const char* unit;           // SI unit for messages ("kg/m^3"); "" for a ratio
  int length, mass, time, temperature;  // its dimension, for the file's own unit system
  const char* source;
};
const std::vector<QuantityRange>& quantityRanges();

// The range of a parameter (the "*_STRESS" one for any name ending so), or nullptr.
const QuantityRange* rangeFor(TextView parameter);

// The units a file names for its bare numbers.
inline constexpr const char16_t* kUnitSystemParameters[] = {u"PRO_UNIT_LENGTH", u"PRO_UNIT_MASS", u"PRO_UNIT_TIME",
                                                            u"PRO_UNIT_TEMPERATURE"};
struct UnitSystem {
  Text length, mass, time, temperature;  // units udunits knows; "" when not given
  std::string named;                     // "PRO_UNIT_LENGTH mm, PRO_UNIT_MASS tonne" for messages

  // The system's unit of the range's dimension ("tonne/(mm^3)"); "" when a unit it needs is not given.
  Text unitOf(const QuantityRange& range) const;
};
// The system of the values of kUnitSystemParameters, in that order (nothing for an absent one).
UnitSystem unitSystemFrom(const std::vector<std::optional<Text>>& values, const Units& units);

// A parameter's value in SI as check sees it: by its unit; a bare number by
// the unit system when the parameter has a dimension, else as it stands.
// Nothing for an unknown unit, or a bare number of a dimension the system does not give.
std::optional<SiValue> siValueOf(TextView parameter, const Quantity& value, const UnitSystem& system, const Units& units);

// One rule of check, for check --rules.
struct CheckRule {
  const char* name;
  Severity severity;
  const char* what;
  const char* source;
};
const std::vector<CheckRule>& checkRules();

// The text of check --rules: every rule, then every range, with sources.
std::string describeRules();

}  // namespace quendrova::library
