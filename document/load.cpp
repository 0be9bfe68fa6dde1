#include "document/load.h"

#include <cerrno>
#include <new>

#include "document/reader_internal.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/loading.h"

namespace quendrova {
namespace {

// A copy of the state without the two texts that grow with a file, the
// content list and Text2, which a load builds anew.
EditorState copyWithoutFileTexts(EditorState& state) {
  struct PutBack {
    EditorState& state;
    ContentList list;
    Text text2;
    ~PutBack() {
      state.List1 = std::move(list);
      state.Text2 = std::move(text2);
    }
  } putBack{state, std::move(state.List1), std::move(state.Text2)};
  return state;
}

void setFailedStatus(EditorState& state, const FileError& failure) {
  state.lblStatus = u"Fehler beim Lesen: " + fromUtf8(failure.path().string()) + u": " + failure.germanReason();
}

FileError outOfMemory(const std::filesystem::path& path) {
  return FileError(FileAction::Read, path, std::error_code(ENOMEM, std::generic_category()));
}

// The load proper, into a state of its own, which replaces the caller's only
// once it is complete: a failure half-way leaves the caller's state whole.
void loadInto(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
              const std::function<void()>& afterLinesRead) {
  EditorState next = copyWithoutFileTexts(state);
  next.lblPfad = path;
  next.List1.enabled = true;
  appendSequentialLines(bytes, next.List1);  // DateiInListe, from the bytes read once
  if (afterLinesRead) afterLinesRead();
  // RepairText: the lines it would read again are the ones just read.
  const std::size_t loaded = next.List1.count();
  next.List1 = repairedList(std::move(next.List1), loaded);
  next.List1.enabled = true;
  next.lblStatus = kRepairStatus;
  const bool fileMode = next.List1.count() < 2;
  detail::readMaterial(next, bytes);
  // Lesen leaves Text2 alone in list mode.
  if (!fileMode) next.Text2 = std::move(state.Text2);
  state = std::move(next);
}

}  // namespace

void loadMaterialBytes(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                       const std::function<void()>& afterLinesRead) {
  try {
    loadInto(state, path, bytes, afterLinesRead);
  } catch (const std::bad_alloc&) {
    const FileError failure = outOfMemory(path);
    setFailedStatus(state, failure);
    throw failure;
  }
}

void loadMaterialFile(EditorState& state, const std::filesystem::path& path,
                      const std::function<void()>& afterLinesRead) {
  std::string bytes;
  try {
    bytes = readFileBytes(path);
  } catch (const FileError& failure) {
    setFailedStatus(state, failure);
    throw;
  } catch (const std::bad_alloc&) {
    const FileError failure = outOfMemory(path);
    setFailedStatus(state, failure);
    throw failure;
  }
  loadMaterialBytes(state, path, bytes, afterLinesRead);
}

}  // namespace quendrova
