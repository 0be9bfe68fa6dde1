/*
 * Exercises the list of text lines with its single optional selection, and its search for the last
 * line that contains a given text. The list is filled by its constructor or by append, and the
 * checks read it back through its lines and the selected index.
 */
#include <gtest/gtest.h>

#include "textfiles/content_list.h"

using namespace quendrova;

TEST(ContentList, SingleSelection) {
  ContentList list(std::vector<Text>(10, u"line"));
  list.select(2);
  list.select(7);
  EXPECT_EQ(list.selected(), 7u);
  list.deselect(2);
  EXPECT_EQ(list.selected(), 7u);
  list.deselect(7);
  EXPECT_FALSE(list.selected());
  list.select(10);  // past the end
  EXPECT_FALSE(list.selected());
}

TEST(ContentList, ClearTakesTheSelectionAndReadsPastTheEndAreEmpty) {
  ContentList list({u"a", u"b", u"c"});
  EXPECT_EQ(list.line(5), u"");
  list.select(1);
  list.clear();
  EXPECT_FALSE(list.selected());
  list.append(u"x");
  list.append(u"y");
  // Index 1 exists again after the two appends, but the selection dropped by clear must not come
  // back with it.
  EXPECT_FALSE(list.selected());
  EXPECT_EQ(list.lines(), (std::vector<Text>{u"x", u"y"}));
  EXPECT_TRUE(list.enabled);
}

struct FindCase {
  const char* name;
  std::vector<Text> lines;
  Text text;
  std::optional<std::size_t> found;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class LastLineContaining : public testing::TestWithParam<FindCase> {};

TEST_P(LastLineContaining, FindsOnlyWithinOneLine) {
  const ContentList list(GetParam().lines);
  EXPECT_EQ(list.lastLineContaining(GetParam().text), GetParam().found);
}

// In across_lines_and_then_within_one, "al" and "pha" would match only if joined, so the search
// goes on to index 0, "xalpha". An empty text matches any line, hence the last one, but finds
// nothing in a list without lines.
INSTANTIATE_TEST_SUITE_P(
    Table, LastLineContaining,
    testing::Values(FindCase{"the_last_of_two", {u"alpha", u"beta", u"alphabet", u"gamma"}, u"alpha", 2u},
                    FindCase{"not_across_two_lines", {u"al", u"pha"}, u"alpha", std::nullopt},
                    FindCase{"across_lines_and_then_within_one", {u"xalpha", u"al", u"pha"}, u"alpha", 0u},
                    FindCase{"past_empty_lines", {u"alpha", u"", u"", u""}, u"alpha", 0u},
                    FindCase{"case_counts", {u"Alpha"}, u"alpha", std::nullopt},
                    FindCase{"empty_text_in_the_last_line", {u"a", u""}, u"", 1u},
                    FindCase{"no_lines", {}, u"", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
