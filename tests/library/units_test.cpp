#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/units.h"
#include "case_name.h"

namespace quendrova::library {
namespace {

const Units& units() {
  static const Units shared;
  return shared;
}

struct ConversionCase {
  const char16_t* value;
  double si;
  const char* unit;
};
void PrintTo(const ConversionCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.value, out); }

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversions, GiveSiValues) {
  const auto si = units().toSi(GetParam().value);
  ASSERT_TRUE(si.has_value()) << toUtf8(GetParam().value);
  EXPECT_NEAR(si->number, GetParam().si, std::abs(GetParam().si) * 1e-9 + 1e-12) << toUtf8(GetParam().value);
  EXPECT_EQ(si->unit, GetParam().unit) << toUtf8(GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Conversions,
    ::testing::Values(ConversionCase{u"7.85e-06 kg/mm^3", 7850, "kg/m^3"},
                      ConversionCase{u"7.85 g / cm^3", 7850, "kg/m^3"},
                      ConversionCase{u"7.850000e-09 tonne/mm^3", 7850, "kg/m^3"},
                      ConversionCase{u"7.345e-4 lbf sec^2/in^4", 7.345e-4 * 4.4482216152605 / (0.0254 * 0.0254 * 0.0254 * 0.0254), "kg/m^3"},
                      ConversionCase{u"2.1e2 kg / (mm sec^2)", 2.1e5, "Pa"},
                      ConversionCase{u"2.100000e+05 MPa", 2.1e11, "Pa"},
                      ConversionCase{u"30e6 psi", 30e6 * 6894.757293168361, "Pa"},
                      ConversionCase{u"1.200000e-05 /C", 1.2e-5, "1/K"},
                      ConversionCase{u"1e-05 1 / F", 1.8e-5, "1/K"},
                      ConversionCase{u"20 C", 293.15, "K"},
                      ConversionCase{u"212 F", 373.15, "K"},
                      ConversionCase{u"896 J/(kg K)", 896, "J/(kg K)"},
                      ConversionCase{u"8.96e+08 mm^2/(sec^2 C)", 896, "J/(kg K)"},
                      ConversionCase{u"3.000000e-01", 0.3, ""},
                      ConversionCase{u"  -4.5  ", -4.5, ""}));

TEST(Conversions, UnknownUnitsAndNonNumbersGiveNothing) {
  EXPECT_FALSE(units().toSi(u"1 furlongs per fortnight squared").has_value());
  EXPECT_FALSE(units().toSi(u"NONE").has_value());
  EXPECT_FALSE(units().toSi(u"").has_value());
}

// A thread remembers the last unit texts in a few slots: many texts, whose
// slots must collide, and texts on both sides of the longest a slot holds,
// keep their own answers in any order.
TEST(Conversions, ManyUnitTextsKeepTheirOwnAnswers) {
  std::vector<std::pair<Text, std::optional<std::string>>> cases;  // unit, its base
  for (int power = 1; power <= 90; ++power) {
    const std::string digits = std::to_string(power);
    cases.push_back({u"m^" + fromUtf8(digits), power == 1 ? "m" : "m" + digits});
    cases.push_back({u"qx" + fromUtf8(digits), std::nullopt});
  }
  for (const Text& blanks : {Text(u"        "), Text(u"         "), Text(u"          ")})
    cases.push_back({u"kg /" + blanks + u"(mm sec^2)", "m-1.kg.s-2"});  // 22, 23 and 24 characters
  for (int round = 0; round < 2; ++round) {
    for (const auto& [unit, base] : cases) {
      const auto si = units().toSiView(1, unit);
      ASSERT_EQ(si.has_value(), base.has_value()) << toUtf8(unit);
      if (base) {
        EXPECT_EQ(si->base, *base) << toUtf8(unit);
      }
    }
    std::reverse(cases.begin(), cases.end());
  }
}

// A slot of one Units is never another's: each gives its own conversions,
// which live as long as it does.
TEST(Conversions, EachUnitsHasItsOwnRecentUnits) {
  for (int i = 0; i < 3; ++i) {
    const Units own;
    const auto si = own.toSiView(2, u"MPa");
    ASSERT_TRUE(si.has_value());
    EXPECT_EQ(si->number, 2e6);
    EXPECT_EQ(si->unit, "Pa");
  }
}

struct SpellingCase {
  const char16_t* unit;
  const char* spelling;
};
void PrintTo(const SpellingCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.spelling, out); }

class Spellings : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(Spellings, MapDegreesAndSeconds) { EXPECT_EQ(udunitsSpelling(GetParam().unit), GetParam().spelling); }

INSTANTIATE_TEST_SUITE_P(Table, Spellings,
                         ::testing::Values(SpellingCase{u"/C", "1/degC"}, SpellingCase{u"1 / F", "1 / degF"},
                                           SpellingCase{u"lbf sec^2/in^4", "lbf s^2/in^4"},
                                           SpellingCase{u"kg / (mm sec^2)", "kg / (mm s^2)"},
                                           SpellingCase{u"Cal", "Cal"}, SpellingCase{u"MPa", "MPa"}));

}  // namespace
}  // namespace quendrova::library
