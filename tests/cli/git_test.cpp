// Material files in a git repository: the per-parameter diff and the merge
// driver as git runs them, and git-setup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run_cli.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCliFixtures = QUENDROVA_FIXTURES;
const fs::path kLibraryFixtures = kCliFixtures / ".." / ".." / "library" / "fixtures";


void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// The text with from (which must occur) replaced once by to.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced, so from must hold enough text to single out the right
  // place. When it is missing, the test fails but goes on with the text unchanged.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A fresh repository set up by git-setup, with its own home folder so that
// no setting of the machine's user takes part; the test runs inside it.
class GitRepository : public testing::Test {
 protected:
  // The environment is set before the first git command, because child processes inherit it as it
  // is when they start. With XDG_CONFIG_HOME unset, git falls back to .config/git below the new
  // home folder.
  void SetUp() override {
    home_ = root_ / "home";
    repo_ = root_ / "repo";
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", (home_ / ".gitconfig").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // The branch name is given so that "checkout main" works whatever default git was built with.
    ASSERT_EQ(runProgram("git", {"init", "-q", "-b", "main", repo_.string()}).status, 0);
    // The new home folder holds no identity, and git refuses to commit without one.
    git({"config", "user.name", "Test"});
    git({"config", "user.email", "test@example.com"});
    previous_ = fs::current_path();
    fs::current_path(repo_);
  }
  // Leaves the repository before temp_ is destroyed and restores the folder for the tests that
  // follow.
  void TearDown() override { fs::current_path(previous_); }

  CliRun git(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", repo_.string()});
    return runProgram("git", args);
  }
  // Differs from SetUp only in case: GoogleTest calls SetUp by itself, while a test calls this one
  // when it wants git-setup already done. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void setUp() {
    const CliRun setup = runCli({"git-setup"});
    ASSERT_EQ(setup.status, 0) << setup.err;
  }
  void commit(const std::string& file, const std::string& bytes, const std::string& message) {
    writeBytes(repo_ / file, bytes);
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    const CliRun run = git({"commit", "-q", "-m", message});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Commits ours on main and theirs on a branch, both from base, and merges the branch.
  CliRun mergeBranches(const std::string& file, const std::string& base, const std::string& ours,
                       const std::string& theirs) {
    commit(file, base, "base");
    git({"checkout", "-q", "-b", "theirs"});
    commit(file, theirs, "theirs");
    git({"checkout", "-q", "main"});
    commit(file, ours, "ours");
    // Since main gained a commit after the branch was made, git cannot fast-forward and has to
    // merge the file's contents. The status is 0 for a clean merge and 1 for a conflict.
    return git({"merge", "-q", "--no-edit", "theirs"});
  }
  std::string bytes(const std::string& file) const { return readBytes(repo_ / file); }

  TempFolder temp_;
  // root_ copies the path of temp_ and so must be declared after it; the other paths are filled in
  // by SetUp.
  fs::path root_ = temp_.path(), home_, repo_, previous_;
};

// Read while the globals are initialised, which works because the folder constants stand above in
// the same source file and are ready first.
const std::string kSteel = readBytes(kLibraryFixtures / "editor_layout_crlf.mtl");
const std::string kWavefront = readBytes(kCliFixtures / "wavefront_two_materials.mtl");

// The lines of a diff that say what changed.
std::string changedLines(const std::string& diff) {
  std::string out;
  std::size_t at = 0;
  while (at < diff.size()) {
    // For a last line without a line end, find gives npos and min turns it into the size of the
    // text; at then passes the size and the loop ends.
    const std::size_t end = std::min(diff.find('\n', at), diff.size());
    const std::string line = diff.substr(at, end - at);
    // The "+++" and "---" headers name files rather than changes. An empty line is dropped as
    // well, since line[0] of an empty string is the null character.
    if ((line[0] == '+' || line[0] == '-') && line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0)
      out += line + "\n";
    at = end + 1;
  }
  return out;
}

TEST_F(GitRepository, DiffNamesTheParameterThatChanged) {
  setUp();
  commit("steel.mtl", kSteel, "steel");
  // Left uncommitted, so that git diff has a working copy to compare with the commit; the commit
  // further down shows that log -p gives the same lines.
  writeBytes(repo_ / "steel.mtl", edited(kSteel, "Default = 7.850000e-09", "Default = 7.900000e-09"));
  const CliRun diff = git({"diff"});
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_EQ(changedLines(diff.out),
            "-PTC_MASS_DENSITY = 7.850000e-09 [Full]\n+PTC_MASS_DENSITY = 7.900000e-09 [Full]\n");
  git({"commit", "-q", "-a", "-m", "denser"});
  EXPECT_EQ(changedLines(git({"log", "-p", "-1"}).out),
            "-PTC_MASS_DENSITY = 7.850000e-09 [Full]\n+PTC_MASS_DENSITY = 7.900000e-09 [Full]\n");
}

TEST_F(GitRepository, BranchesChangingDifferentParametersMergeCleanly) {
  setUp();
  const std::string ours = edited(kSteel, "Default = 7.850000e-09", "Default = 7.900000e-09");
  const std::string theirs =
      edited(kSteel, "Default = 2.100000e+05 MPa\r\n  Access = Full", "Default = 2.100000e+05 MPa\r\n  Access = Locked");
  const CliRun merge = mergeBranches("steel.mtl", kSteel, ours, theirs);
  EXPECT_EQ(merge.status, 0) << merge.out << merge.err;
  // The expected file carries both edits and is otherwise equal to the base, so the merge must
  // also keep the CRLF line ends.
  EXPECT_EQ(bytes("steel.mtl"), edited(ours, "Default = 2.100000e+05 MPa\r\n  Access = Full",
                                       "Default = 2.100000e+05 MPa\r\n  Access = Locked"));
}

TEST_F(GitRepository, OneParameterChangedTwoWaysIsMarkedAlone) {
  setUp();
  // Ours changes two parameters and theirs only the density. The change from 3.0e-01 to 2.9e-01
  // must therefore arrive outside the conflict markers.
  const std::string ours = edited(edited(kSteel, "Default = 7.850000e-09", "Default = 7.900000e-09"),
                                  "Default = 3.000000e-01", "Default = 2.900000e-01");
  const std::string theirs = edited(kSteel, "Default = 7.850000e-09", "Default = 7.800000e-09");
  const CliRun merge = mergeBranches("steel.mtl", kSteel, ours, theirs);
  EXPECT_EQ(merge.status, 1);
  const std::string block = "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.900000e-09\r\n"
                            "  Access = Full\r\n},\r\n";
  // The markers enclose the parameter's whole block from brace to brace, although only its Default
  // line differs, and they end in CRLF like the rest of the file.
  EXPECT_EQ(bytes("steel.mtl"),
            edited(ours, block,
                   "<<<<<<< ours\r\n" + block + "=======\r\n" + edited(block, "7.900000e-09", "7.800000e-09") +
                       ">>>>>>> theirs\r\n"));
}

TEST_F(GitRepository, ForeignMtlFilesDiffAndMergeAsText) {
  setUp();
  const std::string ours = edited(kWavefront, "Ns 250.000000", "Ns 200.000000");
  const std::string theirs = edited(kWavefront, "Ni 1.500000", "Ni 1.520000");
  EXPECT_EQ(mergeBranches("plate.mtl", kWavefront, ours, theirs).status, 0);
  const std::string merged = edited(ours, "Ni 1.500000", "Ni 1.520000");
  EXPECT_EQ(bytes("plate.mtl"), merged);

  writeBytes(repo_ / "plate.mtl", edited(merged, "Ns 200.000000", "Ns 210.000000"));
  // The attribute covers *.mtl by name alone, so this file takes the same route as a material file
  // and must come out as its plain lines.
  EXPECT_EQ(changedLines(git({"diff"}).out), "-Ns 200.000000\n+Ns 210.000000\n");
  // Drops the uncommitted edit, so that the next branch starts from the merged file.
  git({"checkout", "-q", "plate.mtl"});

  git({"checkout", "-q", "-b", "other"});
  commit("plate.mtl", edited(merged, "illum 2\n\nnewmtl Rubber", "illum 3\n\nnewmtl Rubber"), "other");
  git({"checkout", "-q", "main"});
  commit("plate.mtl", edited(merged, "illum 2\n\nnewmtl Rubber", "illum 1\n\nnewmtl Rubber"), "mine");
  EXPECT_EQ(git({"merge", "-q", "--no-edit", "other"}).status, 1);
  // The branch is called other, yet the marker says theirs: the labels are fixed words and not
  // branch names. The marker lines end in LF here, as the file's own lines do.
  EXPECT_NE(bytes("plate.mtl").find("<<<<<<< ours\nillum 1\n=======\nillum 3\n>>>>>>> theirs\n"), std::string::npos)
      << bytes("plate.mtl");
}

TEST_F(GitRepository, MergeLeavesOursAsItWasWhenItCannotMerge) {
  writeBytes(repo_ / "ours.mtl", kSteel);
  writeBytes(repo_ / "theirs.mtl", edited(kSteel, "Name = St", "Name = X"));
  // The relative names work because SetUp made the repository the current folder. base.mtl does
  // not exist yet, which is the first way to fail.
  const CliRun missing = runCli({"merge", "base.mtl", "ours.mtl", "theirs.mtl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("base.mtl"), std::string::npos) << missing.err;
  // The length is given because the text starts with a null character, at which a plain literal
  // would end: 3 control characters and 6 letters make 9.
  writeBytes(repo_ / "base.mtl", std::string("\0\1\2binary", 9));
  writeBytes(repo_ / "theirs.mtl", std::string("\0\1\3binary", 9));
  const CliRun binary = runCli({"merge", "base.mtl", "ours.mtl", "theirs.mtl"});
  EXPECT_EQ(binary.status, 1);
  EXPECT_NE(binary.err.find("cannot merge"), std::string::npos) << binary.err;
  // Checked after both failures, so neither the missing base nor the binary input may have touched
  // ours.
  EXPECT_EQ(bytes("ours.mtl"), kSteel);
}

TEST_F(GitRepository, SetupWritesAttributesAndSettingsOnce) {
  const CliRun first = runCli({"git-setup"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find(".gitattributes: added *.mtl diff=mtl merge=mtl\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("git config --local merge.mtl.driver "), std::string::npos) << first.out;
  EXPECT_EQ(bytes(".gitattributes"), "*.mtl diff=mtl merge=mtl\n");
  EXPECT_NE(git({"config", "--local", "diff.mtl.textconv"}).out.find(" show --text"), std::string::npos);

  // Written without a final line end on purpose: git-setup has to add one first, or its own line
  // would run on from "binary".
  writeBytes(repo_ / ".gitattributes", "*.png binary");
  runCli({"git-setup"});
  EXPECT_EQ(bytes(".gitattributes"), "*.png binary\n*.mtl diff=mtl merge=mtl\n");
  // A further run reports the line as present and must not append it again, as the unchanged bytes
  // below confirm.
  EXPECT_NE(runCli({"git-setup"}).out.find("has *.mtl diff=mtl merge=mtl already"), std::string::npos);
  EXPECT_EQ(bytes(".gitattributes"), "*.png binary\n*.mtl diff=mtl merge=mtl\n");

  // The folder above the repository belongs to none, so the local setup fails with 1, while
  // --global writes to the home folder and needs no repository.
  fs::current_path(root_);
  EXPECT_EQ(runCli({"git-setup"}).status, 1);
  const CliRun global = runCli({"git-setup", "--global"});
  ASSERT_EQ(global.status, 0) << global.err;
  EXPECT_EQ(readBytes(home_ / ".config" / "git" / "attributes"), "*.mtl diff=mtl merge=mtl\n");
  EXPECT_NE(readBytes(home_ / ".gitconfig").find("[merge \"mtl\"]"), std::string::npos);
}

}  // namespace
