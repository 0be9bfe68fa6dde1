// The lossless model in memory against the plainest work on the same bytes:
// a search for one parameter name (what grep does per file) and a copy; and
// the quick summary that list reads against the full model it stands in for.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "format/vocabulary.h"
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
