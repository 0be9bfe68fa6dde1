#pragma once
// The 8-bit code page of material files: Windows-1252, one byte per character.
// These are the only places where bytes become text and text becomes bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrova {

using Text = std::u16string;
using TextView = std::u16string_view;

// Each byte becomes one 16-bit character. Never fails: the five bytes that the
// code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the control
// characters of the same number, so every byte value survives a round trip.
Text decodeWindows1252(std::string_view bytes);
// The same, appended to out.
void appendWindows1252Decoded(std::string_view bytes, Text& out);
// The same, in place of what text held: its characters are written over,
// not cleared first, so that a reused text costs one pass.
void decodeWindows1252Into(std::string_view bytes, Text& text);

// The byte for one character, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> encodeWindows1252Char(char16_t c);

// Whether every character of the text can be written.
bool isWindows1252Encodable(TextView text);

// Index of the first character the code page cannot hold, or npos.
std::size_t firstUnencodable(TextView text);

// Appends the bytes of the text to out. Returns false, leaving out with the
// bytes of the characters before it, at the first character it cannot hold.
bool appendWindows1252(TextView text, std::string& out);

// The UTF-8 of the text that bytes decode to, toUtf8(decodeWindows1252(bytes)),
// appended to out in one pass.
void appendWindows1252AsUtf8(std::string_view bytes, std::string& out);

// Text to and from the UTF-8 of terminals, JSON and Qt. Invalid UTF-8 input
// becomes U+FFFD per bad byte.
std::string toUtf8(TextView text);
Text fromUtf8(std::string_view utf8);

}  // namespace quendrova
