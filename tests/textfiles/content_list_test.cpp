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
  EXPECT_FALSE(list.selected());
  EXPECT_EQ(list.lines(), (std::vector<Text>{u"x", u"y"}));
  EXPECT_TRUE(list.enabled);
}
