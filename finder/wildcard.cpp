#include "finder/wildcard.h"

#include <type_traits>

namespace quendrova::finder {
namespace {

constexpr std::uint32_t kAnyRun = 0xFFFFFFFFu;
constexpr std::uint32_t kAnyOne = 0xFFFFFFFEu;
constexpr std::uint32_t kRawByte = 0x80000000u;  // a byte outside valid UTF-8

// The next character of text from at, which moves past it.
std::uint32_t nextCharacter(std::string_view text, std::size_t& at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  std::uint32_t code = 0, minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  }
  if (length == 0 || text.size() - at < length) {
    ++at;
    return kRawByte | lead;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kRawByte | lead;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++at;
    return kRawByte | lead;
  }
  at += length;
  return code;
}

// The same for UTF-16 (Windows names): a pair of surrogates is one
// character, a lone surrogate stands for itself.
std::uint32_t nextCharacter(std::wstring_view text, std::size_t& at) noexcept {
  const std::uint32_t first = static_cast<std::uint16_t>(text[at++]);
  if (first < 0xD800 || first > 0xDFFF) return first;
  if (first <= 0xDBFF && at < text.size()) {
    const std::uint32_t second = static_cast<std::uint16_t>(text[at]);
    if (second >= 0xDC00 && second <= 0xDFFF) {
      ++at;
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return kRawByte | first;
}

// Lower case of the letters that have a simple one-to-one pair.
std::uint32_t folded(std::uint32_t c) noexcept {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;  // no simple pair
    if (c == 0x178) return 0xFF;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c | 1;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

template <class CharT>
void WildcardPattern::compile(std::basic_string_view<CharT> pattern) {
  for (std::size_t at = 0; at < pattern.size();) {
    const std::uint32_t c = nextCharacter(pattern, at);
    if (c == '*') {
      if (units_.empty() || units_.back() != kAnyRun) units_.push_back(kAnyRun);
    } else {
      units_.push_back(c == '?' ? kAnyOne : folded(c));
    }
  }
  // ASCII never occurs inside a UTF-8 sequence and folds only to ASCII, so
  // "*" and an ASCII tail can be compared byte by byte from the end.
  if (units_.size() > 1 && units_[0] == kAnyRun) {
    bool plain = true;
    for (std::size_t i = 1; i < units_.size(); ++i) plain &= units_[i] < 0x80;
    if (plain) asciiSuffix_ = units_.size() - 1;
  }
}

WildcardPattern::WildcardPattern(std::string_view pattern) { compile(pattern); }
WildcardPattern::WildcardPattern(std::wstring_view pattern) { compile(pattern); }
bool WildcardPattern::matches(std::string_view name) const noexcept { return matchesText(name); }
bool WildcardPattern::matches(std::wstring_view name) const noexcept { return matchesText(name); }

template <class CharT>
bool WildcardPattern::matchesText(std::basic_string_view<CharT> name) const noexcept {
  if (asciiSuffix_ == 0) return matchesAnywhere(name);
  if (name.size() < asciiSuffix_) return false;
  // From the end, where names differ most ("x.prt" and "x.mtl").
  const std::size_t start = name.size() - asciiSuffix_;
  for (std::size_t i = asciiSuffix_; i > 0; --i) {
    std::uint32_t c = static_cast<std::make_unsigned_t<CharT>>(name[start + i - 1]);
    if (c - 'A' < 26u) c += 32;
    if (c != units_[i]) return false;
  }
  return true;
}

template <class CharT>
bool WildcardPattern::matchesAnywhere(std::basic_string_view<CharT> name) const noexcept {
  if (units_.empty()) return false;
  // Greedy with one back-track point: the last "*" seen.
  std::size_t p = 0, n = 0;
  std::size_t starPattern = units_.size() + 1, starName = 0;
  while (n < name.size()) {
    if (p < units_.size() && units_[p] == kAnyRun) {
      starPattern = ++p;
      starName = n;
      continue;
    }
    std::size_t next = n;
    const std::uint32_t c = nextCharacter(name, next);
    if (p < units_.size() && (units_[p] == kAnyOne || units_[p] == folded(c))) {
      ++p;
      n = next;
      continue;
    }
    if (starPattern > units_.size()) return false;
    nextCharacter(name, starName);
    n = starName;
    p = starPattern;
  }
  while (p < units_.size() && units_[p] == kAnyRun) ++p;
  return p == units_.size();
}

}  // namespace quendrova::finder
