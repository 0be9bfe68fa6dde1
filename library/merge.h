#pragma once
// The three-way merge of material files that git runs as a merge driver:
// per parameter over the lossless model, so that colleagues who change
// different parameters of one file never meet in a conflict.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrova::library {

// How conflicts are marked, as git merge-file does.
struct MergeLabels {
  std::string ours = "ours";
  std::string base = "base";
  std::string theirs = "theirs";
  std::size_t markerSize = 7;
};

struct MergeResult {
  std::string bytes;                   // the merged file; conflict markers where the sides disagree
  std::vector<std::string> conflicts;  // what disagrees: "Name", "PTC_MASS_DENSITY"; empty when clean
  bool asText = false;                 // merged line by line, not per parameter
};

// Merges per parameter: each side's changes of names, values, access, other
// fields, added and removed blocks, taken byte for byte as that side wrote
// them; a parameter both sides changed differently is a conflict whose
// markers enclose its block alone. Returns nothing when the files cannot be
// merged so: one does not parse, or a side changed what the model does not
// tell apart (comments, layout, line ends, the order of blocks); a text
// merge must then do it.
std::optional<MergeResult> mergeMaterialFiles(std::string_view base, std::string_view ours, std::string_view theirs,
                                              const MergeLabels& labels = {});

// What git's merge driver does: reads the three files and merges them per
// parameter or, when that cannot be, line by line with git merge-file; a
// text conflict is named "text". Throws FileError for a file that cannot be
// read, std::runtime_error when git cannot merge them (binary files).
MergeResult mergeFiles(const std::filesystem::path& base, const std::filesystem::path& ours,
                       const std::filesystem::path& theirs, const MergeLabels& labels = {});

// Whether two values name the same quantity, perhaps in other units
// ("7.85e-09 tonne/mm^3" and "7850 kg/m^3") to the finer one's written
// digits, as Units::same. False when either is no number with a known unit,
// or the unit database cannot be read.
bool sameQuantity(std::u16string_view a, std::u16string_view b);

}  // namespace quendrova::library
