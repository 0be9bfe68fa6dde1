#pragma once
// Reading a loaded material text back into the editor state.
#include "document/editor_state.h"

namespace quendrova {

// Selects the last content-list line that contains text (case-sensitive) and
// sets Zeile to its index; when no line does, no line is selected and Zeile
// keeps its value. Returns whether a line was found.
bool Such(EditorState& state, TextView text);

// Parses the content list (two lines or more: list mode) or else the file at
// the current path (file mode, which also refills the list) into txt_name, the
// twelve values and the twelve access flags. Throws FileError when the file of
// file mode exists but cannot be read.
void Lesen(EditorState& state);

}  // namespace quendrova
