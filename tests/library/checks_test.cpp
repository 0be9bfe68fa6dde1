/*
 * Runs the checks of material files on fixtures, on texts built in memory and on folders written
 * to disk, and compares most findings as the lines a user would read. Single files go through
 * checkModel, or through faultReport where the parse throws. The comparison within a folder is
 * reached in two ways: by compareFolders on reports made in memory, and by checkMaterialFiles,
 * which also walks the disk. Most tests share one Units object; those about the reading of the
 * unit database make their own, because an earlier test may have had the shared one read already.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "library/checks.h"
#include "library_test_support.h"
#include "case_name.h"

namespace quendrova::library {
namespace {

// Made at the first call and kept until the program ends, so the tests that need units do not each
// load the database again. It is const, so no test can set it up differently for the next.
const Units& units() {
  static const Units shared;
  return shared;
}

std::vector<std::string> findingsOf(const std::string& fixtureName) {
  FileReport report;
  // A file that does not parse has no model to check. Its SyntaxError is turned into a report of
  // the same kind, so that syntax faults and findings of the rules can stand in one table.
  try {
    report = checkModel(fixtureName, MaterialFile::parse(fixture(fixtureName)), units());
  } catch (const SyntaxError& e) {
    report = faultReport(fixtureName, e);
  }
  std::vector<std::string> lines;
  // Fixtures are named after their case, not after their material.
  for (const Finding& f : report.findings)
    if (f.rule != "file-name") lines.push_back(formatFinding(f));
  return lines;
}

struct RuleCase {
  const char* fixture;
  std::vector<std::string> findings;  // exactly these lines
};
// Has to stand in the namespace of RuleCase, where googletest looks it up by the type of its
// argument.
void PrintTo(const RuleCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.fixture, out); }

class Rules : public ::testing::TestWithParam<RuleCase> {};

// Compares the whole list in order, so a rule that begins to report something more in one of these
// files fails here too. A clean fixture has to give an empty list.
TEST_P(Rules, FindExactlyTheirFault) { EXPECT_EQ(findingsOf(GetParam().fixture), GetParam().findings); }

// The expected lines hold values worked out by the rules. For the density 1000 times too small, E
// = 2.1e11 Pa and ρ = 7.85 kg/m^3 give √(E/ρ) = 163559 m/s. For the modulus below the yield
// stress, 3.4e8 Pa / 2.1e8 Pa gives the strain 1.61905. Anyone who changes a limit, a rounding or
// a wording has to change the lines with it.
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
        RuleCase{"fault_real_not_a_number.mtl",
                 {"fault_real_not_a_number.mtl:33: error: PTC_TENSILE_YIELD_STRESS: \"235,5 MPa\" has a decimal comma "
                  "(write 235.5 MPa), not a number with an optional unit"}},
        RuleCase{"fault_unknown_unit.mtl",
                 {"fault_unknown_unit.mtl:33: error: PTC_TENSILE_YIELD_STRESS \"235 N/mm^2 roughly\": unknown unit "
                  "\"N/mm^2 roughly\""}},
        RuleCase{"warn_density_outside_physical_range.mtl",
                 {"warn_density_outside_physical_range.mtl:15: warning: PTC_MASS_DENSITY \"7.85e-03 tonne/mm^3\" "
                  "(7.85e+09 kg/m^3): outside the physical range of a density, 0.05 to 25000 kg/m^3"}},
        RuleCase{"fault_modulus_in_a_density_unit.mtl",
                 {"fault_modulus_in_a_density_unit.mtl:21: error: PTC_YOUNG_MODULUS \"2.1e5 kg/m^3\" (210000 kg/m^3): "
                  "\"kg/m^3\" is a density, not a unit of a Young's modulus"}},
        RuleCase{"warn_poisson_ratio_outside_physical_range.mtl",
                 {"warn_poisson_ratio_outside_physical_range.mtl:27: warning: PTC_POISSON_RATIO \"3.0\": outside the "
                  "physical range of a Poisson ratio, -1 to 0.5"}},
        RuleCase{"clean_steel_full_set_mm_tonne_sec.mtl", {}},
        RuleCase{"clean_air_no_modulus.mtl", {}},
        RuleCase{"clean_elastomer_epdm.mtl", {}},
        RuleCase{"fault_bool_not_yes_or_no.mtl", {"fault_bool_not_yes_or_no.mtl:69: error: PTC_SYMMETRIC \"TRUE\": a Bool is YES or NO"}},
        RuleCase{"fault_integer_with_point.mtl", {"fault_integer_with_point.mtl:75: error: PTC_MATERIAL_TYPE \"9.0\": an Integer is a whole number without unit"}},
        RuleCase{"note_utf8_description_read_as_windows_1252.mtl", {"note_utf8_description_read_as_windows_1252.mtl:9: note: PTC_MATERIAL_DESCRIPTION \"Baustahl fÃ¼r TrÃ¤ger\": looks like UTF-8 read as Windows-1252; it would read \"Baustahl für Träger\""}},
        RuleCase{"warn_bare_density_in_kg_per_mm3_unit_system.mtl", {"warn_bare_density_in_kg_per_mm3_unit_system.mtl:13: warning: PTC_MASS_DENSITY \"7.85e-06\" (7.85e+06 kg/m^3 by the file's unit system): outside the physical range of a density, 0.05 to 25000 kg/m^3"}},
        RuleCase{"warn_density_1000_times_too_small.mtl", {"warn_density_1000_times_too_small.mtl:15: warning: PTC_MASS_DENSITY \"7.85 kg/m^3\" (7.85 kg/m^3): with PTC_YOUNG_MODULUS \"2.100000e+05 MPa\" sound would run at 163559 m/s (√(E/ρ)), faster than in any solid; is one of them in the wrong unit?"}},
        RuleCase{"warn_expansion_in_ppm.mtl", {"warn_expansion_in_ppm.mtl:51: warning: PTC_THERMAL_EXPANSION_COEF \"12 /C\" (12 1/K): outside the physical range of a thermal expansion coefficient, -2e-05 to 0.004 1/K"}},
        RuleCase{"warn_shear_modulus_in_pa_not_mpa.mtl", {"warn_shear_modulus_in_pa_not_mpa.mtl:33: warning: PTC_SHEAR_MODULUS \"3.8e4 Pa\" (38000 Pa): an isotropic material has G = E/(2(1+ν)) = 8.07692e+10 Pa (from PTC_YOUNG_MODULUS and PTC_POISSON_RATIO); this is 4.70476e-07 times that"}},
        RuleCase{"warn_heat_capacity_in_kj.mtl", {"warn_heat_capacity_in_kj.mtl:57: warning: PTC_THERMAL_CONDUCTIVITY \"5.0e4 W/(m C)\" (50000 W/(m K)): outside the physical range of a thermal conductivity, 0.001 to 5000 W/(m K)",
                  "warn_heat_capacity_in_kj.mtl:63: warning: PTC_SPECIFIC_HEAT \"0.46 J/(kg C)\" (0.46 J/(kg K)): outside the physical range of a specific heat, 100 to 15000 J/(kg K)"}},
        RuleCase{"warn_tension_limit_in_pa.mtl", {"warn_tension_limit_in_pa.mtl:81: warning: PTC_TENSION_LIMIT_STRESS \"150 Pa\" (150 Pa): outside the physical range of a stress limit, 10000 to 1e+11 Pa"}},
        RuleCase{"warn_unit_system_disagrees_with_density_unit.mtl", {"warn_unit_system_disagrees_with_density_unit.mtl:15: warning: PTC_MASS_DENSITY \"7850 kg/m^3\" (7850 kg/m^3): the file's unit system (PRO_UNIT_LENGTH mm, PRO_UNIT_MASS tonne, PRO_UNIT_TIME sec, PRO_UNIT_TEMPERATURE C) writes a density in tonne/(mm^3), and 1 kg/m^3 is 1e-12 of those"}},
        RuleCase{"warn_yield_above_ultimate_stress.mtl", {"warn_yield_above_ultimate_stress.mtl:39: warning: PTC_TENSILE_YIELD_STRESS \"4.000000e+02 MPa\" (4e+08 Pa): above PTC_TENSILE_ULTIMATE_STRESS \"3.600000e+02 MPa\"; a material yields before it breaks"}},
        RuleCase{"warn_young_modulus_below_yield_stress.mtl", {"warn_young_modulus_below_yield_stress.mtl:31: warning: PTC_TENSILE_YIELD_STRESS \"340 MPa\" (3.4e+08 Pa): the yield strain σ/E with PTC_YOUNG_MODULUS \"2.1e8 Pa\" is 1.61905; yield stresses lie between 5e-05 and 0.1 of the modulus"}}),
    [](const auto& info) {
      // googletest takes only letters, digits and underscores in these names, so the 4 characters
      // of ".mtl" are cut off. A new fixture has to keep to them in the rest of its name, and the
      // name may occur once.
      std::string name = info.param.fixture;
      name.resize(name.size() - 4);
      return name;
    });

// A material file with the name and the parameters given as "NAME=value" (all Real but the description and units).
std::string materialText(const std::string& name, const std::vector<std::string>& values) {
  std::string text = "ND_RelParSet_K01 = {\nName = " + name + "\nPARAMETERS =\n";
  for (const std::string& value : values) {
    // Split at the first equals sign, so one in the value itself would be kept.
    const auto eq = value.find('=');
    const std::string parameter = value.substr(0, eq);
    // Strings are written in quotes, while a Real stands bare together with its unit, as in
    // "Default = 2.1e5 MPa".
    const bool string = parameter == "PTC_MATERIAL_DESCRIPTION" || parameter.rfind("PRO_UNIT_", 0) == 0;
    text += "{\n  Name = " + parameter + "\n  Type = " + (string ? "String" : "Real") + "\n  Default = " +
            (string ? "'" + value.substr(eq + 1) + "'" : value.substr(eq + 1)) + "\n  Access = Full\n},\n";
  }
  return text + "}\n";
}

// The path is a mere name here and nothing is read from it. It still matters: its folder decides
// what the file is compared with, and its file name is checked against the material's.
FileReport reportFor(const std::string& path, const std::string& name, const std::vector<std::string>& values) {
  return checkModel(path, MaterialFile::parse(materialText(name, values)), units());
}

FileReport densityAndModulus(const std::string& path, const std::string& density, const std::string& modulus) {
  return reportFor(path, "M", {"PTC_MASS_DENSITY=" + density, "PTC_YOUNG_MODULUS=" + modulus});
}

// Takes the reports by value because compareFolders adds its findings to them. The filter leaves
// out those of the other rules, such as notes on file names that do not fit the material name M.
std::vector<std::string> folderFindings(std::vector<FileReport> reports) {
  compareFolders(reports);
  std::vector<std::string> lines;
  for (const FileReport& r : reports)
    for (const Finding& f : r.findings)
      if (f.rule == "folder") lines.push_back(formatFinding(f));
  return lines;
}

TEST(FolderComparison, FindsTheOneUnitSlip) {
  // The medians are taken over all four files, the slipped one included, and with an even number
  // the upper of the two middle values counts. The densities 2.7e-09, 7.2e-09, 7.85e-09 and
  // 7.85e-06 give 7.85e-09, and b.mtl lies 1000 times above it. The moduli give 2e+11 Pa, and
  // 2.1e+08 Pa is 952 times smaller, told as about 1000.
  EXPECT_EQ(folderFindings({densityAndModulus("lib/a.mtl", "7.85e-09", "2.1e5 MPa"),
                            densityAndModulus("lib/b.mtl", "7.85e-06", "2.0e5 MPa"),
                            densityAndModulus("lib/c.mtl", "7.2e-09", "2.1e2 MPa"),
                            densityAndModulus("lib/d.mtl", "2.7e-09", "0.69e5 MPa")}),
            (std::vector<std::string>{
                "lib/b.mtl:7: warning: PTC_MASS_DENSITY \"7.85e-06\": about 1000 times larger than in the other solid "
                "materials of its folder (median 7.85e-09): a unit slip?",
                "lib/c.mtl:13: warning: PTC_YOUNG_MODULUS \"2.1e2 MPa\" (2.1e+08 Pa): about 1000 times smaller than in "
                "the other solid materials of its folder (median 2e+11 Pa): a unit slip?"}));
}

TEST(FolderComparison, LeavesHonestSpreadsAndSmallFoldersAlone) {
  // Foam to steel is a factor of about 100: no slip.
  EXPECT_EQ(folderFindings({densityAndModulus("lib/steel.mtl", "7850 kg/m^3", "2.1e5 MPa"),
                            densityAndModulus("lib/pe.mtl", "950 kg/m^3", "1.1e3 MPa"),
                            densityAndModulus("lib/foam.mtl", "80 kg/m^3", "30 MPa")}),
            std::vector<std::string>{});
  // Two files cannot tell which one slipped; other folders do not count.
  EXPECT_EQ(folderFindings({densityAndModulus("a/x.mtl", "7.85e-09", "2.1e5 MPa"), densityAndModulus("a/y.mtl", "7.85e-06", "2.1e5 MPa"),
                            densityAndModulus("b/z.mtl", "7.85e-09", "2.1e5 MPa")}),
            std::vector<std::string>{});
  // With and without a unit are not compared with each other.
  EXPECT_EQ(folderFindings({densityAndModulus("a/x.mtl", "7850 kg/m^3", "2.1e5 MPa"), densityAndModulus("a/y.mtl", "7.85", "2.1e5 MPa"),
                            densityAndModulus("a/z.mtl", "7.85", "2.1e5 MPa")}),
            std::vector<std::string>{});
}

TEST(FolderComparison, ComparesLikeWithLike) {
  // The modulus marks these as solids. The air below has none; its 1.2 kg/m^3 is 6000 times less
  // than the 7200 of b.mtl and would stand out if it were compared with them.
  const auto metal = [](const std::string& file, const std::string& density) {
    return reportFor(file, "M", {"PTC_MASS_DENSITY=" + density, "PTC_YOUNG_MODULUS=2.1e5 MPa",
                                 "PTC_POISSON_RATIO=0.3"});
  };
  // Air beside metals: a gas has no modulus.
  EXPECT_EQ(folderFindings({metal("lib/a.mtl", "7850 kg/m^3"), metal("lib/b.mtl", "7200 kg/m^3"),
                            metal("lib/c.mtl", "2700 kg/m^3"),
                            reportFor("lib/air.mtl", "AIR", {"PTC_MASS_DENSITY=1.2 kg/m^3",
                                                             "PTC_THERMAL_CONDUCTIVITY=0.026 W/(m K)"})}),
            std::vector<std::string>{});
  // An elastomer beside plastics, known by its Poisson ratio or by its name.
  const auto plastic = [](const std::string& file, const std::string& modulus) {
    // The Poisson ratio of 0.38 keeps these among the solids, whereas the seals with 0.49 count as
    // elastomers.
    return reportFor(file, "M", {"PTC_MASS_DENSITY=1140 kg/m^3", "PTC_YOUNG_MODULUS=" + modulus,
                                 "PTC_POISSON_RATIO=0.38"});
  };
  // 2.8e3 MPa is about 440 times the 6.3 MPa of the seal, so the classes have to be kept apart.
  // SEAL is known by its ratio of 0.49; NBR_70 gives no ratio and is known by its name. Its 6.3e6
  // Pa are the same 6.3 MPa in another unit.
  EXPECT_EQ(folderFindings({plastic("lib/pa6.mtl", "2.8e3 MPa"), plastic("lib/pom.mtl", "3.1e3 MPa"),
                            plastic("lib/pbt.mtl", "2.6e3 MPa"), plastic("lib/pp.mtl", "1.5e3 MPa"),
                            reportFor("lib/seal.mtl", "SEAL", {"PTC_MASS_DENSITY=1150 kg/m^3",
                                                               "PTC_YOUNG_MODULUS=6.3 MPa", "PTC_POISSON_RATIO=0.49"}),
                            reportFor("lib/nbr.mtl", "NBR_70", {"PTC_MASS_DENSITY=1200 kg/m^3",
                                                                "PTC_YOUNG_MODULUS=6.3e6 Pa"})}),
            std::vector<std::string>{});
  // The same folder still finds a plastic's slip.
  EXPECT_EQ(folderFindings({plastic("lib/pa6.mtl", "2.8e3 MPa"), plastic("lib/pom.mtl", "3.1e3 MPa"),
                            plastic("lib/pbt.mtl", "2.6e3 MPa"), plastic("lib/pp.mtl", "1.5e6 MPa")}),
            std::vector<std::string>{"lib/pp.mtl:13: warning: PTC_YOUNG_MODULUS \"1.5e6 MPa\" (1.5e+12 Pa): about 1000 "
                                     "times larger than in the other solid materials of its folder (median 3.1e+09 Pa): "
                                     "a unit slip?"});
  // Plastics and elastomers in turn: each class is still compared with itself alone.
  const auto seal = [](const std::string& file, const std::string& modulus) {
    return reportFor(file, "SEAL", {"PTC_MASS_DENSITY=1150 kg/m^3", "PTC_YOUNG_MODULUS=" + modulus,
                                    "PTC_POISSON_RATIO=0.49"});
  };
  // Elastomers: 5, 6.3 and 6.3e3 MPa have the median 6.3 MPa, and d.mtl is 1000 times above it.
  // Plastics: 2.6e3, 2.8e3, 3.1e3 and 1.5e6 MPa have the upper middle value 3.1e3 MPa, and g.mtl
  // is 484 times above it. The findings come in the order of the files, not class by class.
  EXPECT_EQ(folderFindings({plastic("lib/a.mtl", "2.8e3 MPa"), seal("lib/b.mtl", "6.3 MPa"), plastic("lib/c.mtl", "3.1e3 MPa"),
                            seal("lib/d.mtl", "6.3e3 MPa"), plastic("lib/e.mtl", "2.6e3 MPa"), seal("lib/f.mtl", "5 MPa"),
                            plastic("lib/g.mtl", "1.5e6 MPa")}),
            (std::vector<std::string>{
                "lib/d.mtl:13: warning: PTC_YOUNG_MODULUS \"6.3e3 MPa\" (6.3e+09 Pa): about 1000 times larger than in "
                "the other elastomer materials of its folder (median 6.3e+06 Pa): a unit slip?",
                "lib/g.mtl:13: warning: PTC_YOUNG_MODULUS \"1.5e6 MPa\" (1.5e+12 Pa): about 1000 times larger than in "
                "the other solid materials of its folder (median 3.1e+09 Pa): a unit slip?"}));
}

TEST(UnitSystem, ASlotOfTheWrongKindGivesNoUnitSystem) {
  // PRO_UNIT_LENGTH names a mass: bare numbers stay of unknown scale, written units are not judged by it.
  const std::string text =
      "ND_RelParSet_K01 = {\nName = M\nPARAMETERS =\n"
      "{\n  Name = PRO_UNIT_LENGTH\n  Type = String\n  Default = 'kg'\n  Access = Full\n},\n"
      "{\n  Name = PRO_UNIT_MASS\n  Type = String\n  Default = 'TONNE'\n  Access = Full\n},\n"
      "{\n  Name = PTC_MASS_DENSITY\n  Type = Real\n  Default = 7850 kg/m^3\n  Access = Full\n},\n"
      "{\n  Name = PTC_YOUNG_MODULUS\n  Type = Real\n  Default = 2.1e5\n  Access = Full\n}\n}\n";
  // The path fits the material name M, as a note on the file name would spoil the empty list.
  // TONNE alone must not make a unit system, or the bare modulus would be given a scale.
  const FileReport report = checkModel("lib/m.mtl", MaterialFile::parse(text), units());
  // The text after << is worked out only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(report.findings.empty()) << formatFinding(report.findings.front());
}

// The note field says whether the file name is expected to be reported as not fitting the material
// name.
struct FileNameCase {
  const char* path;
  const char* name;
  bool note;
};
void PrintTo(const FileNameCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.path, out); }

class FileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNames, FollowTheMaterialName) {
  // The one parameter is there to give the file some content. The notes are picked by their rule,
  // so other findings would not disturb the count.
  const FileReport report = reportFor(GetParam().path, GetParam().name, {"PTC_POISSON_RATIO=0.3"});
  std::vector<std::string> notes;
  for (const Finding& f : report.findings)
    if (f.rule == "file-name") notes.push_back(formatFinding(f));
  EXPECT_EQ(notes.size(), GetParam().note ? 1u : 0u) << GetParam().path;
}

// The long name has 33 characters, and its file name is the first 31 of them in small letters,
// which is accepted; "s235jr_copy" adds to the name and is reported. In the last two cases the
// material name holds ü as the single byte FC and the path holds it in UTF-8. The small ü fits,
// while the capital Ü (C3 9C) is not folded and gives a note.
INSTANTIATE_TEST_SUITE_P(Table, FileNames,
                         ::testing::Values(FileNameCase{"lib/s235jr.mtl", "S235JR", false},
                                           FileNameCase{"lib/S235JR.MTL", "S235JR", false},
                                           FileNameCase{"lib/steel.mtl", "S235JR", true},
                                           FileNameCase{"lib/baustahl_s235jr_nach_din_en_100.mtl",
                                                        "Baustahl_S235JR_nach_DIN_EN_10025", false},
                                           FileNameCase{"lib/s235jr_copy.mtl", "S235JR", true},
                                           // Only A to Z have a lower case here, as in the CAD software's names.
                                           FileNameCase{"lib/stahl_f\xC3\xBCr.mtl", "Stahl_F\xFCr", false},
                                           FileNameCase{"lib/STAHL_F\xC3\x9CR.mtl", "Stahl_F\xFCr", true}));

TEST(Findings, CarryTheQuantityItsValueAndSi) {
  // The path given is not the fixture's own name but one that fits the material, because a note on
  // the file name would be a second finding.
  const FileReport report = checkModel("lib/s235jr.mtl", MaterialFile::parse(fixture("warn_density_outside_physical_range.mtl")), units());
  ASSERT_EQ(report.findings.size(), 1u);
  const Finding& f = report.findings[0];
  EXPECT_EQ(f.rule, "range");
  EXPECT_EQ(f.parameter, "PTC_MASS_DENSITY");
  // The value is kept as the file writes it, and the converted number stands apart in si. The
  // comparison of doubles leaves room for the rounding of the conversion.
  EXPECT_EQ(f.fileValue, "7.85e-03 tonne/mm^3");
  ASSERT_TRUE(f.si.has_value());
  EXPECT_DOUBLE_EQ(*f.si, 7.85e9);
  EXPECT_EQ(f.siUnit, "kg/m^3");
}

// Every finding of a check of folder, in order, skipped files marked; then
// the number of clean files when there are any.
std::vector<std::string> checkedLines(const std::filesystem::path& folder, const Units& units) {
  std::vector<UnreadableFolder> unreadable;
  std::vector<std::string> lines;
  // The first flag takes the walk into sub folders, which the tests need when they pass the
  // library's root and keep their files one level below.
  const CheckResults results = checkMaterialFiles({folder}, true, false, unreadable, units);
  for (const CheckedFile& file : results.files)
    for (const Finding& f : file.report.findings) lines.push_back(formatFinding(f) + (file.skipped ? " (skipped)" : ""));
  // Clean files are not among results.files but only counted, so this line is what makes a lost or
  // doubled clean file show up when two runs are compared.
  if (results.withoutFindings > 0) lines.push_back(std::to_string(results.withoutFindings) + " without findings");
  return lines;
}

// Pads to three digits, 7 to "007", so that the names sort in the order of their numbers. i has to
// stay below 1000: with four digits the subtraction of unsigned numbers would wrap around.
std::string numbered(const std::string& stem, int i) {
  const std::string digits = std::to_string(i);
  return stem + std::string(3 - digits.size(), '0') + digits;
}

// Files of a folder checked while the unit database is still being read wait
// for it; what they and their folder's comparison find must not change.
TEST(CheckWhileTheUnitsAreRead, FindsWhatAReadDatabaseFinds) {
  TempFolder library;
  // Only the last file here has a unit; the ones before it need no database.
  for (int i = 0; i < 40; ++i) {
    // The stem serves as file name and as material name, so these files give no note and count as
    // clean.
    const std::string stem = numbered("bare", i);
    library.write("late/" + stem + ".mtl", materialText(stem, {"PTC_POISSON_RATIO=0.3", "PTC_MASS_DENSITY=7.85e-09"}));
  }
  // The z puts it behind the bare files in the order of names. Its density is out of range, so the
  // folder has a finding that depends on the database.
  library.write("late/z_unit.mtl", materialText("z_unit", {"PTC_MASS_DENSITY=7.85e-03 tonne/mm^3"}));
  // Many files with units after it, one a unit slip, and files that do not load among them.
  for (int i = 0; i < 300; ++i) {
    const std::string stem = numbered("m", i);
    library.write("many/" + stem + ".mtl",
                  materialText(stem, {"PTC_MASS_DENSITY=7.85e-09 tonne/mm^3",
                                      std::string("PTC_YOUNG_MODULUS=") + (i == 250 ? "2.1e2 MPa" : "2.1e5 MPa"),
                                      "PRO_UNIT_LENGTH=mm"}));
  }
  library.write("many/m100_broken.mtl", "ND_RelParSet_K01 = {\nName = 'open\n");
  // Kept while the database is read: an unknown unit told among the other findings, bare numbers in a unit system.
  library.write("many/m150_unknown.mtl",
                materialText("other_name", {"PTC_YOUNG_MODULUS=2.1e5 qqq", "PTC_MASS_DENSITY=7.85e-09 tonne/mm^3",
                                            "PTC_POISSON_RATIO=0.3 bogus"}));
  library.write("many/m160_system.mtl",
                materialText("m160_system", {"PRO_UNIT_LENGTH=mm", "PRO_UNIT_MASS=tonne", "PTC_MASS_DENSITY=7.85e-03",
                                             "PTC_YOUNG_MODULUS=2.1e5"}));
  // Kept for its unit system alone, whose text is short.
  library.write("many/m170_length.mtl", materialText("m170_length", {"PRO_UNIT_LENGTH=mm"}));
  library.write("many/m200_other.mtl", "# Wavefront material\nnewmtl steel\n");
  // A folder whose name ends in .mtl has to be told as skipped and must not end the run.
  std::filesystem::create_directories(library / "many/m280_folder.mtl");

  // Nothing has been asked of this object before the check, so its database is not yet read when
  // the first files come in.
  const Units unread;
  const std::vector<std::string> whileRead = checkedLines(library.path(), unread);
  Units read;
  // The question makes the second object read its database before its check begins. It also stops
  // the test where there is no database, since two equal failures would prove nothing.
  ASSERT_TRUE(read.knows(u"MPa"));
  // The lists are compared whole: the same findings, in the same order, with the same number of
  // clean files.
  EXPECT_EQ(whileRead, checkedLines(library.path(), read));
  // Looks for a part of a line, as each line begins with the path of a temporary folder that
  // changes from run to run.
  const auto has = [&](const std::string& part) {
    return std::any_of(whileRead.begin(), whileRead.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
  };
  // Two runs that both lose a finding would still be equal, so each special file is looked for by
  // itself as well.
  EXPECT_TRUE(has("z_unit.mtl:7: warning: PTC_MASS_DENSITY \"7.85e-03 tonne/mm^3\""));
  EXPECT_TRUE(has("m250.mtl:13: warning: PTC_YOUNG_MODULUS \"2.1e2 MPa\" (2.1e+08 Pa): about 1000 times smaller"));
  EXPECT_TRUE(has("m100_broken.mtl:2: error: "));
  EXPECT_TRUE(has("m150_unknown.mtl:7: error: PTC_YOUNG_MODULUS \"2.1e5 qqq\": unknown unit \"qqq\""));
  EXPECT_TRUE(has("m150_unknown.mtl:19: error: PTC_POISSON_RATIO \"0.3 bogus\": unknown unit \"bogus\""));
  EXPECT_TRUE(has("m160_system.mtl:19: warning: PTC_MASS_DENSITY \"7.85e-03\" (7.85e+09 kg/m^3 by the file's unit system)"));
  EXPECT_TRUE(has("m200_other.mtl: note: skipped, not a material file (skipped)"));
  EXPECT_TRUE(has("m280_folder.mtl: note: skipped, not a material file (skipped)"));
}

TEST(CheckWhileTheUnitsAreRead, ARunWithoutUnitsReadsNoDatabase) {
  TempFolder library;
  for (int i = 0; i < 100; ++i) {
    const std::string stem = numbered("bare", i);
    library.write("lib/" + stem + ".mtl",
                  materialText(stem, {"PTC_POISSON_RATIO=0.3", "PTC_MASS_DENSITY=7.85e-09", "PTC_YOUNG_MODULUS=2.1e5"}));
  }
  const Units units;
  std::vector<UnreadableFolder> unreadable;
  const CheckResults results = checkMaterialFiles({library.path()}, true, false, unreadable, units);
  // Clean files are counted and not listed, hence an empty list beside the count of 100.
  EXPECT_TRUE(results.files.empty());
  EXPECT_EQ(results.withoutFindings, 100u);
  // Bare numbers and a ratio without unit give no reason to ask for the database, so a run over
  // such files has to leave it unsettled, even with 100 of them.
  EXPECT_FALSE(units.settled());
}

TEST(CheckWhileTheUnitsAreRead, AnUnreadableDatabaseFailsTheRunThatNeedsIt) {
  TempFolder library;
  for (int i = 0; i < 100; ++i) {
    const std::string stem = numbered("m", i);
    // Two folders with the same materials, once with a unit and once without, so that the same
    // broken database can be tried with and without need of it.
    library.write("units/" + stem + ".mtl", materialText(stem, {"PTC_MASS_DENSITY=7850 kg/m^3"}));
    library.write("bare/" + stem + ".mtl", materialText(stem, {"PTC_MASS_DENSITY=7.85e-09"}));
  }
  const std::string missing = (library / "no/udunits2.xml").string();
  // Making the object with a path that does not exist must not throw; the error belongs to the run
  // that needs a unit.
  const Units units(missing);
  EXPECT_EQ(checkedLines(library / "bare", units), std::vector<std::string>{"100 without findings"});
  try {
    checkedLines(library / "units", units);
    // Reached only when the check returned as if nothing were wrong.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The message has to name the path that was tried and the package that brings the database, so
    // the whole text is compared.
    EXPECT_EQ(std::string(e.what()),
              "cannot read the unit database (tried " + missing + "); install the package libudunits2-data");
  }
  // The next run that needs it is told the same.
  EXPECT_THROW(checkedLines(library / "units", units), std::runtime_error);
}

// Several arguments: a folder is compared whole once all are walked, its
// clean files too, and a file reached twice counts once.
TEST(CheckOfSeveralArguments, ComparesEachFolderWithAllItsFiles) {
  TempFolder library;
  const auto metal = [](const std::string& stem, const std::string& modulus) {
    return materialText(stem, {"PTC_MASS_DENSITY=7850 kg/m^3", "PTC_YOUNG_MODULUS=" + modulus});
  };
  for (const char* stem : {"a", "b", "c"}) library.write(std::string("metals/") + stem + ".mtl", metal(stem, "2.1e5 MPa"));
  library.write("metals/d.mtl", metal("d", "2.1e2 MPa"));
  // Has the same modulus as the slipped d.mtl but lies alone in its folder. With nothing to
  // compare it with it has to stay clean, which shows that the two folders are not thrown
  // together.
  library.write("other/e.mtl", metal("e", "2.1e2 MPa"));
  std::vector<UnreadableFolder> unreadable;
  // d.mtl is reached through its folder and again by its own path. The sub folder flag is off
  // here, as the files lie directly in the folders given.
  const CheckResults results = checkMaterialFiles({library / "other", library / "metals", library / "metals/d.mtl"},
                                                  false, false, unreadable, units());
  std::vector<std::string> lines;
  for (const CheckedFile& file : results.files)
    for (const Finding& f : file.report.findings) lines.push_back(formatFinding(f));
  EXPECT_EQ(lines, std::vector<std::string>{(library / "metals/d.mtl").string() +
                                            ":13: warning: PTC_YOUNG_MODULUS \"2.1e2 MPa\" (2.1e+08 Pa): about 1000 "
                                            "times smaller than in the other solid materials of its folder (median "
                                            "2.1e+11 Pa): a unit slip?"});
  // a, b, c and e. They are not listed in the results, and yet the first three had to take part in
  // the median that d.mtl was measured against.
  EXPECT_EQ(results.withoutFindings, 4u);
}

}  // namespace
}  // namespace quendrova::library
