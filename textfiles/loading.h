#pragma once
// Loading a file into the content list and the line-ending repair that makes
// files with LF line ends arrive as lines.
#include <filesystem>
#include <string_view>
#include <vector>

#include "textfiles/codepage.h"
#include "textfiles/content_list.h"

namespace quendrova {

inline constexpr char16_t kRepairStatus[] = u"Text wird defragmentiert...";

// Appends every line of the file (sequential line reading) to the list, which
// it does not clear. Throws FileError when the file cannot be read.
void DateiInListe(const std::filesystem::path& path, ContentList& list);

// The same for the bytes of a file already read.
void appendSequentialLines(std::string_view bytes, ContentList& list);

// The repaired content of a list of count lines whose j-th line, read again
// from the file, is fileLines[j-1] ("" past its end): the lines joined without
// separators, every LF made a CR, written as one line (line writing) and read
// back by sequential line reading. Never fewer than one line.
std::vector<Text> repairedLines(const std::vector<Text>& fileLines, std::size_t count);

// The repair as the editor runs it: reads the file at path once, replaces the
// list's lines by the repaired ones and sets status to kRepairStatus. Throws
// FileError when the file cannot be read; the list and status are then as
// before.
void RepairText(ContentList& list, const std::filesystem::path& path, Text& status);

}  // namespace quendrova
