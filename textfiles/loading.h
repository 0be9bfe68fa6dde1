#pragma once
// Loading a file into the content list and the line-ending repair that makes
// files with LF line ends arrive as lines.
#include <filesystem>
#include <string_view>

#include "textfiles/codepage.h"
#include "textfiles/content_list.h"

namespace quendrova {

inline constexpr char16_t kRepairStatus[] = u"Text wird defragmentiert...";

// Appends every line of the file (sequential line reading) to the list, which
// it does not clear. Throws FileError when the file cannot be read.
void DateiInListe(const std::filesystem::path& path, ContentList& list);

// The same for the bytes of a file already read: what DateiInListe does once
// it has read them.
void appendSequentialLines(std::string_view bytes, ContentList& list);

// The repaired content of a list of count lines whose j-th line, read again
// from the file, is line j-1 of fileLines ("" past its end): the lines joined
// without separators, every LF made a CR, written as one line (line writing)
// and read back by sequential line reading. Never fewer than one line. Takes
// over the memory of fileLines, so that the repair needs little more.
ContentList repairedList(ContentList fileLines, std::size_t count);

// The repair as the editor runs it: reads the file at path once, replaces the
// list's lines by the repaired ones and sets status to kRepairStatus. Throws
// FileError when the file cannot be read; the list and status are then as
// before.
void RepairText(ContentList& list, const std::filesystem::path& path, Text& status);

}  // namespace quendrova
