#pragma once
// What check prints, as a function of its findings alone: lines for people,
// one JSON document for scripts, or GitHub workflow commands that become
// annotations on the lines of a pull request.
#include <cstddef>
#include <string>
#include <vector>

#include "library/checks.h"

namespace quendrova::library {

enum class CheckFormat { Text, Json, Github };

struct CheckTally {
  std::size_t checked = 0;  // files checked, skipped ones not counted
  std::size_t faults = 0;
  std::size_t warnings = 0;
};
// alsoChecked: files checked and found clean that files leaves out (CheckResults).
CheckTally tally(const std::vector<CheckedFile>& files, std::size_t alsoChecked = 0);

// The whole output. Text: "a.mtl:12: warning: ..." per finding and the count
// line; Json: {"checked", "faults", "warnings", "findings": [{"file",
// "line", "severity", "rule", "message"}]}, line null for a whole file, and
// for a finding about a quantity also "parameter", "value" (as the file
// writes it), "si" (null when the unit is unknown) and "siUnit"; Github: one
// githubCommand per finding and the count line.
// alsoChecked counts as tally's does.
std::string formatCheck(const std::vector<CheckedFile>& files, CheckFormat format, std::size_t alsoChecked = 0);

// "::error file=a.mtl,line=12,title=range::message" (warning, notice for the
// other severities; no line for a whole file, no title without a rule),
// escaped as workflow commands need.
std::string githubCommand(const Finding& finding);

}  // namespace quendrova::library
