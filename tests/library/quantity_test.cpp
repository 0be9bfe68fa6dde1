/*
 * Checks how a value's text is read, typed, converted and compared. parseQuantity splits the text
 * into a number, a unit and a count of significant digits, or gives an empty optional. writtenLike
 * and same each take two such results: one rewrites a value in the unit and style of the other,
 * the second tells whether both mean the same amount. guessType works on the text itself. Number
 * reading is also held against std::from_chars, bit for bit, on chosen and on random digits.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "library/quantity.h"
#include "library/units.h"
#include "case_name.h"

namespace quendrova::library {
namespace {

const Units& units() { return Units::shared(); }

struct GrammarCase {
  const char16_t* value;
  bool number;
  double expected;
  const char16_t* unit;
  // Zeros at the end count only when there is a decimal point: 7850 has 3 digits and 100 has 1,
  // but 7.850000e-09 has 7. Zeros in front do not count, so 0.00250 has 3.
  int digits;  // significant
};
void PrintTo(const GrammarCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.value, out); }

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, SplitsNumberAndUnit) {
  const auto q = parseQuantity(GetParam().value);
  ASSERT_EQ(q.has_value(), GetParam().number) << toUtf8(GetParam().value);
  if (!q) return;
  EXPECT_DOUBLE_EQ(q->number, GetParam().expected);
  EXPECT_EQ(q->unit, GetParam().unit);
  EXPECT_EQ(q->significantDigits, GetParam().digits) << toUtf8(GetParam().value);
}

// The unit may follow with or without a blank: 1.2e-07/C gives /C and 100MPa gives MPa. Text such
// as 1.2.3 or 12-A is refused whole instead of being read as 1.2 or 12 with a rest. inf and nan,
// which from_chars would take, and 1e999, which no double holds, are refused too.
INSTANTIATE_TEST_SUITE_P(Table, Grammar,
                         ::testing::Values(GrammarCase{u"7.850000e-09", true, 7.85e-9, u"", 7},
                                           GrammarCase{u"+2.1E+05 MPa ", true, 2.1e5, u"MPa", 2},
                                           GrammarCase{u"1.2e-07/C", true, 1.2e-7, u"/C", 2},
                                           GrammarCase{u".5", true, 0.5, u"", 1},
                                           GrammarCase{u"5.", true, 5, u"", 1},
                                           GrammarCase{u"7850 kg/m^3", true, 7850, u"kg/m^3", 3},
                                           GrammarCase{u"0.00250", true, 0.0025, u"", 3},
                                           GrammarCase{u"100MPa", true, 100, u"MPa", 1},
                                           GrammarCase{u"1.2.3", false, 0, u"", 0},
                                           GrammarCase{u"1,5", false, 0, u"", 0},
                                           GrammarCase{u"12-A", false, 0, u"", 0},
                                           GrammarCase{u"inf", false, 0, u"", 0},
                                           GrammarCase{u"nan", false, 0, u"", 0},
                                           GrammarCase{u"-", false, 0, u"", 0},
                                           GrammarCase{u"1e999", false, 0, u"", 0},
                                           GrammarCase{u"'7.85e-09'", false, 0, u"", 0}));

// TEST and TEST_P can share the name Grammar because the cases above are registered as
// Table/Grammar; a filter of Grammar.* runs only the plain tests.
TEST(Grammar, SaysWhyAValueIsNoNumber) {
  EXPECT_EQ(whyNotAQuantity(u"0,25"), "\"0,25\" has a decimal comma (write 0.25)");
  EXPECT_EQ(whyNotAQuantity(u"7,85e-09 tonne/mm^3"), "\"7,85e-09 tonne/mm^3\" has a decimal comma (write 7.85e-09 tonne/mm^3)");
  EXPECT_EQ(whyNotAQuantity(u"abc"), "\"abc\" is not a number");
  // The empty answer means the number is fine. Mpa is no known unit, but that comes out only
  // later, when writtenLike refuses it.
  EXPECT_EQ(whyNotAQuantity(u"2e5 Mpa"), "");
}

// from_chars of the number's ASCII text, as bits; nothing when it fails.
std::optional<std::uint64_t> fromCharsBits(const std::string& text) {
  double number = 0;
  // from_chars takes a minus but no leading plus, so the plus is stepped over.
  const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
  // A number followed by anything else counts as a failure, as does an overflow. from_chars itself
  // accepts inf and nan, so isfinite is needed to turn them down.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
  // Bits tell -0 from 0, which == on doubles would call equal.
  std::uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  return bits;
}

// Every number reads bit for bit as from_chars reads it, whichever way it is read.
void expectSameBitsAsFromChars(const std::string& text) {
  const auto q = parseQuantity(fromUtf8(text));
  const auto expected = fromCharsBits(text);
  // Both must also fail on the same texts, such as 1.8e308. An ASSERT leaves this helper only, so
  // the caller's loop goes on with the next text.
  ASSERT_EQ(q.has_value(), expected.has_value()) << text;
  if (!q) return;
  std::uint64_t bits;
  std::memcpy(&bits, &q->number, sizeof bits);
  EXPECT_EQ(bits, *expected) << text;
}

// 9007199254740993 is 2^53 + 1 and lies midway between two doubles, so it has to round to the even
// one, 9007199254740992. Some numbers of 20 digits no longer fit an unsigned 64-bit integer, and
// 10^22 is the last power of ten that a double holds exactly.
TEST(Grammar, ReadsNumbersBitForBitAsFromChars) {
  // Around the borders of exact reading: 2^53, 19 and 20 digits, 10^22,
  // signed zeros, subnormals and the largest double.
  for (const char* text : {"9007199254740992", "9007199254740993", "9007199254740991e1", "900719925474099.3",
                           "1234567890123456789", "12345678901234567890", "0.000000000000000000001234",
                           "1e22", "1e23", "1e-22", "1e-23", "123456789e22", "-0", "-0.0e-5", "0e99999", "+0.",
                           "0.1", "0.3", "-2.5e-3", "7.850000e-09", "2.100000E+05", "000000000000000000000012.5",
                           "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "1.8e308",
                           "5.", ".5", "-.5", "1.e5", "3.14159265358979323846264338327950288"})
    expectSameBitsAsFromChars(text);
  // The seed is fixed and the standard defines this generator's sequence, so each run tries the
  // same texts.
  std::mt19937_64 random(16);
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 24);
    // Ranges from -1 to digits. With 4 digits, 0 gives .dddd and 3 gives ddd.d, while 4 is past
    // the loop's last turn and adds no point either. The cast comes before the subtraction because
    // the generator's results are unsigned and 0 - 1 would wrap.
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
    expectSameBitsAsFromChars(text);
  }
}

struct TypeCase {
  const char16_t* value;
  const char16_t* type;
};
void PrintTo(const TypeCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.value, out); }

class TypeGuesses : public ::testing::TestWithParam<TypeCase> {};

// A unit makes a whole number Real, as in 100MPa, while a rest that is no unit, as in 3 mm Blech,
// makes the whole value a String. Empty text is a String as well.
TEST_P(TypeGuesses, FollowTheGrammar) { EXPECT_EQ(guessType(GetParam().value, units()), GetParam().type); }

INSTANTIATE_TEST_SUITE_P(Table, TypeGuesses,
                         ::testing::Values(TypeCase{u"9", u"Integer"}, TypeCase{u"-12", u"Integer"},
                                           TypeCase{u"7.85e-09", u"Real"}, TypeCase{u"2.1e5 MPa", u"Real"},
                                           TypeCase{u"100MPa", u"Real"}, TypeCase{u".5", u"Real"},
                                           TypeCase{u"3 mm Blech", u"String"}, TypeCase{u"NONE", u"String"},
                                           TypeCase{u"1.2.3", u"String"}, TypeCase{u"", u"String"}));

struct WriteCase {
  const char16_t* given;
  const char16_t* file;     // the file's value, whose unit and style the result takes
  const char16_t* written;
};
void PrintTo(const WriteCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(std::u16string(c.given) + u" like " + c.file, out); }

class IntoFileUnits : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IntoFileUnits, ConvertAndKeepTheStyle) {
  const auto given = parseQuantity(GetParam().given), like = parseQuantity(GetParam().file);
  ASSERT_TRUE(given && like);
  EXPECT_EQ(toUtf8(units().writtenLike(*given, *like)), toUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntoFileUnits,
    ::testing::Values(WriteCase{u"7850 kg/m^3", u"8.080000e-09 tonne/mm^3", u"7.850000e-09 tonne/mm^3"},
                      WriteCase{u"7850 kg/m^3", u"8.08e-09 tonne/mm^3", u"7.85e-09 tonne/mm^3"},
                      WriteCase{u"7853.7 kg/m^3", u"8.08e-09 tonne/mm^3", u"7.8537e-09 tonne/mm^3"},
                      WriteCase{u"7.85 g/cm^3", u"7.2e-03 g/mm^3", u"7.85e-03 g/mm^3"},
                      WriteCase{u"7850 kg/m^3", u"0.28 lbm/in^3", u"0.284 lbm/in^3"},
                      WriteCase{u"7850 kg/m^3", u"0.28 lb/in^3", u"0.284 lb/in^3"},
                      WriteCase{u"210 GPa", u"2.000000e+05 MPa", u"2.100000e+05 MPa"},
                      WriteCase{u"30e6 psi", u"2.000000e+05 MPa", u"2.068427e+05 MPa"},
                      WriteCase{u"2.1e11 Pa", u"2E+8 kPa", u"2.1E+8 kPa"},
                      WriteCase{u"1.2e-5 /C", u"1.100000e-05 /F", u"6.666667e-06 /F"},
                      WriteCase{u"1.2e-5 1/K", u"1.100000e-05 /C", u"1.200000e-05 /C"},
                      WriteCase{u"6.67e-6 /F", u"1.1e-05/C", u"1.20e-05/C"},
                      WriteCase{u"68 F", u"2.000000e+01 C", u"2.000000e+01 C"},
                      WriteCase{u"100 C", u"32 F", u"212 F"},
                      WriteCase{u"293.15 K", u"25.0 C", u"20.00 C"},
                      // More digits than a double holds are not made up.
                      WriteCase{u"999999999999000.000000", u"1.000000", u"999999999999000.000000"},
                      WriteCase{u"7.8500055555555555555555555555 g/cm^3", u"1 kg/m^3", u"7850.00555555555 kg/m^3"},
                      WriteCase{u"1 kg/m^3", u"1.000000000000000000000000000000000000000000000000000000000000000e-09 tonne/mm^3",
                                u"1.000000000000000000000000000000000000000000000000000000000000000e-12 tonne/mm^3"}));

TEST(IntoFileUnits, RefuseOtherKindsAndUnknownUnits) {
  const auto density = *parseQuantity(u"7.85e-09 tonne/mm^3");
  try {
    units().writtenLike(*parseQuantity(u"210 GPa"), density);
    FAIL() << "a pressure was written as a density";
  } catch (const QuantityError& e) {
    EXPECT_STREQ(e.what(), "GPa is a pressure or stress, not a density as tonne/mm^3");
  }
  // Unit names are case-sensitive: Mpa is not taken for MPa.
  EXPECT_THROW(units().writtenLike(*parseQuantity(u"2e5 Mpa"), *parseQuantity(u"1 MPa")), QuantityError);
}

struct SameCase {
  const char16_t* a;
  const char16_t* b;
  bool same;
};
void PrintTo(const SameCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(std::u16string(c.a) + u" vs " + c.b, out); }

class SameQuantity : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameQuantity, AsFarAsTheDigitsTell) {
  EXPECT_EQ(units().same(*parseQuantity(GetParam().a), *parseQuantity(GetParam().b)), GetParam().same)
      << toUtf8(GetParam().a) << " / " << toUtf8(GetParam().b);
}

// 30e6 psi is about 206842.72 MPa and so equals 2.068427e+05 to its seven digits, while
// 2.068437e+05 differs from that in the sixth. 7850 kg/m^3 is not 7.9e-09 tonne/mm^3, although
// 7.85 could be rounded to 7.9. The last two texts are identical, yet "N/mm^2 roughly" is no known
// unit, so they do not count as the same.
INSTANTIATE_TEST_SUITE_P(Table, SameQuantity,
                         ::testing::Values(SameCase{u"4.5e4 kPa", u"4.5e1 MPa", true},
                                           SameCase{u"7.8 g/cm^3", u"7.8e-06 kg/mm^3", true},
                                           SameCase{u"30e6 psi", u"2.068427e+05 MPa", true},
                                           SameCase{u"20 C", u"68 F", true},
                                           SameCase{u"7.85e-09", u"7.850000e-09", true},
                                           SameCase{u"30e6 psi", u"31e6 psi", false},
                                           SameCase{u"0.3", u"0.31", false},
                                           SameCase{u"7850 kg/m^3", u"7.9e-09 tonne/mm^3", false},
                                           SameCase{u"2.068427e+05 MPa", u"2.068437e+05 MPa", false},
                                           SameCase{u"7.85e-09 tonne/mm^3", u"7.85e-06 tonne/mm^3", false},
                                           SameCase{u"1 MPa", u"1 kg/m^3", false},
                                           SameCase{u"1 N/mm^2 roughly", u"1 N/mm^2 roughly", false}));

}  // namespace
}  // namespace quendrova::library
