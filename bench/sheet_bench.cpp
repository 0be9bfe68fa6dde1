// A sheet of one file with very many parameters: the import of its one row
// (every value and every access changed) against the export of the same file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "library/edits.h"
#include "library/material_file.h"
#include "library/sheet.h"

namespace {

using namespace quendrova;
using namespace quendrova::library;

constexpr int kParameters = 10000;  // 20,000 columns

std::string wideFile() {
  std::string text = "ND_RelParSet_K01 = {\r\nName = Wide\r\nPARAMETERS =\r\n";
  for (int i = 0; i < kParameters; ++i)
    text += "{\r\n  Name = PARAM_" + std::to_string(i) + "\r\n  Type = Real\r\n  Default = 1.000000e+00\r\n  Access = Full\r\n},\r\n";
  return text + "}\r\n";
}

std::string exportOf(const std::string& bytes) {
  const MaterialFile model = MaterialFile::parse(bytes);
  return writeCsv(exportTable({{"wide.mtl", &model}}));
}

// The exported sheet with every value and every access changed.
std::string changedSheet(const std::string& bytes) {
  Table table = readCsv(exportOf(bytes));
  std::vector<std::string>& row = table.rows.at(1);
  for (std::size_t c = 2; c + 1 < row.size(); c += 2) {
    row[c] = "2.5";
    row[c + 1] = "Locked";
  }
  return writeCsv(table);
}

void ExportOneWideFile(benchmark::State& state) {
  const std::string bytes = wideFile();
  for (auto _ : state) benchmark::DoNotOptimize(exportOf(bytes));
}
BENCHMARK(ExportOneWideFile)->Unit(benchmark::kMillisecond);

void ImportOneWideRow(benchmark::State& state) {
  const std::string bytes = wideFile();
  const std::string sheet = changedSheet(bytes);
  for (auto _ : state) {
    const std::vector<SheetRow> rows = importRows(readCsv(sheet));
    MaterialFile file = MaterialFile::parse(bytes);
    std::vector<std::string> changes;
    applyRow(file, rows.front(), TypeGuide{}, changes);
    if (changes.size() != 2 * kParameters) state.SkipWithError("not every cell changed the file");
    benchmark::DoNotOptimize(file.bytes());
  }
}
BENCHMARK(ImportOneWideRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
