/*
 * Runs the command line program's new and show verbs and compares exit status, stdout, stderr and
 * the files left on disk. Successful writes go into a temporary folder made for each test, while
 * tests that only read take fixture files directly. What new writes is measured byte for byte
 * against the shared initial state file, and show is checked on such a file both as JSON and as a
 * table. A table of failing command lines separates status 1, for files that cannot be used, from
 * status 2, for wrong usage.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "run_cli.h"
#include "shared_fixtures.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) { return std::string(QUENDROVA_FIXTURES) + "/" + name; }

// GoogleTest builds a new fixture object for each test, so no test sees another's files. temp is
// declared before folder because members are initialised in that order and folder takes its path
// from temp.
class CliFolder : public testing::Test {
 protected:
  TempFolder temp;
  fs::path folder = temp.path();
};

}  // namespace

TEST_F(CliFolder, NewWritesTheDefaultMaterialAndShowReadsItBack) {
  const auto file = (folder / "x.mtl").string();
  const CliRun created = runCli({"new", file});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "");
  EXPECT_EQ(readBytes(file), readBytes(initialStateFile()));

  const CliRun shown = runCli({"show", "--json", file});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto json = nlohmann::json::parse(shown.out);
  EXPECT_EQ(json["path"], file);
  EXPECT_EQ(json["name"], "St");
  ASSERT_EQ(json["parameters"].size(), 12u);
  EXPECT_EQ(json["parameters"][0], nlohmann::json({{"name", "PTC_MATERIAL_DESCRIPTION"},
                                                   {"type", "String"},
                                                   {"value", "Stahl für Pro/M"},
                                                   {"access", "Full"}}));
  EXPECT_EQ(json["parameters"][4]["access"], "Locked");
  EXPECT_EQ(json["parameters"][9]["value"], "2.100000e+05 MPa");
  EXPECT_EQ(json["lines"].size(), 80u);
  EXPECT_EQ(json["selected"], 72);
  EXPECT_EQ(json["status"], "Text wird defragmentiert...");
  // The six keys are path, name, parameters, lines, selected and status; a further key in the
  // output fails here until the test covers it.
  EXPECT_EQ(json.size(), 6u);

  // --si: Real values as numbers in SI with their unit beside them; a bare density has no known unit system.
  const auto si = nlohmann::json::parse(runCli({"show", "--json", "--si", file}).out);
  // 2.1e5 MPa times 1e6 Pa per MPa gives 2.1e11 Pa. The value turns from a string into a JSON
  // number, and the unit moves into a key of its own.
  EXPECT_EQ(si["parameters"][9], nlohmann::json({{"name", "PTC_YOUNG_MODULUS"}, {"type", "Real"}, {"value", 2.1e11},
                                                 {"unit", "Pa"}, {"access", "Full"}}));
  EXPECT_EQ(si["parameters"][8]["value"], 0.3);
  // In contrast to the converted values, the density stays a string with its digits as written.
  EXPECT_EQ(si["parameters"][7]["value"], "7.850000e-09");
  EXPECT_EQ(si["parameters"][0]["value"], "Stahl für Pro/M");
}

TEST_F(CliFolder, NewRefusesAnExistingFileAndWithForceKeepsItsBytesAsABackup) {
  const auto file = folder / "steel.mtl";
  const std::string old = readBytes(fixture("lf_with_final_line_end.mtl"));
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the program reads it.
  std::ofstream(file, std::ios::binary) << old;

  const CliRun refused = runCli({"new", file.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(file.string() + " exists; use --force"), std::string::npos) << refused.err;
  EXPECT_EQ(readBytes(file), old);

  const CliRun forced = runCli({"new", "--force", file.string()});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("kept the old " + file.string() + " as " + file.string() + ".bak"), std::string::npos)
      << forced.err;
  EXPECT_EQ(readBytes(file.string() + ".bak"), old);
  EXPECT_EQ(readBytes(file), readBytes(initialStateFile()));

  // Now the file is the editor's own: replaced without a second backup.
  const CliRun again = runCli({"new", "--force", file.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  // The two entries are steel.mtl and steel.mtl.bak, so the third run left nothing else behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);
}

TEST(Cli, ShowPrintsAnAlignedTable) {
  const CliRun shown = runCli({"show", initialStateFile().string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(shown.out.rfind("Name: St\n", 0), 0u);
  // The blanks are part of the check: 17 characters plus 11 blanks here, and 24 plus 4 in the next
  // row, both start the type after 28 characters.
  EXPECT_NE(shown.out.find("PTC_MATERIAL_TYPE           Integer  Locked  9\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("PTC_MATERIAL_DESCRIPTION    String   Full    Stahl für Pro/M\n"), std::string::npos);
}

TEST(Cli, ShowOfAnLfFileKeepsTheLockedFlagAndEmptiesWhatIsMissing) {
  const CliRun shown = runCli({"show", "--json", fixture("lf_with_final_line_end.mtl")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto json = nlohmann::json::parse(shown.out);
  EXPECT_EQ(json["name"], "LF steel");
  EXPECT_EQ(json["parameters"][0]["value"], "written with LF");
  EXPECT_EQ(json["parameters"][0]["access"], "Locked");
  EXPECT_EQ(json["parameters"][1]["value"], "");
  EXPECT_EQ(json["parameters"][1]["access"], "Full");
  EXPECT_EQ(json["selected"], nullptr);
}

struct FailingRun {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* errorContains;
};

void PrintTo(const FailingRun& c, std::ostream* os) { *os << c.name; }

class CliFailures : public testing::TestWithParam<FailingRun> {};

TEST_P(CliFailures, ReportOnStderrOnly) {
  const CliRun run = runCli(GetParam().args);
  EXPECT_EQ(run.status, GetParam().status);
  // Failures must leave stdout empty, so that a script reading it never takes an error text for a
  // result.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().errorContains), std::string::npos) << run.err;
}

// The folder /tmp is refused in two ways: without --force because it exists, and with --force
// because a folder cannot be replaced by a file. An empty file name counts as wrong usage and
// gives 2, not 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CliFailures,
    testing::Values(FailingRun{"show_missing", {"show", "/nonexistent/a.mtl"}, 1, "/nonexistent/a.mtl: No such file"},
                    FailingRun{"show_folder", {"show", "/"}, 1, "Is a directory"},
                    FailingRun{"new_into_missing_folder", {"new", "/nonexistent/a.mtl"}, 1, "cannot write /nonexistent/a.mtl"},
                    FailingRun{"new_onto_a_folder", {"new", "--force", "/tmp"}, 1, "Is a directory"},
                    FailingRun{"new_onto_an_existing_folder_without_force", {"new", "/tmp"}, 1, "/tmp exists"},
                    FailingRun{"new_with_an_empty_name", {"new", ""}, 2, "FILE"},
                    FailingRun{"no_verb", {}, 2, "subcommand"},
                    FailingRun{"unknown_verb", {"frobnicate"}, 2, "frobnicate"},
                    FailingRun{"show_without_file", {"show"}, 2, "FILE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, HelpAndVersion) {
  const CliRun help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("new"), std::string::npos);
  EXPECT_NE(help.out.find("show"), std::string::npos);
  const CliRun version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("quendrova-cli "), std::string::npos);
}
