/*
 * Runs the find verb on a small tree of empty files and checks which paths it prints and with
 * which exit status. The fixture rebuilds the tree for each test, and paths are compared as sorted
 * lists, with the order between a folder and its sub-folders checked separately. Wrong command
 * lines need no tree and are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cli.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // Each separator ends a part: "a\nb\n" gives "a" and "b" and leaves from at 4, the size of the
  // text.
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  // Text after the last separator is not returned, so it is reported here. Empty text passes and
  // gives no parts.
  EXPECT_EQ(from, text.size()) << "output does not end in the separator";
  return parts;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class FindCommand : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a.mtl", "B.MTL", "notes.txt", ".hidden.mtl", "sub/c.Mtl", "sub/deeper/d.mtl",
                             "sub/deeper/e.txt", "new\nline.mtl"}) {
      fs::create_directories(fs::path(root + "/" + file).parent_path());
      std::ofstream{root + "/" + file};
    }
  }
  std::vector<std::string> under(std::vector<std::string> relative) const {
    for (std::string& path : relative) path = root + "/" + path;
    return sorted(relative);
  }

  TempFolder temp;
  // Takes its value from temp, so it must stay declared after it.
  std::string root = temp.path().string();
};

TEST_F(FindCommand, PrintsTheFullPathOfEveryMaterialFileInEitherCase) {
  const CliRun run = runCli({"find", root});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The name with a line end spans two lines here; --null keeps it whole.
  std::vector<std::string> expected = under({"a.mtl", "B.MTL", ".hidden.mtl", "sub/c.Mtl", "sub/deeper/d.mtl", "new"});
  // The second half of the split name has no folder in front, so it is added after under() has
  // prefixed the others.
  expected.push_back("line.mtl");
  EXPECT_EQ(sorted(split(run.out, '\n')), sorted(expected));
  // A folder's matches come before those of its sub-folders.
  EXPECT_LT(run.out.find("/sub/c.Mtl"), run.out.find("/sub/deeper/d.mtl"));
  EXPECT_LT(run.out.find("/a.mtl"), run.out.find("/sub/c.Mtl"));
}

TEST_F(FindCommand, OptionsAndPattern) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  // Patterns ignore case and apply to folder names too: "d*" finds the folder sub/deeper as well
  // as d.mtl. That case also passes root with a slash at its end, which must not appear doubled in
  // the output.
  const std::vector<Case> cases = {
      {{"find", "--null", root}, {"a.mtl", "B.MTL", ".hidden.mtl", "sub/c.Mtl", "sub/deeper/d.mtl", "new\nline.mtl"}},
      {{"find", "--null", "--no-recurse", root}, {"a.mtl", "B.MTL", ".hidden.mtl", "new\nline.mtl"}},
      {{"find", "--null", root, "*.TXT"}, {"notes.txt", "sub/deeper/e.txt"}},
      {{"find", "--null", root, "?"}, {}},
      {{"find", "--null", root + "/", "d*"}, {"sub/deeper", "sub/deeper/d.mtl"}},
  };
  for (const Case& c : cases) {
    const CliRun run = runCli(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sorted(split(run.out, '\0')), under(c.expected)) << c.args[c.args.size() - 1];
  }
}

TEST_F(FindCommand, MissingFolderPrintsNothingAndSucceeds) {
  const CliRun run = runCli({"find", root + "/missing"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(FindCommandUsage, WrongCommandLinesExitWithTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"find"}, {"find", ""}, {"find", "--recurse", "/tmp"}, {"find", "/tmp", "*.mtl", "extra"}}) {
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

}  // namespace
