/*
 * Checks the conversions between Windows-1252 bytes, UTF-16 text and UTF-8 in both directions.
 * Decoding accepts all 256 byte values, while encoding can refuse a character, so the round trip
 * starts from bytes. The variants that append or decode into an existing string are held against
 * the plain decoder or a hand-built text. A table pins single pairs of byte and character both
 * ways.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "case_name.h"
#include "textfiles/codepage.h"

using namespace quendrova;

TEST(Codepage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const Text text = decodeWindows1252(all);
  // One character per byte, so positions in the bytes and in the text agree. ASSERT stops here,
  // because the comparison below says little once the sizes differ.
  ASSERT_EQ(text.size(), 256u);
  std::string back;
  ASSERT_TRUE(appendWindows1252(text, back));
  EXPECT_EQ(back, all);
}

// ASCII is widened in blocks; a byte above 0x7F anywhere in one, at any
// offset of what is appended to, is decoded all the same.
TEST(Codepage, AHighByteAtAnyPlaceOfALongTextIsDecoded) {
  // Moving the one high byte through all 40 places puts it at the start, middle and end of a
  // block, and in a remainder shorter than a block. The "xy" already in the text must stay, so
  // byte 0 lands at index 2.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string bytes(40, 'a');
    bytes[at] = static_cast<char>(0x80);
    Text expected = u"xy" + Text(40, u'a');
    expected[2 + at] = u'€';
    Text text = u"xy";
    appendWindows1252Decoded(bytes, text);
    EXPECT_EQ(text, expected) << "byte " << at;
  }
}

// Decoding into a text that held a longer, a shorter or an equally long
// text leaves exactly the decoded characters.
TEST(Codepage, DecodingIntoAUsedTextReplacesAllOfIt) {
  const std::string bytes = "Stahl f\xFCr Tr\xE4ger, 16 Zeichen und mehr";
  const Text expected = decodeWindows1252(bytes);
  for (const Text& before : {Text(), Text(3, u'x'), Text(expected.size(), u'x'), Text(200, u'x')}) {
    Text text = before;
    decodeWindows1252Into(bytes, text);
    EXPECT_EQ(text, expected) << "after " << before.size() << " characters";
  }
}

TEST(Codepage, BytesGoToUtf8AsTheirDecodedText) {
  std::string all = "ascii first ";
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const std::string& bytes : {std::string(), std::string("plain"), all}) {
    // Starting from "x" shows that the bytes are appended, even when the input is empty.
    std::string utf8 = "x";
    appendWindows1252AsUtf8(bytes, utf8);
    EXPECT_EQ(utf8, "x" + toUtf8(decodeWindows1252(bytes)));
  }
}

struct ByteAndCharacter {
  unsigned char byte;
  char16_t character;
};
// GoogleTest finds this overload through the parameter's type and uses it to print the value. The
// pair 0xFC and ü prints as 0xFC_U+00FC.
void PrintTo(const ByteAndCharacter& c, std::ostream* out) {
  char name[24];
  std::snprintf(name, sizeof name, "0x%02X_U+%04X", unsigned(c.byte), unsigned(c.character));
  *out << name;
}

class CodepageMapping : public testing::TestWithParam<ByteAndCharacter> {};

TEST_P(CodepageMapping, DecodesAndEncodesTheSamePair) {
  const auto [byte, character] = GetParam();
  EXPECT_EQ(decodeWindows1252(std::string(1, static_cast<char>(byte))), Text(1, character));
  EXPECT_EQ(encodeWindows1252Char(character), byte);
}

INSTANTIATE_TEST_SUITE_P(Table, CodepageMapping,
                         testing::Values(ByteAndCharacter{0xFC, u'ü'}, ByteAndCharacter{0x80, u'€'},
                                         ByteAndCharacter{0x9F, u'Ÿ'}, ByteAndCharacter{0x8A, u'Š'},
                                         ByteAndCharacter{0x81, 0x0081}, ByteAndCharacter{0x8D, 0x008D},
                                         ByteAndCharacter{0x8F, 0x008F}, ByteAndCharacter{0x90, 0x0090},
                                         ByteAndCharacter{0x9D, 0x009D}, ByteAndCharacter{0x00, 0x0000},
                                         ByteAndCharacter{0xA0, 0x00A0}, ByteAndCharacter{0xFF, u'ÿ'}));

TEST(Codepage, CharactersOutsideTheCodePageAreRefusedNotReplaced) {
  // U+0080 is refused although byte 0x80 exists, because that byte stands for the euro sign,
  // U+20AC. U+20AD is its direct neighbour, and U+D800 is half of a surrogate pair.
  for (char16_t c : {char16_t(0x0080), char16_t(0x0100), char16_t(0x20AD), char16_t(0xD800), u'Ω'})
    EXPECT_FALSE(encodeWindows1252Char(c)) << int(c);
  const Text text = u"ab€Ωc";
  // The index counts from zero: a, b and € can be encoded at 0 to 2, so Ω at 3 is the first that
  // cannot.
  EXPECT_EQ(firstUnencodable(text), 3u);
  std::string out;
  EXPECT_FALSE(appendWindows1252(text, out));
  // A refusal does not undo the append: what came before the refused character stays in the
  // output, and the c behind it is never reached.
  EXPECT_EQ(out, "ab\x80");
}

TEST(Codepage, Utf8ConversionKeepsTextAndReplacesBadBytes) {
  const Text text = u"Stahl für Pro/M €";
  EXPECT_EQ(fromUtf8(toUtf8(text)), text);
  EXPECT_EQ(toUtf8(u"ü"), "\xC3\xBC");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  EXPECT_EQ(fromUtf8("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(fromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}
