#pragma once
// The parameters in which two material files differ.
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

}  // namespace quendrova::library
