// The file helpers that need nothing of the system but readFileBytes.
#include <algorithm>

#include "textfiles/files.h"
#include "textfiles/line_rules.h"

namespace quendrova {
namespace {

// The result is a view into text, so it is usable only while the text's storage lives.
template <class CharT>
std::basic_string_view<CharT> pieceAt(std::basic_string_view<CharT> text, std::int32_t n) {
  if (n == 0) return {};
  std::int64_t wanted = n;
  if (n < 0) {
    std::int64_t count = 0;
    forEachCrLfPiece(text, [&](auto) { ++count; });
    // With three pieces, n = -1 gives 3 - 1 + 1 = 3, the last one, and n = -4 gives 0, which is
    // before the first.
    wanted = count + n + 1;
    if (wanted < 1) return {};
  }
  std::int64_t index = 0;
  std::basic_string_view<CharT> found;
  bool have = false;
  forEachCrLfPiece(text, [&](std::basic_string_view<CharT> piece) {
    if (++index == wanted) {
      found = piece;
      have = true;
    }
  });
  return have ? found : std::basic_string_view<CharT>{};
}

}  // namespace

std::string readFileBytes(const fs::path& path) {
  std::string bytes;
  readFileBytes(path, bytes);
  return bytes;
}

Text DateiEinlesen(const fs::path& path) {
  if (path.empty() || !isRegularFile(path)) return {};
  return decodeWindows1252(readFileBytes(path));
}

Text crLfPieceAt(TextView text, std::int32_t n) { return Text(pieceAt(text, n)); }

Text DateiZeile(const fs::path& path, std::int32_t n) {
  try {
    // readFileBytes refuses anything but a plain file, which answers "" here.
    if (n == 0 || path.empty()) return {};
    const std::string bytes = readFileBytes(path);
    // Only the chosen piece is decoded, and that happens before bytes, which it points into, goes
    // away.
    return decodeWindows1252(pieceAt(std::string_view(bytes), n));
  } catch (...) {
    return {};
  }
}

Text ZeileLesen(std::int32_t n, const fs::path& path) {
  // Read before n is looked at, so an unreadable file throws even for n <= 0.
  const std::string bytes = readFileBytes(path);
  std::int64_t index = 0;
  std::string_view found;
  forEachSequentialLine(std::string_view(bytes), [&](std::string_view line) {
    if (++index == n) found = line;
  });
  return n > 0 ? decodeWindows1252(found) : Text();
}

void TextZeilenInListe(TextView text, ContentList& list) {
  list.clear();
  // Counted first, so that the list grows once and to the exact size.
  std::size_t pieces = 0, characters = 0;
  forEachCrLfPiece(text, [&](TextView piece) {
    ++pieces;
    // Counts what the second pass will append: a piece of 3000 characters adds 1024 here, the same
    // cut as there.
    characters += std::min(piece.size(), kTextFieldLineLimit);
  });
  list.reserve(pieces, characters);
  // substr stops at the end of the piece, so a shorter one is appended whole.
  forEachCrLfPiece(text, [&](TextView piece) { list.append(piece.substr(0, kTextFieldLineLimit)); });
}

}  // namespace quendrova
