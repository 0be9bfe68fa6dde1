// What check prints for machines: GitHub workflow commands and JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "library/check_output.h"
#include "case_name.h"

namespace {

using namespace quendrova::library;

Finding finding(const char* file, std::size_t line, Severity severity, const char* message, const char* rule = "") {
  Finding f;
  f.file = file;
  f.line = line;
  f.severity = severity;
  f.message = message;
  f.rule = rule;
  return f;
}

struct GithubCase {
  const char* name;
  Finding finding;
  const char* expected;
};
// googletest finds this by the type of its argument and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const GithubCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class GithubCommand : public testing::TestWithParam<GithubCase> {};

TEST_P(GithubCommand, IsOneEscapedWorkflowCommand) {
  EXPECT_EQ(githubCommand(GetParam().finding), GetParam().expected);
}

// A message has percent signs and line breaks escaped, a property such as the path also colons and
// commas, because those separate the properties. The percent sign has to be replaced first: "30
// %\r\n" gives "30 %25%0D%0A", where the other order would turn %0D into %250D.
INSTANTIATE_TEST_SUITE_P(
    Cases, GithubCommand,
    testing::Values(
        GithubCase{"FaultWithLine",
                   finding("lib/s235.mtl", 12, Severity::Fault, "the block opened in line 9 is not closed", "syntax"),
                   "::error file=lib/s235.mtl,line=12,title=syntax::the block opened in line 9 is not closed"},
        GithubCase{"WarningWithLine", finding("a.mtl", 32, Severity::Warning, "PTC_HARDNESS has the unknown type \"Float\""),
                   "::warning file=a.mtl,line=32::PTC_HARDNESS has the unknown type \"Float\""},
        GithubCase{"NoteWithoutLine", finding("obj/plate.mtl", 0, Severity::Note, "skipped, not a material file"),
                   "::notice file=obj/plate.mtl::skipped, not a material file"},
        GithubCase{"PercentAndLineBreaksInTheMessage",
                   finding("a.mtl", 3, Severity::Warning, "30 % glass\r\nfibre: x", "range"),
                   "::warning file=a.mtl,line=3,title=range::30 %25 glass%0D%0Afibre: x"},
        GithubCase{"ColonCommaAndPercentInThePath", finding("C:/lib/a,b%1.mtl", 2, Severity::Fault, "x"),
                   "::error file=C%3A/lib/a%2Cb%251.mtl,line=2::x"}),
    [](const testing::TestParamInfo<GithubCase>& info) { return std::string(info.param.name); });

// One file with a fault, one with a warning that carries a quantity, one skipped. The formats
// below are tested against these three, so their counts depend on them.
std::vector<CheckedFile> sample() {
  CheckedFile broken;
  broken.report.findings.push_back(finding("a.mtl", 4, Severity::Fault, "a comma where no block ends", "syntax"));
  CheckedFile suspicious;
  Finding density = finding("b.mtl", 15, Severity::Warning, "PTC_MASS_DENSITY ...: outside the physical range", "range");
  density.parameter = "PTC_MASS_DENSITY";
  density.fileValue = "7.85e-03 tonne/mm^3";
  // 7.85e-03 tonne are 7.85 kg, and a mm^3 is 1e-9 m^3: 7.85e9 kg/m^3.
  density.si = 7.85e9;
  density.siUnit = "kg/m^3";
  suspicious.report.findings.push_back(density);
  CheckedFile foreign;
  // A skipped file shows its note but is not counted as checked, so three files give "2 files
  // checked".
  foreign.skipped = true;
  foreign.report.findings.push_back(finding("c.mtl", 0, Severity::Note, "skipped, not a material file"));
  return {broken, suspicious, foreign};
}

TEST(CheckOutput, GithubEndsWithTheCount) {
  EXPECT_EQ(formatCheck(sample(), CheckFormat::Github),
            "::error file=a.mtl,line=4,title=syntax::a comma where no block ends\n"
            "::warning file=b.mtl,line=15,title=range::PTC_MASS_DENSITY ...: outside the physical range\n"
            "::notice file=c.mtl::skipped, not a material file\n"
            "2 files checked: 1 fault, 1 warning\n");
}

TEST(CheckOutput, JsonHoldsCountsFindingsAndTheirQuantities) {
  const auto json = nlohmann::json::parse(formatCheck(sample(), CheckFormat::Json));
  EXPECT_EQ(json["checked"], 2);
  EXPECT_EQ(json["faults"], 1);
  EXPECT_EQ(json["warnings"], 1);
  ASSERT_EQ(json["findings"].size(), 3u);
  // The whole object is compared, so a finding without a quantity must not carry the keys
  // parameter, value, si or siUnit, not even as null.
  EXPECT_EQ(json["findings"][0], nlohmann::json::parse(R"({"file": "a.mtl", "line": 4, "severity": "error",
                                                          "rule": "syntax", "message": "a comma where no block ends"})"));
  EXPECT_EQ(json["findings"][1]["parameter"], "PTC_MASS_DENSITY");
  EXPECT_EQ(json["findings"][1]["value"], "7.85e-03 tonne/mm^3");
  EXPECT_EQ(json["findings"][1]["si"], 7.85e9);
  EXPECT_EQ(json["findings"][1]["siUnit"], "kg/m^3");
  EXPECT_TRUE(json["findings"][2]["line"].is_null());
  EXPECT_EQ(json["findings"][2]["severity"], "note");
}

// A file name need not be UTF-8 (a Windows-1252 "ä" is the byte E4): JSON
// takes it with the replacement character rather than failing the output.
TEST(CheckOutput, JsonTakesAFileNameThatIsNoUtf8) {
  std::vector<CheckedFile> files = sample();
  files[0].report.findings.front().file = "tr\xe4ger.mtl";
  const std::string json = formatCheck(files, CheckFormat::Json);
  // EF BF BD is U+FFFD in UTF-8; it takes the place of the one byte E4, and the letters around it
  // stay.
  EXPECT_NE(json.find("\"file\": \"tr\xef\xbf\xbdger.mtl\""), std::string::npos) << json;
  EXPECT_EQ(nlohmann::json::parse(json)["findings"].size(), 3u);
}

// Many files are printed in pieces: every finding once, in the order of the
// files, and JSON laid out as one document's dump.
TEST(CheckOutput, ManyFilesKeepTheirOrderInEveryFormat) {
  std::vector<CheckedFile> files;
  for (int i = 0; i < 1500; ++i) {
    for (const CheckedFile& file : sample()) files.push_back(file);
    // The third file of each round gets its own number. The first two are alike in all rounds, so
    // the numbers are what shows a round that is lost or moved.
    files.back().report.findings.front().file = "c" + std::to_string(i) + ".mtl";
  }
  // The line break in front lets the first line be found like the others, as a whole line start.
  const std::string text = "\n" + formatCheck(files, CheckFormat::Text);
  std::size_t at = 0;
  for (int i = 0; i < 1500; ++i)
    for (const std::string& line :
         std::vector<std::string>{"a.mtl:4: error: ", "b.mtl:15: warning: ", "c" + std::to_string(i) + ".mtl: note: "}) {
      // The search goes on from the last hit and never back, so lines in the wrong order are not
      // found.
      at = text.find("\n" + line, at);
      ASSERT_NE(at, std::string::npos) << i << " " << line;
    }
  // Starting at size - 2 passes over the closing line break and finds the one before the last
  // line. Two checked files in each of 1500 rounds make 3000.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2)), "\n3000 files checked: 1500 faults, 1500 warnings\n");
  const std::string github = formatCheck(files, CheckFormat::Github);
  // 4500 findings and the line with the count.
  EXPECT_EQ(std::count(github.begin(), github.end(), '\n'), 4501);
  const std::string json = formatCheck(files, CheckFormat::Json);
  // ordered_json keeps the keys as they were read; the plain json type sorts them, and the dump
  // could then differ from the text.
  const auto document = nlohmann::ordered_json::parse(json);
  EXPECT_EQ(document.dump(2) + "\n", json);
  ASSERT_EQ(document["findings"].size(), 4500u);
  for (int i = 0; i < 1500; ++i) EXPECT_EQ(document["findings"][3 * i + 2]["file"], "c" + std::to_string(i) + ".mtl");
  // No files still give a complete document, with the empty list on one line.
  EXPECT_EQ(formatCheck({}, CheckFormat::Json), "{\n  \"checked\": 0,\n  \"faults\": 0,\n  \"warnings\": 0,\n  \"findings\": []\n}\n");
}

}  // namespace
