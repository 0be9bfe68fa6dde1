/*
 * Pins two ways of cutting text into lines, each with its own table of inputs and expected pieces.
 * Sequential reading ends a line at CR or CR LF, and a final line end opens no further line.
 * Splitting at CR LF cuts at the pair alone and keeps whatever follows the last one, even if
 * empty. Both work on bytes and on UTF-16 text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textfiles/line_rules.h"

using namespace quendrova;
using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SequentialLineReading : public testing::TestWithParam<LineCase> {};

TEST_P(SequentialLineReading, CutsAtCrAndCrLfOnly) {
  EXPECT_EQ(splitSequentialLines(std::string_view(GetParam().bytes)), GetParam().lines);
}

// "a\r\n\r\n" gives "a" and one empty line, since the second CR LF ends that empty line and starts
// no third. The input with a NUL is built with its length, 5, because a string made from the bare
// literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, SequentialLineReading,
    testing::Values(LineCase{"empty", "", {}}, LineCase{"crlf_final", "a\r\nb\r\n", {"a", "b"}},
                    LineCase{"no_final_line_end", "a\r\nb", {"a", "b"}},
                    LineCase{"cr_alone", "a\rb\r", {"a", "b"}},
                    LineCase{"lone_lf_stays", "a\nb\nc\n", {"a\nb\nc\n"}},
                    LineCase{"cr_cr_empty_line", "a\r\rb", {"a", "", "b"}},
                    LineCase{"crlf_crlf_empty_line", "a\r\n\r\nb", {"a", "", "b"}},
                    LineCase{"double_final_crlf", "a\r\n\r\n", {"a", ""}},
                    LineCase{"cr_then_lf_mixed", "x\ry\nz", {"x", "y\nz"}},
                    LineCase{"lf_cr", "a\n\rb", {"a\n", "b"}},
                    LineCase{"only_crlf", "\r\n", {""}}, LineCase{"nul_bytes", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

class CrLfSplitting : public testing::TestWithParam<LineCase> {};

TEST_P(CrLfSplitting, CutsAtCrLfPairsOnly) {
  EXPECT_EQ(splitAtCrLf(std::string_view(GetParam().bytes)), GetParam().lines);
}

// There is one piece more than there are CR LF pairs: "\r\n\r\n" holds two pairs and gives three
// empty pieces, and empty input gives one. In "a\r\r\nb" only the second CR belongs to a pair, so
// the first stays with "a".
INSTANTIATE_TEST_SUITE_P(
    Table, CrLfSplitting,
    testing::Values(LineCase{"empty_is_one_empty_piece", "", {""}},
                    LineCase{"final_crlf_gives_empty_last", "a\r\nb\r\n", {"a", "b", ""}},
                    LineCase{"no_final_line_end", "a\r\nb", {"a", "b"}},
                    LineCase{"lone_cr_and_lf_stay", "a\rb\nc", {"a\rb\nc"}},
                    LineCase{"cr_cr_lf", "a\r\r\nb", {"a\r", "b"}},
                    LineCase{"crlf_crlf", "\r\n\r\n", {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The characters outside ASCII show that the cuts fall in the same places when the units are
// char16_t.
TEST(LineRules, WorkTheSameOnText) {
  EXPECT_EQ(splitSequentialLines(std::u16string_view(u"ä\r\nö\rü")), (std::vector<std::u16string>{u"ä", u"ö", u"ü"}));
  EXPECT_EQ(splitAtCrLf(std::u16string_view(u"ä\r\nö")), (std::vector<std::u16string>{u"ä", u"ö"}));
}
