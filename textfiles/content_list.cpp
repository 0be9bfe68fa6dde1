/*
 * Keeps the lines as one text with an array of end offsets, and searches it or hands it over
 * whole. Both appends check for room, grow the text and then record its new size as the end of the
 * line, so the offsets never fall. Appending keeps the selection, while replacing or releasing the
 * lines drops it.
 */
#include "textfiles/content_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quendrova {

void ContentList::clear() {
  // Swapped with empty ones: a string's move assignment may keep its buffer.
  Text().swap(storage_.text);
  std::vector<std::uint32_t>().swap(storage_.ends);
  selected_.reset();
}

namespace {

// Subtracts rather than adds, so that the test itself cannot overflow; have must not be above the
// limit.
void requireRoom(std::size_t have, std::size_t more) {
  if (more > std::numeric_limits<std::uint32_t>::max() - have)
    throw std::length_error("content list longer than 4 Gi characters");
}

}  // namespace

void ContentList::append(TextView line) {
  // Tested before anything changes, so a line that is refused leaves the list as it was.
  requireRoom(storage_.text.size(), line.size());
  storage_.text.append(line);
  storage_.ends.push_back(static_cast<std::uint32_t>(storage_.text.size()));
}

void ContentList::appendBytes(std::string_view line) {
  requireRoom(storage_.text.size(), line.size());
  appendWindows1252Decoded(line, storage_.text);
  storage_.ends.push_back(static_cast<std::uint32_t>(storage_.text.size()));
}

void ContentList::reserve(std::size_t moreLines, std::size_t moreCharacters) {
  storage_.ends.reserve(storage_.ends.size() + moreLines);
  storage_.text.reserve(storage_.text.size() + moreCharacters);
}

std::optional<std::size_t> ContentList::lastLineContaining(TextView text) const {
  const std::vector<std::uint32_t>& ends = storage_.ends;
  if (ends.empty()) return std::nullopt;
  if (text.empty()) return ends.size() - 1;
  // Searched in all lines at once, from the end; a find that runs over the
  // end of its line is no find in a line.
  const TextView all(storage_.text);
  std::size_t from = TextView::npos;
  for (;;) {
    const std::size_t at = all.rfind(text, from);
    if (at == TextView::npos) return std::nullopt;
    // The first end beyond at belongs to the line that holds that character; empty lines ending at
    // it are passed over. With "ab" and "cd" the ends are 2 and 4: "bc" is found at 1, but 1 + 2
    // is past 2, so the search goes on.
    const auto line = std::upper_bound(ends.begin(), ends.end(), at);
    if (at + text.size() <= *line) return static_cast<std::size_t>(line - ends.begin());
    // Without this stop, at - 1 would wrap round to npos and the search would start again from the
    // end.
    if (at == 0) return std::nullopt;
    from = at - 1;
  }
}

std::vector<Text> ContentList::lines() const {
  std::vector<Text> out;
  out.reserve(count());
  for (std::size_t i = 0; i < count(); ++i) out.emplace_back(line(i));
  return out;
}

void ContentList::assign(const std::vector<Text>& lines) {
  clear();
  std::size_t size = 0;
  for (const Text& l : lines) size += l.size();
  storage_.text.reserve(size);
  storage_.ends.reserve(lines.size());
  for (const Text& l : lines) append(l);
}

void ContentList::adopt(Storage storage) {
  clear();
  storage_.text.swap(storage.text);
  storage_.ends.swap(storage.ends);
}

ContentList::Storage ContentList::release() {
  Storage out;
  out.text.swap(storage_.text);
  out.ends.swap(storage_.ends);
  selected_.reset();
  return out;
}

void ContentList::select(std::size_t index) {
  if (index < count()) selected_ = index;
}

void ContentList::deselect(std::size_t index) {
  // With nothing selected the comparison is false for every index.
  if (selected_ == index) selected_.reset();
}

}  // namespace quendrova
