// The editor's save, line fetch and load against bare file work in the same
// run; bench/ratios.py turns the figures into the ratios we track.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "document/load.h"
#include "document/writer.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"

namespace fs = std::filesystem;
using namespace quendrova;

namespace {

const fs::path& benchFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "quendrova-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

std::string initialBytes() {
  EditorState state;
  ListeNeu(state);
  return listBytes(state.List1);
}

fs::path initialFile() {
  static const fs::path file = [] {
    const fs::path path = benchFolder() / "initial.mtl";
    writeFileAtomically(path, initialBytes());
    return path;
  }();
  return file;
}

fs::path fileOfLines(std::size_t lines) {
  const fs::path path = benchFolder() / ("lines_" + std::to_string(lines) + ".mtl");
  if (!fs::exists(path)) {
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) bytes += "  Default = value of line " + std::to_string(i % 1000) + "\r\n";
    writeFileAtomically(path, bytes);
  }
  return path;
}

void BM_SaveBaseline_AtomicWriteOfTheSameBytes(benchmark::State& s) {
  const std::string bytes = initialBytes();
  const fs::path target = benchFolder() / "baseline.mtl";
  for (auto _ : s) writeFileAtomically(target, bytes);
}
BENCHMARK(BM_SaveBaseline_AtomicWriteOfTheSameBytes);

// Over a file the editor wrote: every save reads it and finds it in the
// layout, so no backup is made.
void BM_Speichern_OverItsOwnFile(benchmark::State& s) {
  EditorState state;
  state.lblPfad = benchFolder() / "saved.mtl";
  writeFileAtomically(state.lblPfad, initialBytes());
  for (auto _ : s) Speichern(state);
}
BENCHMARK(BM_Speichern_OverItsOwnFile);

// The part of that save that the layout test adds, alone: the read of the
// old file and the test whether a save would lose anything of it.
void BM_Speichern_LayoutTestAlone(benchmark::State& s) {
  const fs::path file = initialFile();
  for (auto _ : s) benchmark::DoNotOptimize(isEditorLayout(readFileBytes(file)));
}
BENCHMARK(BM_Speichern_LayoutTestAlone);

void BM_LineBaseline_ReadWholeFile(benchmark::State& s) {
  const fs::path file = initialFile();
  for (auto _ : s) benchmark::DoNotOptimize(readFileBytes(file));
}
BENCHMARK(BM_LineBaseline_ReadWholeFile);

void BM_DateiZeile_Line63(benchmark::State& s) {
  const fs::path file = initialFile();
  for (auto _ : s) benchmark::DoNotOptimize(DateiZeile(file, 63));
}
BENCHMARK(BM_DateiZeile_Line63);

void BM_LoadBaseline_ReadAndSplitAtCrLf(benchmark::State& s) {
  const fs::path file = initialFile();
  for (auto _ : s) {
    const std::string bytes = readFileBytes(file);
    benchmark::DoNotOptimize(splitAtCrLf(std::string_view(bytes)));
  }
}
BENCHMARK(BM_LoadBaseline_ReadAndSplitAtCrLf);

void BM_Load_InitialFile(benchmark::State& s) {
  const fs::path file = initialFile();
  EditorState state;
  for (auto _ : s) loadMaterialFile(state, file);
}
BENCHMARK(BM_Load_InitialFile);

void BM_Load_Lines(benchmark::State& s) {
  const fs::path file = fileOfLines(static_cast<std::size_t>(s.range(0)));
  EditorState state;
  for (auto _ : s) loadMaterialFile(state, file);
  s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(BM_Load_Lines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
