#pragma once
// Wildcard patterns of the finder: "*" matches any run of characters, "?"
// exactly one, everything else itself with letters folded to one case.
// Names are bytes; valid UTF-8 sequences count as one character each and fold
// like their letters (Latin, Greek, Cyrillic), any other byte stands for itself.
// Windows names are UTF-16 and match by the same rules.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quendrova::finder {

class WildcardPattern {
 public:
  // An empty pattern matches no name.
  explicit WildcardPattern(std::string_view pattern);
  explicit WildcardPattern(std::wstring_view pattern);
  // Allocates nothing.
  bool matches(std::string_view name) const noexcept;
  bool matches(std::wstring_view name) const noexcept;

 private:
  template <class CharT>
  void compile(std::basic_string_view<CharT> pattern);
  template <class CharT>
  bool matchesText(std::basic_string_view<CharT> name) const noexcept;
  // The general case, apart so that the common "*.ext" stays small.
  template <class CharT>
  [[gnu::noinline]] bool matchesAnywhere(std::basic_string_view<CharT> name) const noexcept;

  std::vector<std::uint32_t> units_;  // folded characters and the two wildcards
  std::size_t asciiSuffix_ = 0;       // > 0: "*" followed by that many ASCII characters
};

}  // namespace quendrova::finder
