#include "textfiles/loading.h"

#include <algorithm>

#include "textfiles/files.h"
#include "textfiles/line_rules.h"

namespace quendrova {

void appendSequentialLines(std::string_view bytes, ContentList& list) {
  forEachSequentialLine(bytes, [&](std::string_view line) { list.append(decodeWindows1252(line)); });
}

void DateiInListe(const std::filesystem::path& path, ContentList& list) {
  appendSequentialLines(readFileBytes(path), list);
}

std::vector<Text> repairedLines(const std::vector<Text>& fileLines, std::size_t count) {
  Text joined;
  const std::size_t have = std::min(count, fileLines.size());
  std::size_t size = 0;
  for (std::size_t j = 0; j < have; ++j) size += fileLines[j].size();
  joined.reserve(size + kLineEnd.size());
  for (std::size_t j = 0; j < have; ++j) joined += fileLines[j];
  std::replace(joined.begin(), joined.end(), u'\n', u'\r');
  // The round trip through a file, in memory: one written line, read back.
  joined += u"\r\n";
  return splitSequentialLines(TextView(joined));
}

void RepairText(ContentList& list, const std::filesystem::path& path, Text& status) {
  ContentList fileLines;
  DateiInListe(path, fileLines);
  std::vector<Text> repaired = repairedLines(fileLines.lines(), list.count());
  status = kRepairStatus;
  list.assign(std::move(repaired));
}

}  // namespace quendrova
