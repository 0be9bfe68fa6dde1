// The number grammar and the review of material files: any text either is a
// quantity or is said why not; a quantity written like itself reads back as
// the same quantity; and check reviews every file that parses without
// failing, each finding about a value naming its parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/checks.h"
#include "library/edits.h"
#include "library/quantity.h"
#include "library/units.h"

namespace {

using namespace quendrova;
using namespace quendrova::library;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Units& units = Units::shared();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The first line as one value.
  const Text value = decodeWindows1252(bytes.substr(0, std::min(bytes.find('\n'), std::size_t{200})));
  const auto quantity = parseQuantity(value);
  check(quantity.has_value() == whyNotAQuantity(value).empty());
  if (quantity && units.toSi(*quantity)) {
    const Text written = units.writtenLike(*quantity, *quantity);
    const auto again = parseQuantity(written);
    check(again.has_value() && again->unit == quantity->unit);
    check(units.same(*again, *quantity));
    // Refused or written, never anything else.
    try {
      valueToWrite(u"PTC_MASS_DENSITY", u"Real", u"7.85e-09 tonne/mm^3", value, {&units, false});
    } catch (const ValueError&) {
    }
  }

  try {
    const MaterialFile file = MaterialFile::parse(bytes);
    const FileReport report = checkModel("fuzz.mtl", file, units);
    for (const Finding& f : report.findings) check(!f.message.empty() && !f.rule.empty());
  } catch (const SyntaxError&) {
  }
  return 0;
}
