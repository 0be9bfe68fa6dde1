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

std::vector<bool> applyEdits(MaterialFile& file, const std::vector<MaterialFile::Edit>& edits,
                             std::vector<std::string>& changes) {
  using Kind = MaterialFile::Edit::Kind;
  // What each edit finds before: the change lines show it.
  std::vector<std::string> before(edits.size());
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const MaterialFile::Edit& edit = edits[i];
    const Parameter* p = edit.kind == Kind::Name || edit.kind == Kind::Add ? nullptr : file.find(edit.parameter);
    if (edit.kind == Kind::Name) before[i] = quotedValue(file.name());
    else if (edit.kind == Kind::Value && p) before[i] = quotedValue(p->value());
    else if (edit.kind == Kind::Access && p) before[i] = p->access().empty() ? "(none)" : utf8(p->access());
  }
  const std::vector<bool> changed = file.apply(edits);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    if (!changed[i]) continue;
    const MaterialFile::Edit& edit = edits[i];
    const std::string parameter = utf8(edit.parameter);
    switch (edit.kind) {
      case Kind::Name:
        changes.push_back("Name: " + before[i] + " → " + quotedValue(file.name()));
        break;
      case Kind::Value:
        // apply() checked that the value reads back as asked.
        changes.push_back(parameter + ": " + before[i] + " → " + quotedValue(withNewlines(edit.value)));
        break;
      case Kind::Access:
        changes.push_back(parameter + " access: " + before[i] + " → " + accessWord(edit.locked));
        break;
      case Kind::Add:
        changes.push_back(parameter + ": added, " + utf8(edit.type) + " " + quotedValue(edit.value) + ", " +
                          accessWord(edit.locked));
        break;
    }
  }
  return changed;
}

bool changeValue(MaterialFile& file, TextView parameter, TextView value, std::vector<std::string>& changes) {
  return applyEdits(file, {{MaterialFile::Edit::Kind::Value, Text(parameter), Text(value)}}, changes).front();
}

bool changeAccess(MaterialFile& file, TextView parameter, bool locked, std::vector<std::string>& changes) {
  return applyEdits(file, {{MaterialFile::Edit::Kind::Access, Text(parameter), Text(), Text(), locked}}, changes)
      .front();
}

void addParameter(MaterialFile& file, TextView parameter, TextView type, TextView value, bool locked,
                  std::vector<std::string>& changes) {
  applyEdits(file, {{MaterialFile::Edit::Kind::Add, Text(parameter), Text(value), Text(type), locked}}, changes);
}

bool changeName(MaterialFile& file, TextView name, std::vector<std::string>& changes) {
  return applyEdits(file, {{MaterialFile::Edit::Kind::Name, Text(), Text(name)}}, changes).front();
}

void applyParameterEdits(MaterialFile& file, const ParameterEdits& edits, const TypeGuide& types,
                         std::vector<std::string>& changes, std::vector<Text>& missing) {
  using Kind = MaterialFile::Edit::Kind;
  std::vector<MaterialFile::Edit> list;
  std::vector<std::pair<Text, Text>> toAdd;
  for (const auto& [name, value] : edits.values) {
    if (file.find(name)) list.push_back({Kind::Value, name, value});
    else if (!edits.addMissing) missing.push_back(name);
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      toAdd.emplace_back(name, value);
  }
  for (const auto& [name, locked] : edits.access) {
    if (file.find(name)) list.push_back({Kind::Access, name, Text(), Text(), locked});
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      missing.push_back(name);
  }
  for (const auto& [name, value] : toAdd) {
    const auto access = edits.access.find(name);
    list.push_back({Kind::Add, name, value, types.typeFor(name, value), access != edits.access.end() && access->second});
  }
  applyEdits(file, list, changes);
}

}  // namespace quendrova::library
