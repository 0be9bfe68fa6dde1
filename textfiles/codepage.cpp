/*
 * Converts between Windows-1252 bytes, 16-bit text and UTF-8. Decoding looks each byte up in a
 * table built at compile time from kHighControls, and encoding searches those same 32 entries
 * backwards, so the two directions agree. The two decoders that write into a given text size it
 * first and then share decodeTo, while both routes to UTF-8 copy the leading ASCII whole and send
 * only the rest through appendUtf8.
 */
#include "textfiles/codepage.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quendrova {
namespace {

// 0x80..0x9F; the undefined five keep their own number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Every byte first stands for its own number, then 0x80 to 0x9F are overwritten: 0xE9 stays
// U+00E9, while 0x80 becomes U+20AC.
constexpr std::array<char16_t, 256> makeDecodeTable() {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<char16_t>(b);
  for (int i = 0; i < 32; ++i) table[0x80 + i] = kHighControls[i];
  return table;
}
constexpr std::array<char16_t, 256> kDecode = makeDecodeTable();

// Appends the UTF-8 of one code point.
void appendUtf8(char32_t cp, std::string& out) {
  // Surrogates are not checked here: toUtf8 replaces lone ones before the call, and the decode
  // table holds none.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch and gives 0xE2 0x82 0xAC: the top four bits, then six and six.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

Text decodeWindows1252(std::string_view bytes) {
  Text text;
  appendWindows1252Decoded(bytes, text);
  return text;
}

namespace {

// The characters of bytes, written to to.
void decodeTo(std::string_view bytes, char16_t* to) {
  // Read as unsigned, since a plain char may be signed and a byte from 0x80 up would then be a
  // negative index into the table.
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
#ifdef __SSE2__
  // Most files are ASCII: blocks without a byte above 0x7F are widened as
  // they are, two halves of sixteen bytes tested at once.
  constexpr std::size_t kBlock = 32;
  const __m128i zero = _mm_setzero_si128();
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    // The mask gathers the top bit of each byte, so it is non-zero as soon as one of the 32 bytes
    // is 0x80 or more; the whole block then goes through the table.
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
      for (std::size_t k = 0; k < kBlock; ++k) to[i + k] = kDecode[from[i + k]];
      continue;
    }
    // Interleaving with zero bytes puts a zero high byte after each byte: 0x41 becomes 0x0041.
    // Each store writes eight characters, so the four fill the 32 of the block.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), _mm_unpacklo_epi8(high, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 24), _mm_unpackhi_epi8(high, zero));
  }
#endif
  // Takes the last bytes that fill no block, or all of them where SSE2 is not there.
  for (; i < bytes.size(); ++i) to[i] = kDecode[from[i]];
}

}  // namespace

void appendWindows1252Decoded(std::string_view bytes, Text& out) {
  // An index rather than a pointer, because the resize may move the characters; data() is asked
  // for only afterwards.
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  decodeTo(bytes, out.data() + at);
}

void decodeWindows1252Into(std::string_view bytes, Text& text) {
  // Only what text grows by is filled first: the rest is written over.
  text.resize(bytes.size());
  decodeTo(bytes, text.data());
}

void appendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
  // Most values are ASCII, which is its own UTF-8.
  const auto high = std::find_if(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
  out.append(bytes.begin(), high);
  if (high == bytes.end()) return;
  // Three bytes are the most one input byte can need, as no table entry lies above 0xFFFF.
  out.reserve(out.size() + 3 * static_cast<std::size_t>(bytes.end() - high));
  for (auto at = high; at != bytes.end(); ++at) appendUtf8(kDecode[static_cast<unsigned char>(*at)], out);
}

std::optional<unsigned char> encodeWindows1252Char(char16_t c) {
  // U+0080 to U+009F are left to the search: U+0081 is in the table and gives 0x81, but U+0080 is
  // not and gives nothing.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::size_t firstUnencodable(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) continue;
    if (!encodeWindows1252Char(c)) return i;
  }
  return TextView::npos;
}

bool isWindows1252Encodable(TextView text) { return firstUnencodable(text) == TextView::npos; }

bool appendWindows1252(TextView text, std::string& out) {
  // One byte per character, so this is exactly enough when all of them can be written.
  out.reserve(out.size() + text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    auto byte = encodeWindows1252Char(c);
    if (!byte) return false;
    out.push_back(static_cast<char>(*byte));
  }
  return true;
}

std::string toUtf8(TextView text) {
  // Most texts are ASCII, whose characters are their bytes: copied as they are.
  const auto high = std::find_if(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; });
  // Narrowing to char loses nothing here, as each character before high is below 0x80.
  std::string out(text.begin(), high);
  if (high == text.end()) return out;
  out.reserve(text.size() + 8);
  for (std::size_t i = static_cast<std::size_t>(high - text.begin()); i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i then
      // passes over the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Half a pair on its own has no valid UTF-8, so the replacement character stands in for it.
      cp = 0xFFFD;
    }
    appendUtf8(cp, out);
  }
  return out;
}

Text fromUtf8(std::string_view s) {
  Text out;
  // Enough for any input: no sequence gives more characters than it has bytes, four bytes giving
  // two and a bad byte one.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    // The top bits of the first byte tell the length. A continuation byte, or one from 0xF8 up,
    // matches no case and leaves len at 0, which marks it invalid.
    if (b < 0x80) { cp = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
    // The length is tested against the end before the loop reads on, so a sequence cut short is
    // invalid and not read past.
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates are as invalid as a stray byte.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    // Only one byte is passed over, so that a good character after a broken sequence is kept: 0xE2
    // 0x82 0x41 gives U+FFFD twice and then "A".
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    if (cp >= 0x10000) {
      // The reverse of the sum in toUtf8: U+1F600 leaves 0xF600, which splits into 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace quendrova
