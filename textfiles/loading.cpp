#include "textfiles/loading.h"

#include <algorithm>

#include "textfiles/files.h"
#include "textfiles/line_rules.h"

namespace quendrova {

void appendSequentialLines(std::string_view bytes, ContentList& list) {
  // Counted first, so that the list grows once and to the exact size.
  std::size_t lines = 0, characters = 0;
  forEachSequentialLine(bytes, [&](std::string_view line) {
    ++lines;
    characters += line.size();
  });
  list.reserve(lines, characters);
  forEachSequentialLine(bytes, [&](std::string_view line) { list.appendBytes(line); });
}

void DateiInListe(const std::filesystem::path& path, ContentList& list) {
  appendSequentialLines(readFileBytes(path), list);
}

ContentList repairedList(ContentList fileLines, std::size_t count) {
  ContentList::Storage joined = fileLines.release();
  const std::size_t have = std::min(count, joined.ends.size());
  joined.text.resize(have == 0 ? 0 : joined.ends[have - 1]);
  // Once every LF is a CR, the text holds no LF; read back after its line
  // end, each CR and LF of the joined text ends a line, and the written CR LF
  // the last one. Cut in place: the lines only lose characters.
  Text& text = joined.text;
  const std::size_t breaks =
      static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }));
  std::vector<std::uint32_t> ends;
  ends.reserve(breaks + 1);
  std::size_t kept = 0;
  for (const char16_t c : text) {
    if (c == u'\r' || c == u'\n') ends.push_back(static_cast<std::uint32_t>(kept));
    else text[kept++] = c;
  }
  ends.push_back(static_cast<std::uint32_t>(kept));
  text.resize(kept);
  std::vector<std::uint32_t>().swap(joined.ends);
  joined.ends = std::move(ends);
  if (text.capacity() > 2 * text.size() + 64) text.shrink_to_fit();
  ContentList repaired;
  repaired.adopt(std::move(joined));
  return repaired;
}

void RepairText(ContentList& list, const std::filesystem::path& path, Text& status) {
  ContentList fileLines;
  DateiInListe(path, fileLines);
  ContentList repaired = repairedList(std::move(fileLines), list.count());
  status = kRepairStatus;
  const bool enabled = list.enabled;
  list = std::move(repaired);
  list.enabled = enabled;
}

}  // namespace quendrova
