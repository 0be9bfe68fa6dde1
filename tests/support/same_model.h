#pragma once
// Whether two models hold the same file in the same way: every member a
// caller can see, and the same bytes after the same edits (which work from
// the positions the model keeps to itself). For parseAgain, which must give
// what parse gives whatever the model held before (the tests and the fuzzer).
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/material_file.h"

namespace quendrova::testing_support {

inline bool sameSpan(library::Span a, library::Span b) { return a.begin == b.begin && a.end == b.end; }

inline bool sameField(const library::Field& a, const library::Field& b) {
  return a.key == b.key && a.value == b.value && a.quoted == b.quoted && sameSpan(a.keySpan, b.keySpan) &&
         sameSpan(a.valueSpan, b.valueSpan) && sameSpan(a.lines, b.lines) && a.lineNumber == b.lineNumber;
}

inline bool sameFields(const std::vector<library::Field>& a, const std::vector<library::Field>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameField(a[i], b[i])) return false;
  return true;
}

// The bytes after an edit that touches the name, a value, an access and the
// end of the blocks; what it throws when refused.
inline std::string afterEdits(library::MaterialFile file) {
  try {
    const Text first = file.parameters().empty() ? Text() : file.parameters().front().name;
    std::vector<library::MaterialFile::Edit> edits = {{library::MaterialFile::Edit::Kind::Name, Text(), u"Neu"}};
    if (!first.empty()) {
      edits.push_back({library::MaterialFile::Edit::Kind::Value, first, u"1.5"});
      edits.push_back({library::MaterialFile::Edit::Kind::Access, first, Text(), Text(), true});
    }
    edits.push_back({library::MaterialFile::Edit::Kind::Add, u"QUENDROVA_NEW", u"2", u"Real", false});
    file.apply(edits);
    return file.bytes();
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

inline bool sameModel(const library::MaterialFile& a, const library::MaterialFile& b) {
  if (a.text() != b.text() || a.bytes() != b.bytes() || a.hasByteOrderMark() != b.hasByteOrderMark() ||
      a.lineEnd() != b.lineEnd() || a.name() != b.name() || !sameFields(a.topFields(), b.topFields()))
    return false;
  if ((a.nameField() == nullptr) != (b.nameField() == nullptr)) return false;
  if (a.nameField() && !sameField(*a.nameField(), *b.nameField())) return false;
  if (a.parameters().size() != b.parameters().size()) return false;
  for (std::size_t i = 0; i < a.parameters().size(); ++i) {
    const library::Parameter& p = a.parameters()[i];
    const library::Parameter& q = b.parameters()[i];
    if (p.name != q.name || !sameFields(p.fields, q.fields) || p.otherLines.size() != q.otherLines.size() ||
        !sameSpan(p.block, q.block) || !sameSpan(p.lines, q.lines) || p.comma != q.comma || p.lineNumber != q.lineNumber)
      return false;
    for (std::size_t k = 0; k < p.otherLines.size(); ++k)
      if (!sameSpan(p.otherLines[k], q.otherLines[k])) return false;
    // find() may use an index of its own.
    const library::Parameter* inA = a.find(p.name);
    const library::Parameter* inB = b.find(p.name);
    if ((inA == nullptr) != (inB == nullptr) || (inA && inA - a.parameters().data() != inB - b.parameters().data()))
      return false;
  }
  return afterEdits(a) == afterEdits(b);
}

}  // namespace quendrova::testing_support
