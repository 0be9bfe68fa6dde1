// The per-parameter merge: the input is base, ours and theirs, split at the
// first two NUL bytes. Nothing crashes; a clean result parses, and each
// parameter that one side left as the base had it reads as the other side
// wrote it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "library/material_file.h"
#include "library/merge.h"

namespace {

using namespace quendrova::library;

void check(bool condition) {
  if (!condition) std::abort();
}

std::optional<MaterialFile> parsed(std::string_view bytes) {
  try {
    return MaterialFile::parse(bytes);
  } catch (const SyntaxError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  if (first == std::string_view::npos) return 0;
  const std::size_t second = input.find('\0', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view base = input.substr(0, first), ours = input.substr(first + 1, second - first - 1),
                         theirs = input.substr(second + 1);
  const auto merged = mergeMaterialFiles(base, ours, theirs);
  if (!merged || !merged->conflicts.empty()) return 0;
  const auto b = parsed(base), o = parsed(ours), t = parsed(theirs);
  if (!b || !o || !t) return 0;  // one side's bytes taken whole
  const auto result = parsed(merged->bytes);
  check(result.has_value());
  for (const Parameter& p : b->parameters()) {
    const Parameter* po = o->find(p.name);
    const Parameter* pt = t->find(p.name);
    const Parameter* pr = result->find(p.name);
    if (p.name.empty() || !po || !pt) continue;
    check(pr != nullptr);
    if (po->value() == p.value() && po->access() == p.access()) {
      check(pr->value() == pt->value());
      check(pr->access() == pt->access());
    }
    if (pt->value() == p.value() && pt->access() == p.access()) {
      check(pr->value() == po->value());
      check(pr->access() == po->access());
    }
  }
  return 0;
}
