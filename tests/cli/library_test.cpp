// The library verbs of quendrova-cli, run as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "library_tree.h"
#include "run_cli.h"
#include "unprivileged.h"
#include "case_name.h"

namespace {

namespace fs = std::filesystem;

// The standard library: two folders, a nested one, and a foreign .mtl file.
void fill(Library& lib) {
  // Of the files below, steel/ offers two material files and two that must be passed over: a .mtl
  // of another format, and a material file without the .mtl ending. alu/ offers one directly and
  // one in plastic/, which only a recursive run reaches. A recursive run therefore finds four.
  lib.add("steel/s235.mtl", "editor_layout_crlf.mtl");
  lib.add("steel/clean.mtl", "clean_material.mtl");
  lib.add("steel/wavefront.mtl", "fault_not_a_material_file.mtl");
  lib.add("steel/readme.txt", "clean_material.mtl");
  lib.add("alu/6061.mtl", "cad_export_lf_no_comma_after_last_block.mtl");
  lib.add("alu/plastic/pa66.mtl", "multi_line_string_crlf.mtl");
}

// Both folders are given without -r, so pa66.mtl in the nested folder must not appear.
TEST(List, ShowsOneRowPerMaterialFileAndSkipsOtherFormats) {
  Library lib;
  fill(lib);
  const CliRun run = runCli({"list", "--csv", lib.path("steel"), lib.path("alu")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The folders come in the order of the command line and the files of a folder in path order.
  // Numbers and units stand as each file writes them, text comes out as UTF-8, and a cell with a
  // comma is quoted.
  EXPECT_EQ(run.out,
            "file,name,PTC_MATERIAL_DESCRIPTION,PTC_MASS_DENSITY,PTC_YOUNG_MODULUS,PTC_POISSON_RATIO\r\n" +
                lib.path("steel/clean.mtl") + ",S235JR,Baustahl,7.85e-09 tonne/mm^3,2.1e5 MPa,0.3\r\n" +
                lib.path("steel/s235.mtl") + ",St,Stahl für Pro/M,7.850000e-09,2.100000e+05 MPa,3.000000e-01\r\n" +
                lib.path("alu/6061.mtl") +
                ",AL6061_T6,\"Aluminium 6061-T6, warm ausgehärtet\",2.700000e-06 kg/mm^3,6.890000e+04 MPa,"
                "3.300000e-01\r\n");
  // The foreign file is only noted, with its first line as the place, and the exit status stays 0.
  EXPECT_NE(run.err.find("note: skipped " + lib.path("steel/wavefront.mtl") + ":1: not a material file"),
            std::string::npos)
      << run.err;
}

TEST(List, RecursiveColumnsSiAndJson) {
  Library lib;
  fill(lib);
  // The blank after the comma in --columns is accepted, and a column that none of the files has is
  // not an error.
  CliRun run = runCli({"list", "-r", "--si", "--columns", "PTC_MASS_DENSITY, PTC_NONE", "--json", lib.path("alu")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The parsed comparison below ignores layout, so this check on the raw text covers the spacing
  // of the JSON.
  EXPECT_NE(run.out.find("\"file\": \"" + lib.path("alu/plastic/pa66.mtl") + "\""), std::string::npos) << run.out;
  std::map<std::string, nlohmann::json> byFile;
  for (const auto& row : nlohmann::json::parse(run.out)) byFile[row["file"]] = row["values"];
  // 1 tonne/mm^3 is 1e12 kg/m^3, so the 1.36e-09 in the file becomes 1360. In the next check
  // 2.7e-06 kg/mm^3 becomes 2700, as 1 kg/mm^3 is 1e9 kg/m^3.
  EXPECT_EQ(byFile[lib.path("alu/plastic/pa66.mtl")]["PTC_MASS_DENSITY"],
            nlohmann::json({{"value", 1360.0}, {"unit", "kg/m^3"}}));
  EXPECT_EQ(byFile[lib.path("alu/6061.mtl")]["PTC_MASS_DENSITY"], nlohmann::json({{"value", 2700.0}, {"unit", "kg/m^3"}}));
  EXPECT_TRUE(byFile[lib.path("alu/6061.mtl")]["PTC_NONE"].is_null());

  run = runCli({"list", lib.path("alu"), "--columns", "PTC_POISSON_RATIO"});
  EXPECT_EQ(run.status, 0);
  // A column is as wide as its widest cell plus two blanks. "File" has four letters, so path
  // length minus 2 blanks bring it to path length plus 2.
  EXPECT_EQ(run.out, "File" + std::string(lib.path("alu/6061.mtl").size() - 2, ' ') + "Name       PTC_POISSON_RATIO\n" +
                         lib.path("alu/6061.mtl") + "  AL6061_T6  3.300000e-01\n");
}

// Folders are read in parallel: whichever is done first, every line is
// padded to the widest name of all.
TEST(List, EveryFolderIsPaddedToTheWidestCellOfAll) {
  Library lib;
  const std::string fixture = readBytes(kFixtures / "editor_layout_crlf.mtl");
  // The 7 skips "Name = " and gives the place of the name itself.
  const std::size_t nameAt = fixture.find("Name = St\r\n") + 7;
  for (int f = 0; f < 40; ++f) {
    std::string bytes = fixture;
    // Every seventh folder, from f = 3 on, gets a name 30 letters longer. The widest comes at f =
    // 38 with 2 + 30 + 38 = 70 letters, so nearly all folders are read before the final width is
    // known.
    bytes.replace(nameAt, 2, "St" + std::string(f % 7 == 3 ? 30 + f : f, 'x'));
    // Adding 10 gives each folder a number of two digits, so all paths are equally long and only
    // the names change the width.
    writeBytes(lib.path("f" + std::to_string(10 + f) + "/a.mtl"), bytes);
  }
  const CliRun run = runCli({"list", "-r", "--columns", "PTC_MASS_DENSITY", lib.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string path = lib.path("f10/a.mtl");
  // The sum is the path, two blanks, the widest name of 2 + 30 + 38 letters, two blanks and the
  // density. Nothing follows the last cell, so each row has exactly this length.
  const std::size_t line = path.size() + 2 + std::string("St").size() + 30 + 38 + 2 + std::string("7.850000e-09").size();
  std::size_t lines = 0;
  for (std::size_t at = run.out.find('\n') + 1; at < run.out.size(); at = run.out.find('\n', at) + 1, ++lines)
    EXPECT_EQ(run.out.find('\n', at) - at, line) << run.out;
  EXPECT_EQ(lines, 40u);
}

// A folder padded before a later one widened a column is padded again: by
// letters, not bytes, and around cells that end in blanks.
TEST(List, AFolderPaddedAgainKeepsItsCellsWhole) {
  Library lib;
  const std::string fixture = readBytes(kFixtures / "editor_layout_crlf.mtl");
  const std::size_t nameAt = fixture.find("Name = St\r\n") + 7;
  const std::string description = "Stahl f\xFCr Pro/M";
  const std::size_t descriptionAt = fixture.find(description);
  // Without this stop a changed fixture would make the replace below throw instead of naming the
  // cause.
  ASSERT_NE(descriptionAt, std::string::npos);
  std::map<std::string, std::string> names;
  for (int f = 0; f < 40; ++f) {
    std::string bytes = fixture;
    // Two letters of two bytes each in UTF-8, then blanks.
    bytes.replace(descriptionAt, description.size(), "\xFC\xFC" + std::string(std::size_t(f), ' '));
    // 3 and 40 have no common factor, so the 40 names take each length from 1 to 40 once. The
    // longest name comes at f = 13 and the longest description at f = 39, so the two columns reach
    // their full width in different folders.
    const std::string name = "S" + std::string(std::size_t(f * 3 % 40), 'x');
    // The name is replaced after the description. Both places were found in the unchanged fixture,
    // and a longer name would already have moved the text behind it.
    bytes.replace(nameAt, 2, name);
    const std::string path = lib.path("f" + std::to_string(10 + f) + "/a.mtl");
    writeBytes(path, bytes);
    names[path] = name;
  }
  const CliRun run = runCli({"list", "-r", "--columns", "PTC_MATERIAL_DESCRIPTION,PTC_MASS_DENSITY", lib.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The widest name has 40 letters and the widest description two ü and 39 blanks, each followed
  // by two blanks. These are columns counted in letters from 0.
  const std::size_t nameColumn = lib.path("f10/a.mtl").size() + 2, descriptionColumn = nameColumn + 40 + 2,
                    densityColumn = descriptionColumn + 2 + 39 + 2;
  std::size_t lines = 0;
  // Unlike the test before, the walk starts at the header, whose last column is checked as well.
  for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1, ++lines) {
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    // Letters before each byte of the line.
    std::vector<std::size_t> letter;
    // Each byte gets the number of letters begun up to and including it. For "üx", three bytes,
    // that is 1, 1, 2, so x at byte 2 stands in column 1.
    for (std::size_t i = 0, seen = 0; i < line.size(); ++i) letter.push_back(seen += (line[i] & 0xC0) != 0x80);
    const auto column = [&](std::size_t byte) { return letter[byte] - 1; };
    if (lines == 0) {
      EXPECT_EQ(column(line.find("PTC_MASS_DENSITY")), densityColumn) << line;
      continue;
    }
    const std::string path = line.substr(0, line.find(' '));
    ASSERT_EQ(names.count(path), 1u) << line;
    // The path holds one byte per letter here, so the column can be used as a byte offset. The
    // blank after the name shows that the cell was neither cut nor run into the next one.
    EXPECT_EQ(line.substr(nameColumn, names[path].size() + 1), names[path] + " ") << line;
    const std::size_t description = line.find("\u00fc\u00fc");
    ASSERT_NE(description, std::string::npos) << line;
    EXPECT_EQ(column(description), descriptionColumn) << line;
    EXPECT_EQ(column(line.find("7.850000e-09")), densityColumn) << line;
    // The density has 12 characters and ends the line, so the last column is not padded.
    EXPECT_EQ(line.size(), line.find("7.850000e-09") + 12) << line;
  }
  // One header and 40 rows.
  EXPECT_EQ(lines, 41u);
}

// A folder's files are read in pieces on several threads: across the pieces'
// edges each row keeps its own cells, and the notes and failures come in path
// order.
TEST(List, AFolderOfManyFilesKeepsEachRowAndEachFailureInPlace) {
  Library lib;
  const std::string fixture = readBytes(kFixtures / "editor_layout_crlf.mtl");
  const std::string broken = readBytes(kFixtures / "fault_unbalanced_braces.mtl");
  const std::string foreign = readBytes(kFixtures / "fault_not_a_material_file.mtl");
  const std::size_t nameAt = fixture.find("Name = St\r\n") + 7;
  std::string csv = "file,name,PTC_MASS_DENSITY\r\n", table, err;
  // The longest name is "M", eight x and three digits, as for f = 107, where 107 % 9 is 8. That
  // makes 12.
  const std::size_t pathWidth = lib.path("many/f000.mtl").size(), nameWidth = 1 + 8 + 3;
  for (int f = 0; f < 150; ++f) {
    // Three digits for each number make the path order the same as the order of this loop, so the
    // expected texts can simply be appended.
    const std::string name = "f" + std::string(f < 10 ? "00" : f < 100 ? "0" : "") + std::to_string(f) + ".mtl";
    const std::string path = lib.path("many/" + name);
    // The foreign file only causes a note, while the broken ones below are failures. Both go into
    // one expected text, because the order between them is checked too.
    if (f == 0) {
      writeBytes(path, foreign);
      err += "quendrova-cli: note: skipped " + path + ":1: not a material file: the first line is not \"ND_RelParSet_K01 = {\"\n";
    } else if (f == 63 || f == 65 || f == 127 || f == 149) {
      // 63 and 65 stand on either side of 64, 127 just before 128, and 149 is the last file. Good
      // files between them must not shift.
      writeBytes(path, broken);
      err += "quendrova-cli: " + path + ":6: the block opened in line 6 is not closed before the block in line 12\n";
    } else {
      // Names of growing length: a cell cut at a wrong end shows.
      const std::string material = "M" + std::string(std::size_t(f % 9), 'x') + std::to_string(f);
      std::string bytes = fixture;
      bytes.replace(nameAt, 2, material);
      writeBytes(path, bytes);
      csv += path + "," + material + ",7.850000e-09\r\n";
      // The name is padded to 14 characters, the widest name and two blanks. The CSV row above
      // takes the same cells without padding.
      table += path + "  " + material + std::string(nameWidth + 2 - material.size(), ' ') + "7.850000e-09\n";
    }
  }
  CliRun run = runCli({"list", "--csv", "--columns", "PTC_MASS_DENSITY", lib.path("many")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, csv);
  // The whole of stderr is compared, so a missing, extra or misplaced message fails, as does one
  // with a wrong path.
  EXPECT_EQ(run.err, err);

  run = runCli({"list", "--columns", "PTC_MASS_DENSITY", lib.path("many")});
  EXPECT_EQ(run.status, 1);
  // The header pads "File" and "Name", four letters each, to their column width plus two, hence
  // the minus 2 in both places.
  EXPECT_EQ(run.out, "File" + std::string(pathWidth - 2, ' ') + "Name" + std::string(nameWidth - 2, ' ') +
                         "PTC_MASS_DENSITY\n" + table);
  EXPECT_EQ(run.err, err);
}

// The folders a, b and c fix the order of the rows: a density with its unit, a bare one in a file
// with a unit system, and a bare one without.
TEST(List, SiInOneNumberFormatBareNumbersByTheUnitSystem) {
  Library lib;
  lib.add("a/s235jr.mtl", "clean_steel_full_set_mm_tonne_sec.mtl");
  lib.add("b/s235jr.mtl", "warn_bare_density_in_kg_per_mm3_unit_system.mtl");
  lib.add("c/st.mtl", "editor_layout_crlf.mtl");
  const CliRun run = runCli({"list", "-r", "--csv", "--si", "--columns",
                             "PTC_MASS_DENSITY,PTC_POISSON_RATIO,PTC_THERMAL_EXPANSION_COEF,PTC_MATERIAL_TYPE",
                             lib.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  // With --si a number comes out in its short form, so the ratio that c/st.mtl writes as
  // 3.000000e-01 is shown as 0.3.
  EXPECT_EQ(run.out, "file,name,PTC_MASS_DENSITY,PTC_POISSON_RATIO,PTC_THERMAL_EXPANSION_COEF,PTC_MATERIAL_TYPE\r\n" +
                         lib.path("a/s235jr.mtl") + ",S235JR,7850 kg/m^3,0.3,1.2e-05 1/K,9\r\n" +
                         lib.path("b/s235jr.mtl") + ",S235JR,7.85e+06 kg/m^3,0.3,1.2e-05 1/K,9\r\n" +
                         // Without a unit system a bare density stays as written.
                         lib.path("c/st.mtl") + ",St,7.850000e-09,0.3,1.2e-07 1/K,9\r\n");
}

TEST(List, ABrokenFileIsReportedAndFailsTheRun) {
  Library lib;
  lib.add("a/good.mtl", "clean_material.mtl");
  lib.add("a/broken.mtl", "fault_unbalanced_braces.mtl");
  // The good file must still get its row although the other one fails the run, so one fault does
  // not end the listing.
  const CliRun run = runCli({"list", lib.path("a")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("good.mtl"), std::string::npos);
  EXPECT_NE(run.err.find(lib.path("a/broken.mtl") + ":6: the block opened in line 6"), std::string::npos) << run.err;
}

struct UsageCase {
  // An argument "@" stands for the steel folder. The real path is known only once the test has
  // made its library, long after these values are written down.
  std::vector<std::string> args;
  const char* message;
};
// GoogleTest calls this to show a case. The words are joined with single blanks, as they would
// stand on a command line.
void PrintTo(const UsageCase& c, std::ostream* out) {
  std::string words;
  for (const std::string& arg : c.args) words += (words.empty() ? "" : " ") + arg;
  quendrova::testing_support::printCaseName(words, out);
}

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ErrorsStopBeforeAnyFileIsWritten) {
  Library lib;
  fill(lib);
  const auto before = lib.snapshot();
  std::vector<std::string> args;
  // Only an argument that is exactly "@" is replaced, so an option value may still contain the
  // sign.
  for (const std::string& a : GetParam().args) args.push_back(a == "@" ? lib.path("steel") : a);
  const CliRun run = runCli(args);
  // Status 2 marks a command line that is wrong in itself. A command that is well formed but fails
  // on the files gives 1, as in the SetRefuses tests.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
}

// The cases cover a command without an edit, a value without "=", a blank or an empty entry where
// a parameter name belongs, and options that contradict each other. No name function is given, so
// GoogleTest numbers them.
INSTANTIATE_TEST_SUITE_P(
    Table, Usage,
    ::testing::Values(UsageCase{{"set", "@"}, "nothing to do"},
                      UsageCase{{"set", "@", "--value", "PTC_MASS_DENSITY"}, "is not NAME=VALUE"},
                      UsageCase{{"set", "@", "--value", "PTC MASS=1"}, "is not a parameter name"},
                      UsageCase{{"set", "@", "--lock", "A", "--unlock", "A"}, "both --lock and --unlock"},
                      UsageCase{{"set", "@", "--value", "A=1", "--value", "A=2"}, "two values"},
                      UsageCase{{"list", "@", "--csv", "--json"}, "one of --csv and --json"},
                      UsageCase{{"list", "@", "--columns", "A,,B"}, "is not a parameter name"}));

TEST(Set, DryRunPrintsOldAndNewAndWritesNothing) {
  Library lib;
  fill(lib);
  const auto before = lib.snapshot();
  const CliRun run = runCli({"set", lib.path("steel"), "--value", "PTC_MASS_DENSITY=7.9e-09 tonne/mm^3", "--lock",
                             "PTC_YOUNG_MODULUS", "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  // clean.mtl writes its density with two decimals and a unit, so 7.9e-09 becomes 7.90e-09 there.
  // s235.mtl has a bare number and takes the text as given. The foreign file is not counted, hence
  // 2 of 2.
  EXPECT_EQ(run.out, lib.path("steel/clean.mtl") +
                         ": PTC_MASS_DENSITY: \"7.85e-09 tonne/mm^3\" → \"7.90e-09 tonne/mm^3\"\n" +
                         lib.path("steel/clean.mtl") + ": PTC_YOUNG_MODULUS access: Full → Locked\n" +
                         lib.path("steel/s235.mtl") + ": PTC_MASS_DENSITY: \"7.850000e-09\" → \"7.9e-09 tonne/mm^3\"\n" +
                         lib.path("steel/s235.mtl") + ": PTC_YOUNG_MODULUS access: Full → Locked\n" +
                         "2 of 2 files would change\n");
  EXPECT_EQ(lib.snapshot(), before);
}

TEST(Set, ChangesOnlyTheValueBytesInEveryFile) {
  Library lib;
  fill(lib);
  auto expected = lib.snapshot();
  // The lambda edits the expected snapshot, not the files. at() throws on a misspelt path, where
  // [] would quietly add an entry.
  const auto replace = [&](const std::string& file, const std::string& from, const std::string& to) {
    std::string& bytes = expected.at(file);
    bytes.replace(bytes.find(from), from.size(), to);
  };
  // Each file gets the density in its own unit and number style; a bare number stays bare as given.
  const std::map<std::string, std::pair<std::string, std::string>> written = {
      {"steel/s235.mtl", {"Default = 7.850000e-09", "Default = 7860 kg/m^3"}},
      {"steel/clean.mtl", {"Default = 7.85e-09 tonne/mm^3", "Default = 7.86e-09 tonne/mm^3"}},
      {"alu/6061.mtl", {"Default = 2.700000e-06 kg/mm^3", "Default = 7.860000e-06 kg/mm^3"}},
      {"alu/plastic/pa66.mtl", {"Default = 1.360000e-09 tonne/mm^3", "Default = 7.860000e-09 tonne/mm^3"}}};
  // 7860 kg/m^3 is 7.86e-09 tonne/mm^3 and 7.86e-06 kg/mm^3. The file with the bare number gets
  // the text as given, with its unit.
  for (const auto& [file, change] : written) replace(file, change.first, change.second);
  const CliRun run = runCli({"set", "-r", lib.path(), "--value", "PTC_MASS_DENSITY=7860 kg/m^3", "--lock",
                             "PTC_MASS_DENSITY", "--unlock", "PTC_MASS_DENSITY_X"});
  // Every file had PTC_MASS_DENSITY unlocked: it is locked now.
  for (const auto& [file, change] : written) {
    std::string& bytes = expected.at(file);
    // The search starts at the new value, so the next "Access = Full" is the one in the density's
    // own block. This has to come after the values are replaced above, or the new text would not
    // be found.
    const auto at = bytes.find(change.second);
    const auto access = bytes.find("Access = Full", at);
    bytes.replace(access, 13, "Access = Locked");
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "4 of 4 files changed\n");
  // Unlocking a parameter that a file lacks gives a message and not a failure: the status is still
  // 0.
  EXPECT_NE(run.err.find("has no PTC_MASS_DENSITY_X\n"), std::string::npos) << run.err;
  // The snapshot also holds the foreign file and the text file, so this shows that set left them
  // alone.
  EXPECT_EQ(lib.snapshot(), expected);
}

TEST(Set, AddMissingInsertsABlockInTheFilesStyle) {
  Library lib;
  lib.add("a/s235.mtl", "editor_layout_crlf.mtl");
  lib.add("a/6061.mtl", "cad_export_lf_no_comma_after_last_block.mtl");
  std::string s235 = lib.bytes("a/s235.mtl");
  const CliRun run =
      runCli({"set", lib.path("a"), "--value", "PTC_HARDNESS_TYPE=Vickers", "--lock", "PTC_HARDNESS_TYPE", "--add-missing"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2 of 2 files changed\n");
  // The 7 characters are the end of the last block, the blank line and the brace that closes the
  // file. The new block goes between them with the file's CRLF ends. "Vickers" is no number, so it
  // becomes a quoted String, and --lock applies to the new block as well.
  s235.replace(s235.find("},\r\n\r\n}"), 7,
               "},\r\n{\r\n  Name = PTC_HARDNESS_TYPE\r\n  Type = String\r\n  Default = 'Vickers'\r\n"
               "  Access = Locked\r\n},\r\n\r\n}");
  EXPECT_EQ(lib.bytes("a/s235.mtl"), s235);
}

// A folder of real-shaped files: units in two systems, and one without units.
void fillQuantities(Library& lib) {
  lib.add("steel/s235jr.mtl", "clean_steel_full_set_mm_tonne_sec.mtl");  // tonne/mm^3, MPa, /C
  lib.add("steel/al6061_t6.mtl", "cad_export_lf_no_comma_after_last_block.mtl");  // kg/mm^3, MPa
  lib.add("steel/st.mtl", "editor_layout_crlf.mtl");  // a bare density
}

TEST(Set, ConvertsIntoEachFilesUnitAndStyle) {
  Library lib;
  fillQuantities(lib);
  CliRun run = runCli({"set", lib.path("steel"), "--value", "PTC_MASS_DENSITY=7850 kg/m^3", "--value",
                       "PTC_YOUNG_MODULUS=30e6 psi", "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  // s235jr.mtl has no density line, because 7850 kg/m^3 is the 7.85e-09 tonne/mm^3 it already
  // holds. It still counts as changed through its modulus: 30e6 psi is 2.068427e+11 Pa, or
  // 2.068427e+05 MPa.
  EXPECT_EQ(run.out, lib.path("steel/al6061_t6.mtl") +
                         ": PTC_MASS_DENSITY: \"2.700000e-06 kg/mm^3\" → \"7.850000e-06 kg/mm^3\"\n" +
                         lib.path("steel/al6061_t6.mtl") +
                         ": PTC_YOUNG_MODULUS: \"6.890000e+04 MPa\" → \"2.068427e+05 MPa\"\n" +
                         lib.path("steel/s235jr.mtl") + ": PTC_YOUNG_MODULUS: \"2.100000e+05 MPa\" → \"2.068427e+05 MPa\"\n" +
                         lib.path("steel/st.mtl") + ": PTC_MASS_DENSITY: \"7.850000e-09\" → \"7850 kg/m^3\"\n" +
                         lib.path("steel/st.mtl") + ": PTC_YOUNG_MODULUS: \"2.100000e+05 MPa\" → \"2.068427e+05 MPa\"\n" +
                         "3 of 3 files would change\n");
  // A bare number with --keep-unit is taken in each file's unit.
  run = runCli({"set", lib.path("steel/s235jr.mtl"), "--value", "PTC_MASS_DENSITY=7.9e-09", "--keep-unit"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The number takes over the file's style with six decimals as well as its unit.
  EXPECT_NE(lib.bytes("steel/s235jr.mtl").find("Default = 7.900000e-09 tonne/mm^3\r\n"), std::string::npos);
  // A number with a unit as a new parameter is a Real.
  run = runCli({"set", lib.path("steel/st.mtl"), "--value", "PTC_FATIGUE_LIMIT_STRESS=100MPa", "--add-missing"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The text goes in just as given, without a blank before the unit and without quotes.
  EXPECT_NE(lib.bytes("steel/st.mtl").find("Name = PTC_FATIGUE_LIMIT_STRESS\r\n  Type = Real\r\n  Default = 100MPa\r\n"),
            std::string::npos);
}

struct RefusalCase {
  // The whole NAME=VALUE argument, which also serves to name the case when it is printed.
  const char* value;
  const char* message;  // part of the refusal on stderr
};
// Shows a failing case by its argument rather than by the addresses of the two strings.
void PrintTo(const RefusalCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.value, out); }

class SetRefuses : public ::testing::TestWithParam<RefusalCase> {};

// The steel folder mixes files that take the value with files that do not. A refusal from one of
// them must keep set from writing the others.
TEST_P(SetRefuses, BeforeAnyFileIsWritten) {
  Library lib;
  fillQuantities(lib);
  const auto before = lib.snapshot();
  const CliRun run = runCli({"set", lib.path("steel"), "--value", GetParam().value});
  // Status 1, not 2: the argument has the right form, and only the files' own units and types show
  // that the value does not fit.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
}

// The first case is refused although its number equals the one in the file, because a bare number
// does not say which unit is meant. The others are a unit of the wrong kind, a decimal comma, a
// unit in the wrong letter case, a word for a number, and a word that is no Bool.
INSTANTIATE_TEST_SUITE_P(
    Table, SetRefuses,
    ::testing::Values(
        RefusalCase{"PTC_MASS_DENSITY=7.85e-09",
                    "s235jr.mtl: PTC_MASS_DENSITY: the file writes its value in tonne/mm^3 (\"7.850000e-09 tonne/mm^3\"); "
                    "give 7.85e-09 with its unit, as \"7.85e-09 tonne/mm^3\", or use --keep-unit"},
        RefusalCase{"PTC_MASS_DENSITY=210 MPa", "PTC_MASS_DENSITY: MPa is a pressure or stress, not a density as tonne/mm^3"},
        RefusalCase{"PTC_POISSON_RATIO=0,25", "PTC_POISSON_RATIO: \"0,25\" has a decimal comma (write 0.25)"},
        RefusalCase{"PTC_YOUNG_MODULUS=2e5 Mpa", "PTC_YOUNG_MODULUS: unknown unit \"Mpa\""},
        RefusalCase{"PTC_YOUNG_MODULUS=abc", "PTC_YOUNG_MODULUS: \"abc\" is not a number"},
        // Into the file without a unit the value goes as given, and check refuses its kind there.
        RefusalCase{"PTC_MASS_DENSITY=7850 MPa", "st.mtl: PTC_MASS_DENSITY \"7850 MPa\" (7.85e+09 Pa): \"MPa\" is a pressure"},
        RefusalCase{"PTC_SYMMETRIC=maybe", "s235jr.mtl: PTC_SYMMETRIC \"maybe\": a Bool is YES or NO"}));

TEST(Set, AWarningOfCheckIsPrintedAndTheValueWritten) {
  Library lib;
  fillQuantities(lib);
  const CliRun run = runCli({"set", lib.path("steel/s235jr.mtl"), "--value", "PTC_SHEAR_MODULUS=38000 Pa"});
  EXPECT_EQ(run.status, 0) << run.err;
  // 38000 Pa is 0.038 MPa, written as 3.800000e-02 MPa in the file's style. With E = 2.1e5 MPa and
  // a ratio of 0.3 the formula gives about 80769 MPa, so check warns, yet the run succeeds.
  EXPECT_NE(run.err.find("s235jr.mtl:33: warning: PTC_SHEAR_MODULUS \"3.800000e-02 MPa\" (38000 Pa): an isotropic "
                         "material has G = E/(2(1+ν))"),
            std::string::npos)
      << run.err;
  EXPECT_NE(lib.bytes("steel/s235jr.mtl").find("Default = 3.800000e-02 MPa\r\n"), std::string::npos);
}

TEST(Set, WarningsAboutOtherParametersAreNotPrinted) {
  Library lib;
  lib.add("steel/s235jr.mtl", "warn_unit_system_disagrees_with_density_unit.mtl");
  // Its density warning names PRO_UNIT_TEMPERATURE, which holds TEMPERATURE but is not it.
  const CliRun run = runCli({"set", lib.path("steel/s235jr.mtl"), "--value", "TEMPERATURE=20 C", "--add-missing"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The file's own density warning has nothing to do with this edit, so the word may not occur in
  // stderr at all.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  EXPECT_NE(lib.bytes("steel/s235jr.mtl").find("Name = TEMPERATURE"), std::string::npos);
}

TEST(Set, AnUnreadableFileStopsTheCommandBeforeAnyWrite) {
  Library lib;
  fill(lib);
  // The name sorts behind the other files of the folder. The good ones come first in path order
  // and must still be unchanged when the fault is found.
  lib.add("steel/zz_broken.mtl", "fault_unterminated_string.mtl");
  const auto before = lib.snapshot();
  const CliRun run = runCli({"set", lib.path("steel"), "--value", "PTC_MASS_DENSITY=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(lib.path("steel/zz_broken.mtl") + ":9: the string opened here is never closed"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);

  // A path that does not exist is a failure too, not an empty library with nothing to do.
  const CliRun missing = runCli({"set", lib.path("nowhere"), "--value", "PTC_MASS_DENSITY=1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

TEST(Set, AReadOnlyFileStopsTheCommandBeforeAnyWrite) {
  Library lib;
  fill(lib);
  // Root may write to a file whatever its permission bits say, so the command has to run as
  // another user, and that user has to own the files.
  lib.handToUnprivilegedUser();
  fs::permissions(lib.path("steel/s235.mtl"), fs::perms::owner_write, fs::perm_options::remove);
  const auto before = lib.snapshot();
  const CliRun run = runCliUnprivileged({"set", lib.path("steel"), "--value", "PTC_MASS_DENSITY=1"});
  EXPECT_EQ(run.status, 1);
  // The message names the file and gives the system's reason. The other files of the folder can be
  // written, and the snapshot below shows that they were not.
  EXPECT_NE(run.err.find("cannot write " + lib.path("steel/s235.mtl") + ": Permission denied"), std::string::npos)
      << run.err;
  EXPECT_EQ(lib.snapshot(), before);
}

TEST(Set, AValueTheFileCannotHoldStopsTheCommand) {
  Library lib;
  fill(lib);
  const auto before = lib.snapshot();
  // The three bytes are the UTF-8 form of U+4E2D, a letter the file's one-byte encoding has no
  // place for. The run has to stop rather than write a substitute.
  const CliRun run = runCli({"set", lib.path("steel"), "--value", "PTC_MATERIAL_DESCRIPTION=Stahl \xE4\xB8\xAD"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("U+4E2D cannot be written"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
}

// Killed at any moment, every file is either as it was or as set makes it.
TEST(Set, AKilledRunLeavesEachFileOldOrNew) {
  Library lib;
  const std::string old = readBytes(kFixtures / "editor_layout_crlf.mtl");
  std::string changed = old;
  changed.replace(changed.find("7.850000e-09"), 12, "7.9e-09");
  for (int i = 0; i < 300; ++i) writeBytes(lib.path("lib/m" + std::to_string(i) + ".mtl"), old);
  // The delays aim at different stages of the run. The files are not reset in between, so a later
  // run may start on a mix of old and changed files, and the check accepts both forms.
  for (int delayMicroseconds : {500, 2000, 5000, 10000, 20000}) {
    // The test forks by itself because it needs the process id while the command is still running.
    const pid_t pid = fork();
    if (pid == 0) {
      const int devNull = ::open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      // execl takes a variable number of arguments, and its end mark must be a null of pointer
      // type, hence the cast.
      execl(QUENDROVA_CLI, QUENDROVA_CLI, "set", lib.path("lib").c_str(), "--value", "PTC_MASS_DENSITY=7.9e-09",
            static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit keeps the child from going on as a second copy of the
      // test program.
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
    // SIGKILL cannot be caught, so the command gets no chance to finish or tidy up. If it has
    // already ended, the signal does nothing, as its process id stays taken until waitpid.
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting makes sure the process is gone before the files are read, so none of them can change
    // during the check.
    waitpid(pid, &status, 0);
    for (int i = 0; i < 300; ++i) {
      const std::string bytes = lib.bytes("lib/m" + std::to_string(i) + ".mtl");
      // A file that is cut short, empty or only partly written equals neither text and fails here.
      ASSERT_TRUE(bytes == old || bytes == changed) << "m" << i << ".mtl after " << delayMicroseconds << " µs";
    }
  }
}

TEST(Sheet, ExportThenImportOfTheUnchangedSheetChangesNoByte) {
  Library lib;
  fill(lib);
  lib.add("alu/bom.mtl", "utf8_byte_order_mark.mtl");
  lib.add("alu/odd.mtl", "tabs_blank_lines_and_unknown_lines.mtl");
  lib.add("alu/empty.mtl", "empty_blocks_no_commas_no_final_line_end.mtl");
  const auto before = lib.snapshot();
  // The sheet lies above the files, so its "file" cells go down into the folders.
  const std::string sheet = lib.path("library.csv");
  CliRun run = runCli({"export", "-r", lib.path("steel"), lib.path("alu"), "--csv", sheet});
  ASSERT_EQ(run.status, 0) << run.err;
  // fill gives four material files and the three above make seven. The foreign one is left out.
  EXPECT_EQ(run.out, "exported 7 files with 20 parameters to " + sheet + "\n");
  EXPECT_NE(lib.bytes("library.csv").find("\r\nalu/odd.mtl,"), std::string::npos);
  // The extra files have a byte order mark, tabs, unknown lines, or no final line end. Import
  // finds no cell that differs from its file and so leaves such details as they are.
  run = runCli({"import", sheet});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0 of 7 files changed, 0 created\n");
  auto after = lib.snapshot();
  // The sheet was written after the first snapshot and would otherwise be the one difference.
  after.erase("library.csv");
  EXPECT_EQ(after, before);
}

TEST(Sheet, ImportWritesQuantitiesInEachFilesUnit) {
  Library lib;
  fillQuantities(lib);
  // The first density equals what s235jr.mtl holds in other units. The second, 2.71 g/cm^3, is
  // 2710 kg/m^3 and so 2.71e-06 kg/mm^3.
  writeBytes(lib.path("steel/edit.csv"),
             "file,PTC_MASS_DENSITY,PTC_POISSON_RATIO\r\n"
             "s235jr.mtl,7850 kg/m^3,0.29\r\n"
             "al6061_t6.mtl,2.71 g/cm^3,0.33\r\n");
  CliRun run = runCli({"import", lib.path("steel/edit.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(lib.bytes("steel/al6061_t6.mtl").find("Default = 2.710000e-06 kg/mm^3\n"), std::string::npos);
  // A bare number where the file writes none goes as given.
  EXPECT_NE(lib.bytes("steel/s235jr.mtl").find("Default = 0.29\r\n"), std::string::npos);
  // A bare number where the file writes a unit is refused, and nothing is written.
  writeBytes(lib.path("steel/edit.csv"), "file,PTC_MASS_DENSITY\r\ns235jr.mtl,7.9e-09\r\nal6061_t6.mtl,2.7e-06 kg/mm^3\r\n");
  // Taken after the sheet was rewritten, as the sheet lies in the same library and belongs to the
  // snapshot.
  const auto before = lib.snapshot();
  run = runCli({"import", lib.path("steel/edit.csv")});
  EXPECT_EQ(run.status, 1);
  // The message gives the row of the sheet and the file. Row 3 is valid by itself, but the
  // snapshot below shows that it was not written either.
  EXPECT_NE(run.err.find("row 2: " + lib.path("steel/s235jr.mtl") +
                         ": PTC_MASS_DENSITY: the file writes its value in tonne/mm^3"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(lib.snapshot(), before);
  // The same sheet passes with --keep-unit, which reads the bare 7.9e-09 in the unit the file
  // writes.
  run = runCli({"import", lib.path("steel/edit.csv"), "--keep-unit"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(lib.bytes("steel/s235jr.mtl").find("Default = 7.900000e-09 tonne/mm^3\r\n"), std::string::npos);
}

TEST(Sheet, AValueLeftAsTheFileHoldsItIsNoEdit) {
  Library lib;
  fillQuantities(lib);
  lib.add("steel/broken.mtl", "fault_real_not_a_number.mtl");
  lib.add("steel/unit.mtl", "warn_unit_system_disagrees_with_density_unit.mtl");
  const std::string sheet = lib.path("steel/lib.csv");
  ASSERT_EQ(runCli({"export", lib.path("steel"), "--csv", sheet}).status, 0);
  // One cell changed; the faults and warnings of the rest are the files' own, not the import's.
  std::string csv = lib.bytes("steel/lib.csv");
  // The commas on both sides make the search match a whole cell. The file that writes this density
  // in kg/m^3 is unit.mtl; s235jr.mtl writes the same one in tonne/mm^3.
  const std::size_t at = csv.find(",7850 kg/m^3,");
  ASSERT_NE(at, std::string::npos) << csv;
  csv.replace(at, 13, ",7860 kg/m^3,");
  writeBytes(sheet, csv);
  const auto before = lib.snapshot();
  const CliRun run = runCli({"import", sheet});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 of 5 files changed, 0 created\n");
  // broken.mtl holds a value that is not a number. Its cell was exported and came back the same,
  // so import must not complain about it.
  EXPECT_EQ(run.err.find(lib.path("steel/broken.mtl")), std::string::npos) << run.err;
  auto after = lib.snapshot();
  EXPECT_NE(after["steel/unit.mtl"].find("Default = 7860 kg/m^3"), std::string::npos);
  // The one expected change is checked above and then undone in the copy, so the comparison below
  // covers all other files byte for byte.
  after["steel/unit.mtl"] = before.at("steel/unit.mtl");
  after.erase("steel/lib.csv");
  auto unchanged = before;
  unchanged.erase("steel/lib.csv");
  EXPECT_EQ(after, unchanged);
}

TEST(Sheet, ImportUpdatesNamedFilesAndCreatesMissingOnes) {
  Library lib;
  lib.add("s235.mtl", "editor_layout_crlf.mtl");
  // The doubled quotes inside the quoted cell stand for single ones. In the second data row the
  // Access cell is empty and the folder new/ does not exist yet.
  writeBytes(lib.path("edit.csv"),
             "file,name,PTC_MASS_DENSITY,PTC_MASS_DENSITY Access,PTC_MATERIAL_DESCRIPTION\r\n"
             "s235.mtl,S235JR,7.86e-09,Locked,\"Baustahl, \"\"gewalzt\"\"\"\r\n"
             "new/s355.mtl,S355,7.85e-09,,Feinkornbaustahl\r\n");
  std::string s235 = lib.bytes("s235.mtl");
  CliRun run = runCli({"import", lib.path("edit.csv"), "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Files that exist and files to be created are counted apart, so it is 1 of 1 and not 1 of 2.
  EXPECT_NE(run.out.find("1 of 1 files would change, 1 would be created\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(lib.path("new/s355.mtl")));
  run = runCli({"import", lib.path("edit.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 of 1 files changed, 1 created\n");
  // Builds the expected file from the original bytes, so whatever no cell touches has to stay the
  // same.
  const auto replace = [&](const std::string& from, const std::string& to) {
    s235.replace(s235.find(from), from.size(), to);
  };
  replace("Name = St\r\n", "Name = S235JR\r\n");
  replace("'Stahl f\xFCr Pro/M'", "'Baustahl, \"gewalzt\"'");
  // Value and access are replaced as one piece, which ties the lock to the density's block and not
  // to another one.
  replace("7.850000e-09\r\n  Access = Full", "7.86e-09\r\n  Access = Locked");
  EXPECT_EQ(lib.bytes("s235.mtl"), s235);
  // A new file has only what the row says. The number becomes a Real and the text a quoted String,
  // the empty Access cell gives Full, and the blocks follow the order of the columns.
  EXPECT_EQ(lib.bytes("new/s355.mtl"),
            "ND_RelParSet_K01 = {\r\n\r\nName = S355\r\n\r\nPARAMETERS =\r\n"
            "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.85e-09\r\n  Access = Full\r\n},\r\n"
            "{\r\n  Name = PTC_MATERIAL_DESCRIPTION\r\n  Type = String\r\n  Default = 'Feinkornbaustahl'\r\n"
            "  Access = Full\r\n},\r\n\r\n}\r\n");
}

// A file import cannot replace, or cannot create, stops it before it writes any.
struct UnwritableRow {
  // Used as the test's name, so it may hold only letters, digits and underscores, unlike the paths
  // in the row.
  std::string name;
  std::string row;       // the sheet's second row, after the one that changes s235.mtl
  std::string refusal;   // in the error, after the library's path
};
void PrintTo(const UnwritableRow& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class ImportUnwritable : public testing::TestWithParam<UnwritableRow> {};

TEST_P(ImportUnwritable, NothingIsWritten) {
  Library lib;
  lib.add("s235.mtl", "editor_layout_crlf.mtl");
  lib.add("read-only.mtl", "editor_layout_crlf.mtl");
  fs::create_directories(lib.path("read-only folder"));
  // Row 2 could be written without trouble. The fault lies in row 3, so s235.mtl stays as it was
  // only if import tries all targets before it writes the first.
  writeBytes(lib.path("edit.csv"), "file,PTC_MASS_DENSITY\r\ns235.mtl,7.86e-09\r\n" + GetParam().row + "\r\n");
  // The permissions are taken away after the hand-over, when the user the command runs as already
  // owns the files. Root would not be stopped by them.
  lib.handToUnprivilegedUser();
  fs::permissions(lib.path("read-only.mtl"), fs::perms::owner_write, fs::perm_options::remove);
  fs::permissions(lib.path("read-only folder"), fs::perms::owner_write, fs::perm_options::remove);
  const auto before = lib.snapshot();
  const CliRun run = runCliUnprivileged({"import", lib.path("edit.csv")});
  EXPECT_EQ(run.status, 1) << run.err;
  // The message has to lead back to the sheet's own row as well as to the file on disk.
  EXPECT_NE(run.err.find("edit.csv: row 3: cannot write " + lib.path(GetParam().refusal)), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("import: nothing was written, as 1 row failed"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
  EXPECT_FALSE(fs::exists(lib.path("read-only folder/new.mtl")));
}

// Replacing a file and creating one fail for different reasons: the first is read-only itself, the
// second lies in a folder without write permission.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImportUnwritable,
    testing::Values(UnwritableRow{"ReadOnlyFile", "read-only.mtl,7.9e-09", "read-only.mtl: Permission denied"},
                    UnwritableRow{"NewFileInAReadOnlyFolder", "read-only folder/new.mtl,7.9e-09",
                                  "read-only folder/new.mtl: Permission denied"}),
    [](const auto& info) { return info.param.name; });

// A folder that cannot be listed inside a library: every verb that walks says
// so and fails, and the verbs that write write nothing.
struct WalkCase {
  std::string name;
  std::vector<std::string> args;  // the library's path follows
  std::string out;                // a piece of what stdout must still hold, or ""
};
void PrintTo(const WalkCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class UnreadableFolder : public testing::TestWithParam<WalkCase> {};

// The folder lies two levels down, so the walk meets it after starting well. The command then has
// to report it and fail instead of passing over it in silence.
TEST_P(UnreadableFolder, IsNamedAndFailsTheRun) {
  Library lib;
  fill(lib);
  lib.add("alu/secret/7075.mtl", "clean_material.mtl");
  lib.handToUnprivilegedUser();
  // Without any permission the folder cannot be opened by the ordinary user that runs the command.
  fs::permissions(lib.path("alu/secret"), fs::perms::none);
  const auto before = lib.snapshot();
  std::vector<std::string> args = GetParam().args;
  args.push_back(lib.path());
  const CliRun run = runCliUnprivileged(args);
  // The permissions come back before the checks, so the second snapshot can read the folder
  // whatever the outcome.
  fs::permissions(lib.path("alu/secret"), fs::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot list the folder " + lib.path("alu/secret") + ": Permission denied"),
            std::string::npos)
      << run.err;
  // An empty piece is found in any text, so for Set and Export this check demands nothing of
  // stdout.
  EXPECT_NE(run.out.find(GetParam().out), std::string::npos) << run.out;
  EXPECT_EQ(lib.snapshot(), before);
}

// The verbs that only read still print what they could reach. find gets no -r and is still
// expected to name the closed folder, as it goes into folders by itself.
INSTANTIATE_TEST_SUITE_P(
    Verbs, UnreadableFolder,
    testing::Values(WalkCase{"List", {"list", "-r"}, "s235.mtl"},
                    WalkCase{"Check", {"check", "-r"}, "files checked"},
                    WalkCase{"Find", {"find"}, "6061.mtl"},
                    WalkCase{"Set", {"set", "-r", "--value", "PTC_MASS_DENSITY=1"}, ""},
                    WalkCase{"Export", {"export", "-r", "--csv", "-"}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(Sheet, AMalformedSheetIsRefusedWithItsRow) {
  Library lib;
  lib.add("s235.mtl", "editor_layout_crlf.mtl");
  // The cell holds a word that is neither of the two accepted ones, under a column name made of
  // the parameter and "Access".
  writeBytes(lib.path("bad.csv"), "file,PTC_MASS_DENSITY Access\r\ns235.mtl,offen\r\n");
  const auto before = lib.snapshot();
  const CliRun run = runCli({"import", lib.path("bad.csv")});
  EXPECT_EQ(run.status, 1);
  // The row and the quoted column together point to one cell of the sheet.
  EXPECT_NE(run.err.find("bad.csv: row 2, column \"PTC_MASS_DENSITY Access\": \"offen\" is neither Locked nor Full"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(lib.snapshot(), before);
}

TEST(Check, FaultsFailTheRunWarningsDoNot) {
  Library lib;
  // Named after their materials, as the CAD software saves them.
  lib.add("a/s235jr.mtl", "clean_material.mtl");
  lib.add("a/baustahl_s235jr_nach_din_en_100.mtl", "warn_name_over_31_characters.mtl");
  CliRun run = runCli({"check", lib.path("a")});
  EXPECT_EQ(run.status, 0) << run.err;
  // A warning names the file and line and is counted, but the status stays 0. The clean file gets
  // no line of its own.
  EXPECT_EQ(run.out, lib.path("a/baustahl_s235jr_nach_din_en_100.mtl") +
                         ":3: warning: the material name has 33 characters, more than 31\n"
                         "2 files checked: 0 faults, 1 warning\n");
  lib.add("a/twice.mtl", "fault_parameter_twice.mtl");
  lib.add("a/other.mtl", "fault_not_a_material_file.mtl");
  run = runCli({"check", lib.path("a")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(lib.path("a/twice.mtl") + ":12: error: parameter PTC_POISSON_RATIO is given twice"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(lib.path("a/other.mtl") + ": note: skipped, not a material file"), std::string::npos);
  // Three of the four files are counted, because the foreign one is skipped when the folder is
  // walked. The one warning is still that of the long name.
  EXPECT_NE(run.out.find("3 files checked: 1 fault, 1 warning\n"), std::string::npos) << run.out;
  // Named on the command line, a foreign file is a fault.
  run = runCli({"check", lib.path("a/other.mtl")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(":1: error: not a material file"), std::string::npos) << run.out;
}

TEST(Diff, FilesAndFoldersMatchedByName) {
  Library lib;
  lib.add("a/s235.mtl", "editor_layout_crlf.mtl");
  lib.add("a/only_a.mtl", "clean_material.mtl");
  lib.add("b/s235.mtl", "editor_layout_crlf.mtl");
  lib.add("b/only_b.mtl", "clean_material.mtl");
  // This gives the file in b/ three differences from its twin: another value, another access, and
  // a parameter the other one lacks.
  ASSERT_EQ(runCli({"set", lib.path("b/s235.mtl"), "--value", "PTC_POISSON_RATIO=0.29", "--lock", "PTC_POISSON_RATIO",
                    "--value", "PTC_HARDNESS=120", "--add-missing"})
                .status,
            0);
  CliRun run = runCli({"diff", lib.path("a/s235.mtl"), lib.path("b/s235.mtl")});
  // Status 1 means that differences were found, 0 that there are none, and 2 that the comparison
  // could not be made, as with the missing file below.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "PTC_POISSON_RATIO: \"3.000000e-01\" → \"0.29\"\nPTC_POISSON_RATIO access: Full → Locked\n"
                     "PTC_HARDNESS: only in " + lib.path("b/s235.mtl") + " (\"120\")\n");
  run = runCli({"diff", lib.path("a"), lib.path("b")});
  EXPECT_EQ(run.status, 1) << run.err;
  // For folders the files are paired by name and reported in name order, with the name before each
  // line. "only in" then gives the folder instead of the file.
  EXPECT_EQ(run.out, "only_a.mtl: only in " + lib.path("a") + "\nonly_b.mtl: only in " + lib.path("b") +
                         "\ns235.mtl: PTC_POISSON_RATIO: \"3.000000e-01\" → \"0.29\"\n"
                         "s235.mtl: PTC_POISSON_RATIO access: Full → Locked\n"
                         "s235.mtl: PTC_HARDNESS: only in " + lib.path("b") + " (\"120\")\n");
  EXPECT_EQ(runCli({"diff", lib.path("a/s235.mtl"), lib.path("a/s235.mtl")}).status, 0);
  run = runCli({"diff", lib.path("a/s235.mtl"), lib.path("a/missing.mtl")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("missing.mtl"), std::string::npos) << run.err;
}

// The text is taken by value, so the caller's copy stays as it is and calls can be nested.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // string::replace would throw on npos. Returning the text unchanged lets the test go on after
  // the failure recorded above.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Diff, TheSameQuantityInOtherUnitsIsNoDifference) {
  Library lib;
  const std::string steel = readBytes(kFixtures / "clean_steel_full_set_mm_tonne_sec.mtl");
  writeBytes(lib.path("a/s235jr.mtl"), steel);
  // All three pairs are equal: 7.85e-09 tonne/mm^3 and 7.85 g/cm^3 are both 7850 kg/m^3, 2.1e5 MPa
  // is 2.1e11 Pa, and 360 MPa is 3.6e5 kPa.
  writeBytes(lib.path("b/s235jr.mtl"),
             replaced(replaced(replaced(steel, "7.850000e-09 tonne/mm^3", "7.85 g/cm^3"), "2.100000e+05 MPa",
                               "2.1e11 Pa"),
                      "3.600000e+02 MPa", "3.6e5 kPa"));
  CliRun run = runCli({"diff", lib.path("a"), lib.path("b")});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  // --text compares the values as written, so the same pairs are now differences and the status is
  // 1. The note at the end of each line says that the quantity is equal.
  run = runCli({"diff", "--text", lib.path("a/s235jr.mtl"), lib.path("b/s235jr.mtl")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out,
            "PTC_MASS_DENSITY: \"7.850000e-09 tonne/mm^3\" → \"7.85 g/cm^3\" (the same quantity)\n"
            "PTC_YOUNG_MODULUS: \"2.100000e+05 MPa\" → \"2.1e11 Pa\" (the same quantity)\n"
            "PTC_TENSILE_ULTIMATE_STRESS: \"3.600000e+02 MPa\" → \"3.6e5 kPa\" (the same quantity)\n");
  // A changed quantity in other units shows both in SI.
  writeBytes(lib.path("b/s235jr.mtl"), replaced(steel, "2.100000e+05 MPa", "2.0e11 Pa"));
  run = runCli({"diff", lib.path("a/s235jr.mtl"), lib.path("b/s235jr.mtl")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "PTC_YOUNG_MODULUS: \"2.100000e+05 MPa\" → \"2.0e11 Pa\" (2.1e+11 → 2e+11 Pa)\n");
}

}  // namespace

namespace {

TEST(Help, EveryVerbShowsExamples) {
  // The program itself lists its verbs, so a verb added to that list is tested without a change
  // here.
  const CliRun verbs = runCli({"__complete", "verbs"});
  ASSERT_EQ(verbs.status, 0) << verbs.err;
  std::size_t count = 0;
  for (std::size_t start = 0, end; start < verbs.out.size(); start = end + 1) {
    end = verbs.out.find('\n', start);
    // The last verb may come without a line feed. Setting end to the size keeps start = end + 1
    // from wrapping to 0, and so ends the loop.
    if (end == std::string::npos) end = verbs.out.size();
    const std::string verb = verbs.out.substr(start, end - start);
    if (verb.empty()) continue;
    ++count;
    const CliRun help = runCli({verb, "--help"});
    EXPECT_EQ(help.status, 0) << verb;
    EXPECT_NE(help.out.find("\nExamples"), std::string::npos) << verb << ":\n" << help.out;
    // The example has to call the verb itself, so text copied from another verb's help would not
    // pass.
    EXPECT_NE(help.out.find("  quendrova-cli " + verb), std::string::npos) << verb << ":\n" << help.out;
  }
  // With an empty list the loop would check nothing and the test would pass, so at least one verb
  // is required.
  EXPECT_GT(count, 0u);
}

}  // namespace
