#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/quantity.h"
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

// A window takes its locale from the desktop, and a German one writes numbers
// with a decimal comma: the C library then reads "0.3048" as 0 and writes
// 7.85 as "7,85". The unit database must still read, and every number the
// core writes (into a file, a message, JSON) must keep its point.
class UnderADecimalComma : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::setlocale(LC_NUMERIC, nullptr);
    if (takeCommaLocale()) return;
    // A fresh machine may have none built: build one in the temporary
    // folder, once, before the C library looks there (it keeps what it did
    // not find).
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "quendrova-test-locales";
    if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
      std::filesystem::create_directories(dir);
      const std::string build = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
      if (std::system(build.c_str()) != 0) std::filesystem::remove_all(dir / "de_DE.UTF-8");
    }
    if (const char* path = std::getenv("LOCPATH")) previousPath_ = path;
    ::setenv("LOCPATH", dir.c_str(), 1);
    if (takeCommaLocale()) return;
    GTEST_SKIP() << "no locale with a decimal comma (install the package locales)";
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (previousPath_) ::setenv("LOCPATH", previousPath_->c_str(), 1);
    else ::unsetenv("LOCPATH");
  }

 private:
  static bool takeCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') return true;
    return false;
  }
  std::string previous_;
  std::optional<std::string> previousPath_;
};

TEST_F(UnderADecimalComma, UnitsReadTheirDatabaseAndNumbersKeepTheirPoint) {
  const Units fresh;  // reads its database now, under the comma
  const auto si = fresh.toSi(u"7.850000e-09 tonne/mm^3");
  ASSERT_TRUE(si.has_value());
  EXPECT_NEAR(si->number, 7850, 1e-9);
  EXPECT_DOUBLE_EQ(fresh.toSi(u"1 ft")->number, 0.3048);
  EXPECT_EQ(toUtf8(fresh.writtenLike(*parseQuantity(u"210 GPa"), *parseQuantity(u"2.100000e+05 MPa"))),
            "2.100000e+05 MPa");
  EXPECT_EQ(toUtf8(fresh.writtenLike(*parseQuantity(u"0.5 m"), *parseQuantity(u"12.50 mm"))), "500.00 mm");
  EXPECT_EQ(formatNumber(7850.25), "7850.25");
  EXPECT_EQ(jsonNumber(0.1 + 0.2), 0.3);
}

}  // namespace
}  // namespace quendrova::library
