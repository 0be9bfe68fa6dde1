#pragma once
// The one load path that both open commands and the command-line tool run.
#include <filesystem>
#include <functional>
#include <string_view>

#include "document/editor_state.h"

namespace quendrova {

// Sets the current path, clears and enables the content list, appends the
// file's lines, runs the line-ending repair and reads the result, reading the
// file once. afterLinesRead, if given, runs once the lines are read
// (where the chooser stores its folders). When the file is not in the
// editor's layout the status line says what a save will not carry over
// (layoutLossWarning). Memory stays within a small multiple of the file's
// size. When the file cannot be read or memory runs out, the state is as
// before but for the status line, which names the failure in German, and a
// FileError is thrown (ENOMEM for memory).
void loadMaterialFile(EditorState& state, const std::filesystem::path& path,
                      const std::function<void()>& afterLinesRead = {});

// The same load from bytes already in memory, as if the file at path held
// them; failures as above.
void loadMaterialBytes(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                       const std::function<void()>& afterLinesRead = {});

// The status line after loading lines that are not in the editor's layout:
// how many parameters other than the twelve a save drops, how many of the
// twelve values run over several lines and keep only their first, and that
// a save keeps the old file as a backup.
Text layoutLossWarning(const EditorState& state, const ContentList& lines);

}  // namespace quendrova
