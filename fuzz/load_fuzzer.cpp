// Arbitrary bytes through the editor's whole load path, then a save of what
// was read and a second load: neither may crash, and the saved file must read
// back to the same name. The layout test that decides on a backup agrees with
// the load's warning and with the bytes a save writes. The load, which reads
// the file once, must come to the state that the step-by-step helpers reach
// from the file, and its in-place repair must give the lines of the repair
// done by the letter.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/load.h"
#include "document/reader.h"
#include "document/writer.h"
#include "textfiles/line_rules.h"
#include "textfiles/loading.h"

#include "load_by_helpers.h"

namespace {

using namespace quendrova;

// The repair as described: the lines joined, every LF a CR, one line with
// its line end written, read back by sequential line reading.
std::vector<Text> repairByTheLetter(const ContentList& list) {
  Text joined;
  for (std::size_t j = 0; j < list.count(); ++j) joined += list.line(j);
  std::replace(joined.begin(), joined.end(), u'\n', u'\r');
  joined += u"\r\n";
  return splitSequentialLines(TextView(joined));
}

bool sameState(const EditorState& a, const EditorState& b) {
  return a.txt_name == b.txt_name && a.txt_Default == b.txt_Default &&
         a.chk_locked_or_full == b.chk_locked_or_full && a.List1.lines() == b.List1.lines() &&
         a.List1.selected() == b.List1.selected() && a.Text2 == b.Text2 && a.txt_P1 == b.txt_P1 &&
         a.Zeile == b.Zeile;
}

// The file the helpers read, in memory where the system has such a folder,
// removed when the fuzzer ends.
const std::filesystem::path& scratchFile() {
  static const struct Scratch {
    std::filesystem::path path = (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                            : std::filesystem::temp_directory_path()) /
                                 ("quendrova-load-fuzz-" + std::to_string(::getpid()) + ".mtl");
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  EditorState state;
  loadMaterialBytes(state, "fuzz.mtl", bytes);

  ContentList loaded;
  appendSequentialLines(bytes, loaded);
  const std::vector<Text> expected = repairByTheLetter(loaded);
  const std::size_t count = loaded.count();
  if (repairedList(std::move(loaded), count).lines() != expected) std::abort();

  // The search of Such over all lines at once finds what a line by line search finds.
  const Text needle = decodeWindows1252(bytes.substr(0, bytes.empty() ? 0 : 1 + data[0] % 4));
  std::optional<std::size_t> byLine;
  for (std::size_t j = state.List1.count(); j-- > 0 && !byLine;)
    if (state.List1.line(j).find(needle) != TextView::npos) byLine = j;
  if (state.List1.lastLineContaining(needle) != byLine) std::abort();

  const std::filesystem::path& file = scratchFile();
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EditorState fromFile;
  loadMaterialFile(fromFile, file);
  const EditorState stepped = loadByHelpers(file);
  if (!sameState(fromFile, stepped)) std::abort();

  ListeNeu(state);
  const std::string saved = listBytes(state.List1);  // everything read is writable
  if (layoutBytes(state) != saved || !isLayoutOf(state, saved)) std::abort();
  const bool inLayout = isEditorLayout(bytes);
  if (inLayout != (state.lblStatus == kRepairStatus)) std::abort();
  if (inLayout && saved != bytes) std::abort();
  EditorState again;
  loadMaterialBytes(again, "fuzz.mtl", saved);
  // A name with a CR in it spans two lines once written, and is cut there.
  if (state.txt_name.find_first_of(u"\r\n") == Text::npos && again.txt_name != state.txt_name) std::abort();
  return 0;
}
