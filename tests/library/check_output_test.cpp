// What check prints for machines: GitHub workflow commands and JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "library/check_output.h"

namespace {

using namespace quendrova::library;

struct GithubCase {
  const char* name;
  Finding finding;
  const char* expected;
};

class GithubCommand : public testing::TestWithParam<GithubCase> {};

TEST_P(GithubCommand, IsOneEscapedWorkflowCommand) {
  EXPECT_EQ(githubCommand(GetParam().finding), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GithubCommand,
    testing::Values(
        GithubCase{"FaultWithLine", {"lib/s235.mtl", 12, Severity::Fault, "the block opened in line 9 is not closed"},
                   "::error file=lib/s235.mtl,line=12::the block opened in line 9 is not closed"},
        GithubCase{"WarningWithLine", {"a.mtl", 51, Severity::Warning, "PTC_MASS_DENSITY: unknown unit \"kg/l x\""},
                   "::warning file=a.mtl,line=51::PTC_MASS_DENSITY: unknown unit \"kg/l x\""},
        GithubCase{"NoteWithoutLine", {"obj/plate.mtl", 0, Severity::Note, "skipped, not a material file"},
                   "::notice file=obj/plate.mtl::skipped, not a material file"},
        GithubCase{"PercentAndLineBreaksInTheMessage", {"a.mtl", 3, Severity::Warning, "30 % glass\r\nfibre: x"},
                   "::warning file=a.mtl,line=3::30 %25 glass%0D%0Afibre: x"},
        GithubCase{"ColonCommaAndPercentInThePath", {"C:/lib/a,b%1.mtl", 2, Severity::Fault, "x"},
                   "::error file=C%3A/lib/a%2Cb%251.mtl,line=2::x"}),
    [](const testing::TestParamInfo<GithubCase>& info) { return std::string(info.param.name); });

std::vector<CheckedFile> sample() {
  CheckedFile broken;
  broken.report.findings.push_back({"a.mtl", 4, Severity::Fault, "a comma where no block ends"});
  CheckedFile suspicious;
  suspicious.report.findings.push_back({"b.mtl", 0, Severity::Warning, "the file gives no material name"});
  CheckedFile foreign;
  foreign.skipped = true;
  foreign.report.findings.push_back({"c.mtl", 0, Severity::Note, "skipped, not a material file"});
  return {broken, suspicious, foreign};
}

TEST(CheckOutput, GithubEndsWithTheCount) {
  EXPECT_EQ(formatCheck(sample(), CheckFormat::Github),
            "::error file=a.mtl,line=4::a comma where no block ends\n"
            "::warning file=b.mtl::the file gives no material name\n"
            "::notice file=c.mtl::skipped, not a material file\n"
            "2 files checked: 1 fault, 1 warning\n");
}

TEST(CheckOutput, JsonHoldsCountsAndFindings) {
  const auto json = nlohmann::json::parse(formatCheck(sample(), CheckFormat::Json));
  EXPECT_EQ(json["checked"], 2);
  EXPECT_EQ(json["faults"], 1);
  EXPECT_EQ(json["warnings"], 1);
  ASSERT_EQ(json["findings"].size(), 3u);
  EXPECT_EQ(json["findings"][0], nlohmann::json::parse(R"({"file": "a.mtl", "line": 4, "severity": "error",
                                                          "message": "a comma where no block ends"})"));
  EXPECT_TRUE(json["findings"][1]["line"].is_null());
  EXPECT_EQ(json["findings"][2]["severity"], "note");
}

}  // namespace
