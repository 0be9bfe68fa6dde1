#pragma once
// The parameters in which two material files differ.
#include <filesystem>
#include <string>
#include <vector>

#include "library/material_file.h"
#include "library/units.h"

namespace quendrova::library {

// One line per difference, in the order of a's blocks and then b's own:
// "Name: \"St\" → \"S235\"", "PTC_X: \"1\" → \"2\"", "PTC_X access: Full → Locked",
// "PTC_X type: Real → String", "PTC_X: only in a.mtl (\"1\")". aLabel and
// bLabel name the files in the last kind of line. Real values are compared
// as quantities: the same quantity in other units ("4.5e4 kPa", "45 MPa") is
// no difference unless text is true, when it is listed with "(the same
// quantity)"; a changed quantity in other units shows both in SI.
std::vector<std::string> differences(const MaterialFile& a, const MaterialFile& b, const std::string& aLabel,
                                     const std::string& bLabel, const Units& units, bool text = false);

// One file name of two folders being compared.
struct FolderPair {
  std::string name;                // the file name
  bool inA = false, inB = false;   // which folders have it
  std::vector<std::string> lines;  // in both: the differences, as differences gives them
  std::string error;               // in both, but one could not be read: the reason, naming the file
};

// The "*.mtl" files of two folders (not their sub-folders), matched by file
// name, in name order. Throws as collectMaterialPaths for a folder that
// cannot be searched; one unreadable file fails only its pair.
std::vector<FolderPair> folderDifferences(const std::filesystem::path& a, const std::filesystem::path& b,
                                          const std::string& aLabel, const std::string& bLabel, const Units& units,
                                          bool text = false);

}  // namespace quendrova::library
