#include <gtest/gtest.h>

#include <unistd.h>

#include "document/load.h"
#include "document/writer.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "textfiles/errors.h"

using namespace quendrova;

class FailedLoad : public testing::TestWithParam<const char*> {};

TEST_P(FailedLoad, LeavesTheStateAndNamesTheReasonInGerman) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "a_folder.mtl");
  EditorState state;
  state.lblPfad = "/previous/file.mtl";
  state.txt_name = u"kept";
  state.txt_Default[2] = u"kept value";
  state.List1.assign({u"kept line", u"second"});
  state.List1.select(1);
  const EditorState before = state;
  const auto path = folder / GetParam();
  EXPECT_THROW(loadMaterialFile(state, path), FileError);
  EXPECT_EQ(state.lblPfad, before.lblPfad);
  EXPECT_EQ(state.txt_name, before.txt_name);
  EXPECT_EQ(state.txt_Default, before.txt_Default);
  EXPECT_EQ(state.chk_locked_or_full, before.chk_locked_or_full);
  EXPECT_EQ(state.List1.lines(), before.List1.lines());
  EXPECT_EQ(state.List1.selected(), 1u);
  EXPECT_EQ(state.lblStatus.rfind(u"Fehler beim Lesen: " + fromUtf8(path.string()) + u": ", 0), 0u)
      << toUtf8(state.lblStatus);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedLoad, testing::Values("missing.mtl", "a_folder.mtl", "no_folder/a.mtl"));

// As a user whom the permission bits bind: root reads any file.
TEST(Load, UnreadableFileIsAFailedLoad) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "x");
  handToUnprivilegedUser(folder.path());
  std::filesystem::permissions(file, std::filesystem::perms::none);
  const int status = runUnprivileged([&] {
    EditorState state;
    try {
      loadMaterialFile(state, file);
    } catch (const FileError&) {
      return state.txt_name == u"St" ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(status, 0) << "1: no FileError; 2: the state changed";
}

TEST(Load, RunsTheStepsOfAnOpenCommand) {
  TempFolder folder;
  EditorState written;
  written.txt_name = u"Loaded";
  written.lblPfad = folder / "a.mtl";
  Speichern(written);
  EditorState state;
  state.List1.enabled = false;
  int calls = 0;
  std::size_t linesWhenCalled = 0;
  loadMaterialFile(state, folder / "a.mtl", [&] {
    ++calls;
    linesWhenCalled = state.List1.count();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(linesWhenCalled, 79u);  // the loaded lines, before the repair
  EXPECT_TRUE(state.List1.enabled);
  EXPECT_EQ(state.lblPfad, folder / "a.mtl");
  EXPECT_EQ(state.lblStatus, u"Text wird defragmentiert...");
  EXPECT_EQ(state.txt_name, u"Loaded");
}

TEST(Load, HasNoLineLimit) {
  TempFolder folder;
  std::string crlf, lf;
  for (int i = 0; i < 40000; ++i) {
    crlf += "line " + std::to_string(i) + "\r\n";
    lf += "line " + std::to_string(i) + "\n";
  }
  EditorState state;
  loadMaterialFile(state, folder.write("crlf.mtl", crlf));
  EXPECT_EQ(state.List1.count(), 40001u);
  loadMaterialFile(state, folder.write("lf.mtl", lf));
  EXPECT_EQ(state.List1.count(), 40001u);
  EXPECT_EQ(state.List1.line(39999), u"line 39999");
}

TEST(Load, BinaryBytesAreText) {
  TempFolder folder;
  std::string bytes;
  for (int b = 255; b >= 0; --b) bytes.push_back(static_cast<char>(b));
  EditorState state;
  loadMaterialFile(state, folder.write("binary.mtl", bytes));
  // Every byte but the line ends comes through, in order.
  Text joined;
  for (const Text& line : state.List1.lines()) joined += line;
  std::string withoutLineEnds;
  for (char c : bytes)
    if (c != '\r' && c != '\n') withoutLineEnds.push_back(c);
  EXPECT_EQ(joined, decodeWindows1252(withoutLineEnds));
}
