#pragma once
// The one reading path behind Lesen: the load hands in the file's bytes it
// has already read, Lesen reads the file itself when file mode needs it.
#include <optional>
#include <string_view>

#include "document/editor_state.h"

namespace quendrova::detail {

void readMaterial(EditorState& state, std::optional<std::string_view> fileBytes);

// The text after "key =" in a line of the form "  key = text", with any blanks
// and tabs before the key and round the "=", or nothing for any other line.
std::optional<TextView> fieldText(TextView line, TextView key);

}  // namespace quendrova::detail
