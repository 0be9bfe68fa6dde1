// The lossless model in memory against the plainest work on the same bytes:
// a search for one parameter name (what grep does per file) and a copy.
#include <benchmark/benchmark.h>

#include <string>

#include "library/material_file.h"

namespace {

using namespace quendrova;
using namespace quendrova::library;

// One file of the generated benchmark library's LF export kind.
std::string materialFile() {
  std::string text = "ND_RelParSet_K01 = {\nName = S235JR_1\nPARAMETERS =\n";
  const char* names[] = {"PTC_MATERIAL_DESCRIPTION", "TEMPERATURE", "PTC_INITIAL_BEND_Y_FACTOR", "PTC_BEND_TABLE",
                         "PTC_MATERIAL_TYPE", "PTC_FAILURE_CRITERION_TYPE", "PTC_FATIGUE_TYPE", "PTC_MASS_DENSITY",
                         "PTC_POISSON_RATIO", "PTC_YOUNG_MODULUS", "PTC_THERMAL_EXPANSION_COEF", "PTC_XHATCH_FILE",
                         "PTC_TENSILE_YIELD_STRESS", "PTC_SPECIFIC_HEAT", "PTC_HARDNESS", "PTC_UNIT_SYSTEM",
                         "SUPPLIER_CODE"};
  for (const char* name : names)
    text += std::string("{\n    Name = ") + name + "\n    Type = Real\n    Default = 7.850000e-09\n    Access = Full\n},\n";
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
