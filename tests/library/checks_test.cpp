#include <gtest/gtest.h>

#include "library/checks.h"
#include "library_test_support.h"

namespace quendrova::library {
namespace {

const Units& units() {
  static const Units shared;
  return shared;
}

std::vector<std::string> findingsOf(const std::string& fixtureName) {
  FileReport report;
  try {
    report = checkModel(fixtureName, MaterialFile::parse(fixture(fixtureName)), units());
  } catch (const SyntaxError& e) {
    report = faultReport(fixtureName, e);
  }
  std::vector<std::string> lines;
  for (const Finding& f : report.findings) lines.push_back(formatFinding(f));
  return lines;
}

struct RuleCase {
  const char* fixture;
  std::vector<std::string> findings;  // exactly these lines
};

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, FindExactlyTheirFault) { EXPECT_EQ(findingsOf(GetParam().fixture), GetParam().findings); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Rules,
    ::testing::Values(
        RuleCase{"clean_material.mtl", {}},
        RuleCase{"editor_layout_crlf.mtl", {}},
        RuleCase{"cad_export_lf_no_comma_after_last_block.mtl", {}},
        RuleCase{"multi_line_string_crlf.mtl", {}},
        RuleCase{"fault_not_a_material_file.mtl",
                 {"fault_not_a_material_file.mtl:1: error: not a material file: the first line is not "
                  "\"ND_RelParSet_K01 = {\""}},
        RuleCase{"fault_unbalanced_braces.mtl",
                 {"fault_unbalanced_braces.mtl:6: error: the block opened in line 6 is not closed before the block "
                  "in line 12"}},
        RuleCase{"fault_block_after_close.mtl",
                 {"fault_block_after_close.mtl:14: error: a block after the brace that closes the set"}},
        RuleCase{"fault_block_without_name.mtl",
                 {"fault_block_without_name.mtl:6: error: a block with fields but no Name"}},
        RuleCase{"fault_unterminated_string.mtl",
                 {"fault_unterminated_string.mtl:9: error: the string opened here is never closed"}},
        RuleCase{"fault_parameter_twice.mtl",
                 {"fault_parameter_twice.mtl:12: error: parameter PTC_POISSON_RATIO is given twice (first in line 6)"}},
        RuleCase{"warn_empty_block.mtl", {"warn_empty_block.mtl:18: warning: an empty block"}},
        RuleCase{"warn_block_without_type_default_access.mtl",
                 {"warn_block_without_type_default_access.mtl:12: warning: PTC_HARDNESS has no Type",
                  "warn_block_without_type_default_access.mtl:12: warning: PTC_HARDNESS has no Default",
                  "warn_block_without_type_default_access.mtl:12: warning: PTC_HARDNESS has no Access"}},
        RuleCase{"warn_unknown_type.mtl",
                 {"warn_unknown_type.mtl:32: warning: PTC_HARDNESS has the unknown type \"Float\""}},
        RuleCase{"warn_name_over_31_characters.mtl",
                 {"warn_name_over_31_characters.mtl:3: warning: the material name has 33 characters, more than 31"}},
        RuleCase{"warn_real_not_a_number.mtl",
                 {"warn_real_not_a_number.mtl:33: warning: PTC_TENSILE_YIELD_STRESS: \"235,5 MPa\" is not a number "
                  "with an optional unit"}},
        RuleCase{"warn_unknown_unit.mtl",
                 {"warn_unknown_unit.mtl:33: warning: PTC_TENSILE_YIELD_STRESS: unknown unit \"N/mm^2 roughly\""}},
        RuleCase{"warn_density_outside_physical_range.mtl",
                 {"warn_density_outside_physical_range.mtl:15: warning: PTC_MASS_DENSITY 7.85e+09 kg/m^3 is outside "
                  "the physical range 1 to 25000 kg/m^3"}},
        RuleCase{"warn_modulus_in_a_density_unit.mtl",
                 {"warn_modulus_in_a_density_unit.mtl:21: warning: PTC_YOUNG_MODULUS: \"kg/m^3\" is not the unit of a "
                  "modulus"}},
        RuleCase{"warn_poisson_ratio_outside_physical_range.mtl",
                 {"warn_poisson_ratio_outside_physical_range.mtl:27: warning: PTC_POISSON_RATIO 3 is outside the "
                  "physical range -1 to 0.5"}}),
    [](const auto& info) {
      std::string name = info.param.fixture;
      name.resize(name.size() - 4);
      return name;
    });

// A folder of materials of which one slipped by a factor of 1000.
FileReport reportFor(const std::string& path, const std::string& density, const std::string& modulus) {
  const std::string text = "ND_RelParSet_K01 = {\nName = M\nPARAMETERS =\n{\n  Name = PTC_MASS_DENSITY\n  Type = Real\n"
                           "  Default = " + density + "\n  Access = Full\n},\n{\n  Name = PTC_YOUNG_MODULUS\n"
                           "  Type = Real\n  Default = " + modulus + "\n  Access = Full\n},\n}\n";
  return checkModel(path, MaterialFile::parse(text), units());
}

std::vector<std::string> folderFindings(std::vector<FileReport> reports) {
  compareFolders(reports);
  std::vector<std::string> lines;
  for (const FileReport& r : reports)
    for (const Finding& f : r.findings) lines.push_back(formatFinding(f));
  return lines;
}

TEST(FolderComparison, FindsTheOneUnitSlip) {
  EXPECT_EQ(folderFindings({reportFor("lib/a.mtl", "7.85e-09", "2.1e5 MPa"),
                            reportFor("lib/b.mtl", "7.85e-06", "2.0e5 MPa"),
                            reportFor("lib/c.mtl", "7.2e-09", "2.1e2 MPa"),
                            reportFor("lib/d.mtl", "2.7e-09", "0.69e5 MPa")}),
            (std::vector<std::string>{
                "lib/b.mtl:7: warning: PTC_MASS_DENSITY is about 1000 times larger than in the rest of its folder "
                "(median 7.85e-09): a unit slip?",
                "lib/c.mtl:13: warning: PTC_YOUNG_MODULUS is about 1000 times smaller than in the rest of its folder "
                "(median 2e+11 Pa): a unit slip?"}));
}

TEST(FolderComparison, LeavesHonestSpreadsAndSmallFoldersAlone) {
  // Foam to steel is a factor of about 100: no slip.
  EXPECT_EQ(folderFindings({reportFor("lib/steel.mtl", "7850 kg/m^3", "2.1e5 MPa"),
                            reportFor("lib/pe.mtl", "950 kg/m^3", "1.1e3 MPa"),
                            reportFor("lib/foam.mtl", "80 kg/m^3", "30 MPa")}),
            std::vector<std::string>{});
  // Two files cannot tell which one slipped; other folders do not count.
  EXPECT_EQ(folderFindings({reportFor("a/x.mtl", "7.85e-09", "2.1e5 MPa"), reportFor("a/y.mtl", "7.85e-06", "2.1e5 MPa"),
                            reportFor("b/z.mtl", "7.85e-09", "2.1e5 MPa")}),
            std::vector<std::string>{});
  // With and without a unit are not compared with each other.
  EXPECT_EQ(folderFindings({reportFor("a/x.mtl", "7850 kg/m^3", "2.1e5 MPa"), reportFor("a/y.mtl", "7.85", "2.1e5 MPa"),
                            reportFor("a/z.mtl", "7.85", "2.1e5 MPa")}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace quendrova::library
