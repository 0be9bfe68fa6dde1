/*
 * Compares two parsed material files block by block, and two folders by pairing their files by
 * name. The folder comparison loads both files of a pair and hands the models to the file
 * comparison, which asks a helper whether two differing value texts still mean the same quantity.
 * Nothing is kept between calls; results are lines ready to print.
 */
#include "library/diff.h"

#include <map>
#include <optional>

#include "format/vocabulary.h"

#include "library/edits.h"
#include "library/library_files.h"

namespace quendrova::library {

namespace {

// The tail of a value's line ("" or the SI values), or nothing when the two
// values are the same quantity written otherwise.
std::optional<std::string> valueDifference(const Parameter& a, const Parameter& b, const Units& units) {
  // An empty string still means "different", just with no SI tail; only nullopt means the same
  // quantity. Text that is not a number on both sides therefore counts as a difference.
  if (a.type() != format::kRealType || b.type() != format::kRealType) return std::string();
  const auto qa = parseQuantity(a.value()), qb = parseQuantity(b.value());
  if (!qa || !qb) return std::string();
  if (units.same(*qa, *qb)) return std::nullopt;
  // With the same unit the written numbers compare directly, so SI values would add nothing.
  if (qa->unit == qb->unit) return std::string();
  const auto sa = units.toSi(*qa), sb = units.toSi(*qb);
  // Numbers are shown side by side only when both reduce to the same base unit; a length against a
  // pressure gets no tail.
  if (!sa || !sb || sa->base != sb->base) return std::string();
  // For 5 kPa against 7000 Pa the tail compares 5000 with 7000.
  return " (" + formatNumber(sa->number) + " → " + formatNumber(sb->number) + (sa->unit.empty() ? "" : " " + sa->unit) + ")";
}

}  // namespace

std::vector<std::string> differences(const MaterialFile& a, const MaterialFile& b, const std::string& aLabel,
                                     const std::string& bLabel, const Units& units, bool text) {
  std::vector<std::string> lines;
  if (a.name() != b.name()) lines.push_back("Name: " + quotedValue(a.name()) + " → " + quotedValue(b.name()));
  const auto access = [](const Parameter& p) { return p.access().empty() ? std::string("(none)") : toUtf8(p.access()); };
  const auto type = [](const Parameter& p) { return p.type().empty() ? std::string("(none)") : toUtf8(p.type()); };
  for (const Parameter& pa : a.parameters()) {
    // A block without a name cannot be looked up in the other file, so both loops pass over it.
    if (pa.name.empty()) continue;
    const std::string name = toUtf8(pa.name);
    const Parameter* pb = b.find(pa.name);
    if (!pb) {
      lines.push_back(name + ": only in " + aLabel + " (" + quotedValue(pa.value()) + ")");
      continue;
    }
    if (pa.type() != pb->type()) lines.push_back(name + " type: " + type(pa) + " → " + type(*pb));
    if (pa.value() != pb->value()) {
      const auto tail = valueDifference(pa, *pb, units);
      // An empty tail is still an engaged optional, so the line is listed; nullopt is listed only
      // when text is true.
      if (tail || text)
        lines.push_back(name + ": " + quotedValue(pa.value()) + " → " + quotedValue(pb->value()) +
                        (tail ? *tail : std::string(" (the same quantity)")));
    }
    if (pa.access() != pb->access()) lines.push_back(name + " access: " + access(pa) + " → " + access(*pb));
  }
  // Shared names were handled above, so this adds only b's own.
  for (const Parameter& pb : b.parameters())
    if (!pb.name.empty() && !a.find(pb.name))
      lines.push_back(toUtf8(pb.name) + ": only in " + bLabel + " (" + quotedValue(pb.value()) + ")");
  return lines;
}

std::vector<FolderPair> folderDifferences(const std::filesystem::path& a, const std::filesystem::path& b,
                                          const std::string& aLabel, const std::string& bLabel, const Units& units,
                                          bool text) {
  // The ordered map merges both folders' names and gives the name order of the result.
  std::map<std::string, FolderPair> pairs;
  std::map<std::string, std::filesystem::path> aFiles, bFiles;
  for (const MaterialPath& p : collectMaterialPaths({a}, false)) aFiles.emplace(p.path.filename().string(), p.path);
  for (const MaterialPath& p : collectMaterialPaths({b}, false)) bFiles.emplace(p.path.filename().string(), p.path);
  for (const auto& [name, path] : aFiles) pairs[name].inA = true;
  for (const auto& [name, path] : bFiles) pairs[name].inB = true;
  std::vector<FolderPair> out;
  for (auto& [name, pair] : pairs) {
    pair.name = name;
    if (pair.inA && pair.inB) {
      LoadedFile fileA = loadMaterialFile({aFiles[name], true});
      // b's file is loaded only when a's parsed, so the error reported is the first one met.
      LoadedFile fileB = fileA.model ? loadMaterialFile({bFiles[name], true}) : LoadedFile{};
      if (!fileA.model) pair.error = fileA.message;
      else if (!fileB.model) pair.error = fileB.message;
      else pair.lines = differences(*fileA.model, *fileB.model, aLabel, bLabel, units, text);
    }
    out.push_back(std::move(pair));
  }
  return out;
}

}  // namespace quendrova::library
