// check as a pipeline step runs it: the exit status and the formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_cli.h"
#include "case_name.h"

namespace {

// Two folders up from this test's fixtures, then into the library's. The ".." parts stay in the
// path, because operator/ only joins.
const std::filesystem::path kFixtures = std::filesystem::path(QUENDROVA_FIXTURES) / ".." / ".." / "library" / "fixtures";
std::string fixture(const char* name) { return (kFixtures / name).string(); }

struct StatusCase {
  const char* name;
  std::vector<std::string> options;
  const char* file;
  int status;
};
void PrintTo(const StatusCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class CheckStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(CheckStatus, FailsThePipelineOnFaultsAndWithStrictOnWarnings) {
  std::vector<std::string> args{"check"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.push_back(fixture(GetParam().file));
  const CliRun run = runCli(args);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
}

// The same warning file gives 0 without --strict and 1 with it, while a fault gives 1 even without
// that option. A file of another format counts as a failure by default, yet --skip-other-formats
// brings it to 0 under --strict too. Status 2 is kept for a command line that is not accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckStatus,
    testing::Values(StatusCase{"Clean", {"--strict"}, "clean_material.mtl", 0},
                    StatusCase{"Warning", {}, "warn_unknown_type.mtl", 0},
                    StatusCase{"WarningStrict", {"--strict", "--format=github"}, "warn_unknown_type.mtl", 1},
                    StatusCase{"Fault", {"--format=json"}, "fault_unbalanced_braces.mtl", 1},
                    StatusCase{"OtherFormatNamed", {}, "fault_not_a_material_file.mtl", 1},
                    StatusCase{"OtherFormatSkipped", {"--skip-other-formats", "--strict"},
                               "fault_not_a_material_file.mtl", 0},
                    StatusCase{"UnknownFormat", {"--format=xml"}, "clean_material.mtl", 2}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(CheckGithub, AnnotatesTheLineOfTheFinding) {
  const std::string file = fixture("warn_unknown_type.mtl");
  const CliRun run = runCli({"check", "--format=github", file});
  // The path is expected exactly as it was passed in, ".." parts included, so the command must not
  // normalise it.
  EXPECT_NE(run.out.find("::warning file=" + file + ",line=32,title=type::PTC_HARDNESS has the unknown type \"Float\"\n"),
            std::string::npos)
      << run.out;
  // The line end in front makes the summary start on a line of its own, and the wording switches
  // between plural for 0 and singular for 1.
  EXPECT_NE(run.out.find("\n1 file checked: 0 faults, 1 warning\n"), std::string::npos) << run.out;
}

}  // namespace
