#include "library/diff.h"

#include "library/sheet.h"

namespace quendrova::library {

std::vector<std::string> differences(const MaterialFile& a, const MaterialFile& b, const std::string& aLabel,
                                     const std::string& bLabel) {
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
    if (pa.value() != pb->value()) lines.push_back(name + ": " + quoted(pa.value()) + " → " + quoted(pb->value()));
    if (pa.access() != pb->access()) lines.push_back(name + " access: " + access(pa) + " → " + access(*pb));
  }
  for (const Parameter& pb : b.parameters())
    if (!pb.name.empty() && !a.find(pb.name))
      lines.push_back(toUtf8(pb.name) + ": only in " + bLabel + " (" + quoted(pb.value()) + ")");
  return lines;
}

}  // namespace quendrova::library
