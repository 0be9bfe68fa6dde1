#pragma once
// Edits of a material file as the batch verbs make them, each one logged as
// a change line for the user ("PTC_X: \"1\" → \"2\""), and the type a
// parameter gets when it is added.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "library/material_file.h"
#include "library/units.h"

namespace quendrova::library {

// The type for a parameter to add: its known type, else the type the files of
// the same run give it, else one guessed from the value.
struct TypeGuide {
  std::map<Text, Text> seen;  // types found in the files of the same run
  Text typeFor(TextView parameter, TextView value) const;
};

// A value as a change line shows it: UTF-8 in double quotes, with \n, \" and \\.
std::string quotedValue(TextView value);

// Makes the edits in one go (MaterialFile::apply) and appends a change line
// for each one that changes the file; returns per edit whether it did.
// Throws as apply does, and then logs nothing.
std::vector<bool> applyEdits(MaterialFile& file, const std::vector<MaterialFile::Edit>& edits,
                             std::vector<std::string>& changes);

// Each of these edits the file and appends its change line to changes; the
// ones returning bool return false (and log nothing) when the file already
// holds what was asked. The parameter must be in the file. Throw ValueError
// when the file cannot hold the value.
bool changeValue(MaterialFile& file, TextView parameter, TextView value, std::vector<std::string>& changes);
bool changeAccess(MaterialFile& file, TextView parameter, bool locked, std::vector<std::string>& changes);
bool changeName(MaterialFile& file, TextView name, std::vector<std::string>& changes);
// Adds a block for a parameter the file lacks.
void addParameter(MaterialFile& file, TextView parameter, TextView type, TextView value, bool locked,
                  std::vector<std::string>& changes);

// How values given for Real parameters become quantities of a file.
struct QuantityRules {
  const Units* units = nullptr;  // nullptr: values are written as given and not reviewed
  bool keepUnit = false;         // a bare number is meant in the unit the file writes
};

// The text to write for value into a parameter of the type whose value now is current.
// For a Real whose current value has a unit: a value with a unit converted
// into that unit and written in the current number style; a bare number
// refused unless keepUnit, then written with that unit. Else value as it
// stands; so is a value the file holds already. Throws ValueError naming the
// parameter, the unit and what to write:
// no number, a decimal comma, an unknown unit, a unit of another kind.
Text valueToWrite(TextView parameter, TextView type, TextView current, TextView value, const QuantityRules& rules);

// changeValue with the value made by valueToWrite.
bool changeQuantity(MaterialFile& file, TextView parameter, TextView value, const QuantityRules& rules,
                    std::vector<std::string>& changes);

// What check says of the values just written: throws ValueError with the
// first fault about one of the edited parameters; appends each warning
// about one of them to warnings ("a.mtl:15: warning: ..."). Does nothing
// without units.
void reviewValues(const std::filesystem::path& path, const MaterialFile& file, const std::vector<Text>& edited,
                  const QuantityRules& rules, std::vector<std::string>& warnings);

// The same edits for every file of a run.
struct ParameterEdits {
  std::vector<std::pair<Text, Text>> values;  // parameter and new value, in the order given
  std::map<Text, bool> access;                // true: Locked, false: Full
  bool addMissing = false;                    // add a parameter of values that a file lacks
  QuantityRules quantities;                   // how values become quantities of each file
};

// Applies the edits to one file: values and access modes of the parameters it
// has, then with addMissing a block (typed by the guide) for each parameter of
// values it lacks. Missing receives every parameter named by the edits that
// the file lacks and that was not added. Throws ValueError as above, and as
// valueToWrite does.
void applyParameterEdits(MaterialFile& file, const ParameterEdits& edits, const TypeGuide& types,
                         std::vector<std::string>& changes, std::vector<Text>& missing);

}  // namespace quendrova::library
