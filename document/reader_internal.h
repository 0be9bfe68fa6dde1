#pragma once
// The one reading path behind Lesen: the load hands in the file text it has
// already read, Lesen reads it itself when file mode needs it.
#include <optional>

#include "document/editor_state.h"

namespace quendrova::detail {

void readMaterial(EditorState& state, std::optional<Text> fileText);

}  // namespace quendrova::detail
