#include "library/edits.h"

#include <algorithm>

#include "format/vocabulary.h"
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

void applyParameterEdits(MaterialFile& file, const ParameterEdits& edits, const TypeGuide& types,
                         std::vector<std::string>& changes, std::vector<Text>& missing) {
  std::vector<std::pair<Text, Text>> toAdd;
  for (const auto& [name, value] : edits.values) {
    if (file.find(name)) changeValue(file, name, value, changes);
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
