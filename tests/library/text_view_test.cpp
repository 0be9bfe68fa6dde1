// The one-line-per-parameter view that git diffs.
#include <gtest/gtest.h>

#include "library/text_view.h"
#include "library_test_support.h"
#include "case_name.h"

namespace {

using namespace quendrova::library;

struct ViewCase {
  const char* fixture;
  const char* expected;  // nullptr: the bytes as they are
};
// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of ViewCase; without it a failing case prints as raw bytes.
void PrintTo(const ViewCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.fixture, out); }

class TextView : public testing::TestWithParam<ViewCase> {};

TEST_P(TextView, OneLinePerParameterInFileOrder) {
  const std::string bytes = fixture(GetParam().fixture);
  // A null expected value compares the view with the fixture's own bytes, so the two fault files
  // must come through textView unchanged.
  EXPECT_EQ(textView(bytes), GetParam().expected ? GetParam().expected : bytes);
}

// The doubled backslash puts a backslash and an n into the expected text: a line break inside a
// value shows as these two characters, which keeps the parameter on one line.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TextView,
    testing::Values(
        ViewCase{"multi_line_string_crlf.mtl",
                 "Name = PA66_GF30\n"
                 "PTC_MATERIAL_DESCRIPTION = 'Polyamid 66, 30 % Glasfaser\\nLieferform: Granulat\\nFarbe: schwarz' [Full]\n"
                 "PTC_MASS_DENSITY = 1.360000e-09 tonne/mm^3 [Full]\n"
                 "NOTE = 'O'Brien's test piece' [Full, String]\n"},
        ViewCase{"warn_block_without_type_default_access.mtl",
                 "Name = S235JR\n"
                 "PTC_MATERIAL_DESCRIPTION = 'Baustahl' [Full]\n"
                 "PTC_HARDNESS = [no Access, no Type]\n"
                 "PTC_MASS_DENSITY = 7.85e-09 tonne/mm^3 [Full]\n"
                 "PTC_YOUNG_MODULUS = 2.1e5 MPa [Full]\n"
                 "PTC_POISSON_RATIO = 0.3 [Full]\n"},
        ViewCase{"tabs_blank_lines_and_unknown_lines.mtl",
                 "Name = Grauguss GG-25\n"
                 "PTC_MASS_DENSITY = 7.2e-09 [Full, Unit = tonne/mm^3]\n"
                 "PTC_POISSON_RATIO = 0.26 [Full]\n"},
        ViewCase{"fault_not_a_material_file.mtl", nullptr},
        ViewCase{"fault_unterminated_string.mtl", nullptr}),
    [](const testing::TestParamInfo<ViewCase>& info) {
      const std::string name = info.param.fixture;
      std::string out;
      // "multi_line_string_crlf.mtl" becomes "multilinestringcrlf"; fixtures that differ just in
      // underscores or extension would give the same test name, which GoogleTest rejects.
      for (char c : name.substr(0, name.find('.')))
        if (c != '_') out += c;
      return out;
    });

TEST(TextViewEncoding, IsUtf8FromWindows1252AndFromUtf8Files) {
  // The ü is expected as the UTF-8 bytes C3 BC; in Windows-1252 it is the single byte FC, so bytes
  // passed through unconverted would not match.
  EXPECT_NE(textView(fixture("editor_layout_crlf.mtl")).find("'Stahl f\xc3\xbcr Pro/M'"), std::string::npos);
  EXPECT_NE(textView(fixture("utf8_byte_order_mark.mtl")).find("'Messing f\xc3\xbcr Drehteile, \xc2\xb5-Toleranzen'"),
            std::string::npos);
}

}  // namespace
