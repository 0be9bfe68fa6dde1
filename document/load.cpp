#include "document/load.h"

#include "document/reader_internal.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"
#include "textfiles/loading.h"

namespace quendrova {

void loadMaterialBytes(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                       const std::function<void()>& afterLinesRead) {
  Text text = decodeWindows1252(bytes);
  state.lblPfad = path;
  state.List1.clear();
  state.List1.enabled = true;
  // DateiInListe, from the text read once.
  forEachSequentialLine(TextView(text), [&](TextView line) { state.List1.append(Text(line)); });
  if (afterLinesRead) afterLinesRead();
  // RepairText: the lines it would read again are the ones just read.
  std::vector<Text> repaired = repairedLines(state.List1.lines(), state.List1.count());
  state.lblStatus = kRepairStatus;
  state.List1.assign(std::move(repaired));
  detail::readMaterial(state, std::move(text));
}

void loadMaterialFile(EditorState& state, const std::filesystem::path& path,
                      const std::function<void()>& afterLinesRead) {
  std::string bytes;
  try {
    bytes = readFileBytes(path);
  } catch (const FileError& failure) {
    state.lblStatus = u"Fehler beim Lesen: " + fromUtf8(path.string()) + u": " + failure.germanReason();
    throw;
  }
  loadMaterialBytes(state, path, bytes, afterLinesRead);
}

}  // namespace quendrova
