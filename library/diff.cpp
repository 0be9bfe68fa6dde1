#include "library/diff.h"

#include <optional>

#include "library/sheet.h"

namespace quendrova::library {

namespace {

// "" when the values differ as text only; else the line's tail after the two values.
std::optional<std::string> valueDifference(const Parameter& a, const Parameter& b, const Units& units) {
  if (a.type() != u"Real" || b.type() != u"Real") return std::string();
  const auto qa = parseQuantity(a.value()), qb = parseQuantity(b.value());
  if (!qa || !qb) return std::string();
  if (units.same(*qa, *qb)) return std::nullopt;
  if (qa->unit == qb->unit) return std::string();
  const auto sa = units.toSi(*qa), sb = units.toSi(*qb);
  if (!sa || !sb || sa->base != sb->base) return std::string();
  return " (" + formatNumber(sa->number) + " → " + formatNumber(sb->number) + (sa->unit.empty() ? "" : " " + sa->unit) + ")";
}

}  // namespace

std::vector<std::string> differences(const MaterialFile& a, const MaterialFile& b, const std::string& aLabel,
                                     const std::string& bLabel, const Units& units, bool text) {
  std::vector<std::string> lines;
  if (a.name() != b.name()) lines.push_back("Name: " + quoted(a.name()) + " → " + quoted(b.name()));
  const auto access = [](const Parameter& p) { return p.access().empty() ? std::string("(none)") : toUtf8(p.access()); };
  const auto type = [](const Parameter& p) { return p.type().empty() ? std::string("(none)") : toUtf8(p.type()); };
  for (const Parameter& pa : a.parameters()) {
    if (pa.name.empty()) continue;
    const std::string name = toUtf8(pa.name);
    const Parameter* pb = b.find(pa.name);
    if (!pb) {
      lines.push_back(name + ": only in " + aLabel + " (" + quoted(pa.value()) + ")");
      continue;
    }
    if (pa.type() != pb->type()) lines.push_back(name + " type: " + type(pa) + " → " + type(*pb));
    if (pa.value() != pb->value()) {
      const auto tail = valueDifference(pa, *pb, units);
      if (tail || text)
        lines.push_back(name + ": " + quoted(pa.value()) + " → " + quoted(pb->value()) +
                        (tail ? *tail : std::string(" (the same quantity)")));
    }
    if (pa.access() != pb->access()) lines.push_back(name + " access: " + access(pa) + " → " + access(*pb));
  }
  for (const Parameter& pb : b.parameters())
    if (!pb.name.empty() && !a.find(pb.name))
      lines.push_back(toUtf8(pb.name) + ": only in " + bLabel + " (" + quoted(pb.value()) + ")");
  return lines;
}

}  // namespace quendrova::library
