/*
 * Turns requested changes to a material file into a batch of edits, has the file apply them
 * together, and logs a before and after line for each edit that took effect. The single change
 * functions are batches of one, while applyParameterEdits builds one batch from a run's values and
 * access modes; both end in applyEdits. Values that come through changeQuantity or
 * applyParameterEdits first pass valueToWrite, which puts them in the unit the file writes.
 * reviewValues belongs after the edits: it checks the file as it stands in memory and picks out
 * findings about the edited parameters.
 */
#include "library/edits.h"

#include <algorithm>
#include <cctype>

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
  // Works byte by byte on UTF-8: the bytes of a multi-byte character are all above 127, so none is
  // taken for a quote or backslash.
  for (char c : utf8(value)) {
    // A newline becomes a backslash and an n, so a value of several lines still logs as one line.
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
  // Must run before apply, which overwrites the old texts. Copies are kept, not Parameter
  // pointers, so nothing here points into the file once it changes.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const MaterialFile::Edit& edit = edits[i];
    // Name and Add have no present parameter to look up. Where p is null, before stays empty.
    const Parameter* p = edit.kind == Kind::Name || edit.kind == Kind::Add ? nullptr : file.find(edit.parameter);
    if (edit.kind == Kind::Name) before[i] = quotedValue(file.name());
    else if (edit.kind == Kind::Value && p) before[i] = quotedValue(p->value());
    else if (edit.kind == Kind::Access && p) before[i] = p->access().empty() ? "(none)" : utf8(p->access());
  }
  // If this throws, no line has been appended yet, so changes is as the caller left it. The result
  // has the same indexes as edits.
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
  // One edit in gives one flag out, so front() is the answer for this edit.
  return applyEdits(file, {{MaterialFile::Edit::Kind::Value, Text(parameter), Text(value)}}, changes).front();
}

bool changeAccess(MaterialFile& file, TextView parameter, bool locked, std::vector<std::string>& changes) {
  // Edit is filled by position: kind, parameter, value, type, locked. An access change leaves
  // value and type empty.
  return applyEdits(file, {{MaterialFile::Edit::Kind::Access, Text(parameter), Text(), Text(), locked}}, changes)
      .front();
}

void addParameter(MaterialFile& file, TextView parameter, TextView type, TextView value, bool locked,
                  std::vector<std::string>& changes) {
  // Value comes before type in Edit, the reverse of this function's own parameters; both are Text,
  // so the compiler would not notice a swap.
  applyEdits(file, {{MaterialFile::Edit::Kind::Add, Text(parameter), Text(value), Text(type), locked}}, changes);
}

bool changeName(MaterialFile& file, TextView name, std::vector<std::string>& changes) {
  // The new name travels in the value field; the parameter field stays empty.
  return applyEdits(file, {{MaterialFile::Edit::Kind::Name, Text(), Text(name)}}, changes).front();
}

// Works by elimination: text that needs no conversion returns early, bad input throws, and what is
// left goes to writtenLike. With "200 GPa" in the file, a bare "210" throws and suggests "210
// GPa"; with keepUnit it is taken as 210 GPa.
Text valueToWrite(TextView parameter, TextView type, TextView current, TextView value, const QuantityRules& rules) {
  // What the file holds already is no edit: an exported sheet imports again
  // even where a file keeps a value that check faults.
  if (!rules.units || type != format::kRealType || withNewlines(value) == current) return Text(value);
  const std::string name = utf8(parameter);
  const auto given = parseQuantity(value);
  if (!given) throw ValueError(name + ": " + whyNotAQuantity(value) + ", not a number with an optional unit");
  // Tested before the current value is looked at, so an unknown unit is refused even where the
  // file's value has no unit and the text would go in unconverted.
  if (!given->unit.empty() && !rules.units->knows(given->unit))
    throw ValueError(name + ": unknown unit \"" + utf8(given->unit) + "\"");
  const auto now = parseQuantity(current);
  // Without a number and unit in the file there is nothing to convert to, so the text goes in as
  // given, with its own unit if it has one.
  if (!now || now->unit.empty()) return Text(value);
  if (given->unit.empty()) {
    if (!rules.keepUnit) {
      const std::string unit = utf8(now->unit);
      throw ValueError(name + ": the file writes its value in " + unit + " (\"" + utf8(current) +
                       "\"); give " + utf8(value) + " with its unit, as \"" + utf8(value) + " " + unit +
                       "\", or use --keep-unit to take it in " + unit);
    }
    // Only the unit is borrowed from the file; the number stays as given and is not converted.
    Quantity inFileUnit = *given;
    inFileUnit.unit = now->unit;
    return rules.units->writtenLike(inFileUnit, *now);
  }
  // The rethrow adds the parameter's name and gives callers the same ValueError as the other
  // refusals here.
  try {
    return rules.units->writtenLike(*given, *now);
  } catch (const QuantityError& e) {
    throw ValueError(name + ": " + e.what());
  }
}

bool changeQuantity(MaterialFile& file, TextView parameter, TextView value, const QuantityRules& rules,
                    std::vector<std::string>& changes) {
  // The parameter must be in the file, as the result of find is used directly. valueToWrite
  // returns its own Text before changeValue starts, so current is not read after the edit.
  const Parameter& current = *file.find(parameter);
  return changeValue(file, parameter, valueToWrite(parameter, current.type(), current.value(), value, rules), changes);
}

void reviewValues(const std::filesystem::path& path, const MaterialFile& file, const std::vector<Text>& edited,
                  const QuantityRules& rules, std::vector<std::string>& warnings) {
  if (!rules.units || edited.empty()) return;
  // A message names a parameter as a whole word: TEMPERATURE is not in
  // "PRO_UNIT_TEMPERATURE F".
  const auto names = [](const std::string& message, const std::string& name) {
    // The cast matters: std::isalnum is undefined for negative values, which bytes of UTF-8 text
    // can be where char is signed.
    const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A match inside a longer name does not end the search. In the example above TEMPERATURE is
    // found at 9, fails because an underscore stands at 8, and the search goes on from 10.
    for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1))
      if ((at == 0 || !partOfName(message[at - 1])) &&
          (at + name.size() == message.size() || !partOfName(message[at + name.size()])))
        return true;
    return false;
  };
  const auto concerns = [&](const Finding& f) {
    for (const Text& name : edited) {
      const std::string n = utf8(name);
      // A finding filed under another parameter still counts when its message names an edited one.
      if (f.parameter == n || names(f.message, n)) return true;
    }
    return false;
  };
  const FileReport report = checkModel(path, file, *rules.units);
  // Faults get a pass of their own before the warnings, so a throw leaves the warnings list
  // untouched.
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Fault && concerns(f)) throw ValueError(f.message);
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Warning && concerns(f)) warnings.push_back(formatFinding(f));
}

void applyParameterEdits(MaterialFile& file, const ParameterEdits& edits, const TypeGuide& types,
                         std::vector<std::string>& changes, std::vector<Text>& missing) {
  using Kind = MaterialFile::Edit::Kind;
  // Nothing is applied until the end, so each value is converted against what the file held at the
  // start.
  std::vector<MaterialFile::Edit> list;
  // Additions wait here until the access modes are known. A name given twice is added once, with
  // its first value.
  std::vector<std::pair<Text, Text>> toAdd;
  for (const auto& [name, value] : edits.values) {
    if (const Parameter* p = file.find(name))
      list.push_back({Kind::Value, name, valueToWrite(name, p->type(), p->value(), value, edits.quantities)});
    else if (!edits.addMissing) missing.push_back(name);
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      toAdd.emplace_back(name, value);
  }
  // A parameter named only here is not added, even with addMissing, since there is no value for
  // it; it goes to missing. One waiting in toAdd gets its mode below.
  for (const auto& [name, locked] : edits.access) {
    if (file.find(name)) list.push_back({Kind::Access, name, Text(), Text(), locked});
    else if (std::none_of(toAdd.begin(), toAdd.end(), [&wanted = name](const auto& add) { return add.first == wanted; }))
      missing.push_back(name);
  }
  for (const auto& [name, value] : toAdd) {
    const auto access = edits.access.find(name);
    // Without an access entry the new parameter is Full.
    list.push_back({Kind::Add, name, value, types.typeFor(name, value), access != edits.access.end() && access->second});
  }
  applyEdits(file, list, changes);
}

}  // namespace quendrova::library
