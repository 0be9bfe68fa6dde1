/*
 * Pins the values of a freshly constructed EditorState, on which the writer and reader tests build
 * their expected files.
 */
#include <gtest/gtest.h>

#include "document/editor_state.h"

using namespace quendrova;

TEST(EditorState, StartsWithTheDesignValues) {
  const EditorState state;
  EXPECT_EQ(state.txt_name, u"St");
  EXPECT_EQ(state.lbl_PTCName[0], u"PTC_MATERIAL_DESCRIPTION");
  EXPECT_EQ(state.lbl_PTCName[11], u"PTC_XHATCH_FILE");
  EXPECT_EQ(state.txt_Default[0], u"Stahl für Pro/M");
  EXPECT_EQ(state.txt_Default[3], u"");
  EXPECT_EQ(state.txt_Default[9], u"2.100000e+05 MPa");
  // Rows 4, 5 and 6 start with flag 1, which the writer turns into "Access = Locked"; the other
  // nine are written as Full.
  const std::array<int, kParameterCount> flags{0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(state.chk_locked_or_full, flags);
  EXPECT_EQ(state.lbl_Type[4], u"Integer");
  EXPECT_EQ(state.lblPfad, "Pfad");
  EXPECT_EQ(state.lblStatus, u"Status");
  EXPECT_EQ(state.List1.lines(), std::vector<Text>{u"Inhalt der Materialdatei"});
  EXPECT_TRUE(state.List1.enabled);
  EXPECT_EQ(state.Text2, u"Text2");
  EXPECT_EQ(state.txt_P1, u"txt_P1");
  EXPECT_EQ(state.Zeile, u"");
}
