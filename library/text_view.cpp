/*
 * Turns a material file into lines for a diff: the bytes are parsed, then top-level fields and
 * parameter blocks are printed in turn through shown, which keeps each value on one line.
 */
#include "library/text_view.h"

namespace quendrova::library {
namespace {

// A value on one line: its line breaks as "\n".
std::string oneLine(TextView value) {
  std::string out;
  for (char c : toUtf8(value)) {
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Keeping the apostrophes lets a change of quoting alone show up in a diff.
std::string shown(const Field& field) {
  const std::string value = oneLine(field.value);
  return field.quoted ? "'" + value + "'" : value;
}

}  // namespace

std::string parameterLines(const MaterialFile& file) {
  std::string out;
  for (const Field& field : file.topFields()) out += toUtf8(field.key) + " = " + shown(field) + "\n";
  for (const Parameter& p : file.parameters()) {
    if (p.name.empty()) {
      out += "(empty block)\n";
      continue;
    }
    const Field* value = p.field(u"Default");
    const Field* access = p.field(u"Access");
    // A block without Default still gets its line, such as "X = [Full]".
    out += toUtf8(p.name) + " =" + (value ? " " + shown(*value) : std::string()) + " [" +
           (access ? shown(*access) : std::string("no Access"));
    const Field* type = p.field(u"Type");
    // A missing Type is spelled out, as silence means the known type.
    if (!type) out += ", no Type";
    else if (type->value != knownType(p.name)) out += ", " + shown(*type);
    for (const Field& f : p.fields)
      if (f.key != u"Name" && f.key != u"Type" && f.key != u"Default" && f.key != u"Access")
        out += ", " + toUtf8(f.key) + " = " + shown(f);
    out += "]\n";
  }
  return out;
}

std::string textView(std::string_view bytes) {
  try {
    return parameterLines(MaterialFile::parse(bytes));
  } catch (const SyntaxError&) {
    // Only a syntax error leads here; other exceptions reach the caller.
    return std::string(bytes);
  }
}

}  // namespace quendrova::library
