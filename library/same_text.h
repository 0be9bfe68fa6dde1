#pragma once
// Equality of short texts, inline: the parser and the rules compare keys,
// names and words of a few characters many times, too short for a call to
// memcmp to pay.
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "textfiles/codepage.h"

namespace quendrova::library {

// Whether the n characters at a and at b are the same, compared four at a
// time as words: most are short keys and names, too short for a call to memcmp.
[[gnu::always_inline]] inline bool sameCharacters(const char16_t* a, const char16_t* b, std::size_t n) {
  const auto same = [&](std::size_t at, auto word) {
    std::memcpy(&word, a + at, sizeof word);
    decltype(word) other;
    std::memcpy(&other, b + at, sizeof other);
    return word == other;
  };
#ifdef __SSE2__
  if (n >= 8) {
    const auto sameEight = [&](std::size_t at) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
    };
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (!sameEight(i)) return false;
    return sameEight(n - 8);
  }
#endif
  if (n >= 4) {
    for (std::size_t i = 0; i + 4 < n; i += 4)
      if (!same(i, std::uint64_t{})) return false;
    return same(n - 4, std::uint64_t{});  // the last four, maybe overlapping those before
  }
  if (n >= 2) return same(0, std::uint32_t{}) && same(n - 2, std::uint32_t{});
  return n == 0 || a[0] == b[0];
}

// Whether the texts are the same, compared as sameCharacters does.
[[gnu::always_inline]] inline bool sameText(TextView a, TextView b) {
  return a.size() == b.size() && sameCharacters(a.data(), b.data(), a.size());
}

}  // namespace quendrova::library
