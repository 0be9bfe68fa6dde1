// The lossless model in memory against the plainest work on the same bytes:
// a search for one parameter name (what grep does per file) and a copy; and
// the quick summary that list reads against the full model it stands in for.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/vocabulary.h"
#include "library/checks.h"
#include "library/material_file.h"

namespace {

using namespace quendrova;
using namespace quendrova::library;

// One file of the generated benchmark library's LF export kind.
std::string materialFile() {
  std::string text = "ND_RelParSet_K01 = {\nName = S235JR_1\nPARAMETERS =\n";
  std::vector<std::string> names;
  for (const auto& known : format::kEditorParameters) names.push_back(toUtf8(known.name));
  for (std::size_t i = 0; i < 4; ++i) names.push_back(toUtf8(format::kOtherParameters[i].name));
  names.push_back("SUPPLIER_CODE");
  for (const std::string& name : names)
    text += "{\n    Name = " + name + "\n    Type = Real\n    Default = 7.850000e-09\n    Access = Full\n},\n";
  return text + "}\n";
}

void SearchForOneName(benchmark::State& state) {
  const std::string bytes = materialFile();
  for (auto _ : state) benchmark::DoNotOptimize(bytes.find("PTC_MASS_DENSITY"));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(SearchForOneName);

void Parse(benchmark::State& state) {
  const std::string bytes = materialFile();
  for (auto _ : state) benchmark::DoNotOptimize(MaterialFile::parse(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(Parse);

// What list reads of each file: the name and the four default columns.
void Summarize(benchmark::State& state) {
  const std::string bytes = materialFile();
  const std::vector<Text> columns{u"PTC_MATERIAL_DESCRIPTION", u"PTC_MASS_DENSITY", u"PTC_YOUNG_MODULUS",
                                  u"PTC_POISSON_RATIO"};
  for (auto _ : state) benchmark::DoNotOptimize(summarize(bytes, columns));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(Summarize);

// One file of the generated library's LF export kind with its own values:
// text, units, bare numbers, integers.
std::string checkedFile() {
  std::string text = "ND_RelParSet_K01 = {\nName = Ti6Al4V_9671\nPARAMETERS =\n";
  const std::pair<const char*, const char*> blocks[] = {
      {"PTC_MATERIAL_DESCRIPTION", "String\n    Default = 'Werkstoff Ti6Al4V_9671'"},
      {"TEMPERATURE", "Real\n    Default = 0.000000e+00"},
      {"PTC_INITIAL_BEND_Y_FACTOR", "Real\n    Default = 5.000000e-01"},
      {"PTC_BEND_TABLE", "String\n    Default = ''"},
      {"PTC_MATERIAL_TYPE", "Integer\n    Default = 9"},
      {"PTC_FAILURE_CRITERION_TYPE", "String\n    Default = 'NONE'"},
      {"PTC_FATIGUE_TYPE", "String\n    Default = 'NONE'"},
      {"PTC_MASS_DENSITY", "Real\n    Default = 3.206190e-09"},
      {"PTC_POISSON_RATIO", "Real\n    Default = 3.136042e-01"},
      {"PTC_YOUNG_MODULUS", "Real\n    Default = 8.652854e+04 MPa"},
      {"PTC_THERMAL_EXPANSION_COEF", "Real\n    Default = 1.200000e-05 /C"},
      {"PTC_XHATCH_FILE", "String\n    Default = 'at'"},
      {"PTC_TENSILE_YIELD_STRESS", "Real\n    Default = 7.410115e+02 MPa"},
      {"PTC_SPECIFIC_HEAT", "Real\n    Default = 4.600000e+08 mm^2/(sec^2 C)"},
      {"PTC_HARDNESS", "Real\n    Default = 1.515134e+02"},
      {"PTC_UNIT_SYSTEM", "String\n    Default = 'millimeter Newton Second (mmNs)'"},
      {"SUPPLIER_CODE", "String\n    Default = 'LF-9671'"}};
  for (const auto& [name, rest] : blocks)
    text += std::string("{\n    Name = ") + name + "\n    Type = " + rest + "\n    Access = Full\n},\n";
  return text + "}\n";
}

// What check does per file after reading it: the parse, then the rules.
void ParseChecked(benchmark::State& state) {
  const std::string bytes = checkedFile();
  for (auto _ : state) benchmark::DoNotOptimize(MaterialFile::parse(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(ParseChecked);

// The same into one model, as a thread that checks many files parses them.
void ParseCheckedAgain(benchmark::State& state) {
  const std::string bytes = checkedFile();
  MaterialFile file = MaterialFile::parse(bytes);
  for (auto _ : state) {
    file.parseAgain(bytes);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(ParseCheckedAgain);

void Check(benchmark::State& state) {
  const std::string bytes = checkedFile();
  const MaterialFile file = MaterialFile::parse(bytes);
  const Units& units = Units::shared();
  const std::filesystem::path path = "lib/Ti6Al4V_9671.mtl";
  for (auto _ : state) benchmark::DoNotOptimize(checkModel(path, file, units));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(Check);

void ParseSetValueAndWrite(benchmark::State& state) {
  const std::string bytes = materialFile();
  for (auto _ : state) {
    MaterialFile file = MaterialFile::parse(bytes);
    file.setValue(u"PTC_MASS_DENSITY", u"7.9e-09");
    benchmark::DoNotOptimize(file.bytes());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(ParseSetValueAndWrite);

}  // namespace

BENCHMARK_MAIN();
