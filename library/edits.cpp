#include "library/edits.h"

#include <algorithm>

#include "format/vocabulary.h"
#include "library/checks.h"
#include "library/units.h"

namespace quendrova::library {
namespace {

std::string utf8(TextView text) { return toUtf8(text); }

std::string accessWord(bool locked) { return utf8(locked ? format::kLockedWord : format::kFullWord); }

}  // namespace

Text TypeGuide::typeFor(TextView parameter, TextView value) const {
  Text type = knownType(parameter);
  if (!type.empty()) return type;
  if (const auto it = seen.find(Text(parameter)); it != seen.end()) return it->second;
  return guessType(value, Units::shared());
}

std::string quotedValue(TextView value) {
  std::string out = "\"";
  for (char c : utf8(value)) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

bool changeValue(MaterialFile& file, TextView parameter, TextView value, std::vector<std::string>& changes) {
  const Text old = file.find(parameter)->value();
  if (!file.setValue(parameter, value)) return false;
  changes.push_back(utf8(parameter) + ": " + quotedValue(old) + " → " + quotedValue(file.find(parameter)->value()));
  return true;
}

bool changeAccess(MaterialFile& file, TextView parameter, bool locked, std::vector<std::string>& changes) {
  const Parameter* p = file.find(parameter);
  const std::string old = p->access().empty() ? "(none)" : utf8(p->access());
  if (!file.setAccess(parameter, locked)) return false;
  changes.push_back(utf8(parameter) + " access: " + old + " → " + accessWord(locked));
  return true;
}

void addParameter(MaterialFile& file, TextView parameter, TextView type, TextView value, bool locked,
                  std::vector<std::string>& changes) {
  file.addParameter(parameter, type, value, locked);
  changes.push_back(utf8(parameter) + ": added, " + utf8(type) + " " + quotedValue(value) + ", " +
                    accessWord(locked));
}

bool changeName(MaterialFile& file, TextView name, std::vector<std::string>& changes) {
  const Text old = file.name();
  if (!file.setName(name)) return false;
  changes.push_back("Name: " + quotedValue(old) + " → " + quotedValue(file.name()));
  return true;
}

Text valueToWrite(TextView parameter, TextView type, TextView current, TextView value, const QuantityRules& rules) {
  if (!rules.units || type != format::kRealType) return Text(value);
  const std::string name = utf8(parameter);
  const auto given = parseQuantity(value);
  if (!given) throw ValueError(name + ": " + whyNotAQuantity(value) + ", not a number with an optional unit");
  if (!given->unit.empty() && !rules.units->knows(given->unit))
    throw ValueError(name + ": unknown unit \"" + utf8(given->unit) + "\"");
  const auto now = parseQuantity(current);
  if (!now || now->unit.empty()) return Text(value);
  if (given->unit.empty()) {
    if (!rules.keepUnit) {
      const std::string unit = utf8(now->unit);
      throw ValueError(name + ": the file writes its value in " + unit + " (\"" + utf8(current) +
                       "\"); give " + utf8(value) + " with its unit, as \"" + utf8(value) + " " + unit +
                       "\", or use --keep-unit to take it in " + unit);
    }
    Quantity inFileUnit = *given;
    inFileUnit.unit = now->unit;
    return rules.units->writtenLike(inFileUnit, *now);
  }
  try {
    return rules.units->writtenLike(*given, *now);
  } catch (const QuantityError& e) {
    throw ValueError(name + ": " + e.what());
  }
}

bool changeQuantity(MaterialFile& file, TextView parameter, TextView value, const QuantityRules& rules,
                    std::vector<std::string>& changes) {
  const Parameter& current = *file.find(parameter);
  return changeValue(file, parameter, valueToWrite(parameter, current.type(), current.value(), value, rules), changes);
}

void reviewValues(const std::filesystem::path& path, const MaterialFile& file, const std::vector<Text>& edited,
                  const QuantityRules& rules, std::vector<std::string>& warnings) {
  if (!rules.units || edited.empty()) return;
  const auto concerns = [&](const Finding& f) {
    for (const Text& name : edited) {
      const std::string n = utf8(name);
      if (f.parameter == n || f.message.find(n) != std::string::npos) return true;
    }
    return false;
  };
  const FileReport report = checkModel(path, file, *rules.units);
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Fault && concerns(f)) throw ValueError(f.message);
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Warning && concerns(f)) warnings.push_back(formatFinding(f));
}

void applyParameterEdits(MaterialFile& file, const ParameterEdits& edits, const TypeGuide& types,
                         std::vector<std::string>& changes, std::vector<Text>& missing) {
  std::vector<std::pair<Text, Text>> toAdd;
  for (const auto& [name, value] : edits.values) {
    if (file.find(name)) changeQuantity(file, name, value, edits.quantities, changes);
    else if (!edits.addMissing) missing.push_back(name);
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      toAdd.emplace_back(name, value);
  }
  for (const auto& [name, locked] : edits.access) {
    if (file.find(name)) changeAccess(file, name, locked, changes);
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      missing.push_back(name);
  }
  for (const auto& [name, value] : toAdd) {
    const auto access = edits.access.find(name);
    addParameter(file, name, types.typeFor(name, value), value, access != edits.access.end() && access->second,
                 changes);
  }
}

}  // namespace quendrova::library
