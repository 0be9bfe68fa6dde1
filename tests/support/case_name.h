// A table case's text as the name ctest shows for it: one line, nothing that
// would split the name (";" and control characters become "_").
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quendrova::testing_support {

inline void printCaseName(std::string_view text, std::ostream* out) {
  if (text.empty()) {
    *out << "(empty)";
    return;
  }
  for (const char c : text) *out << ((static_cast<unsigned char>(c) < 0x20 || c == ';' || c == 0x7F) ? '_' : c);
}

inline void printCaseName(std::u16string_view text, std::ostream* out) {
  std::string utf8;
  for (const char16_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  printCaseName(utf8, out);
}

}  // namespace quendrova::testing_support
