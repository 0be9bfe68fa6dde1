#pragma once
// The text view of a material file for git's textconv: one line per
// parameter, so that a diff names the parameter on the line that changed.
#include <string>
#include <string_view>

#include "library/material_file.h"

namespace quendrova::library {

// UTF-8 lines in file order: the top-level fields ("Name = S235JR"), then one
// line per block, "PTC_MASS_DENSITY = 7.850000e-09 tonne/mm^3 [Full]", the
// value as written (apostrophes kept, line breaks as "\n"), in brackets the
// access, the type unless it is the well-known one, and any other field.
std::string parameterLines(const MaterialFile& file);

// parameterLines of the bytes when they parse as a material file; else the
// bytes as they are, so that other formats' *.mtl files diff as text.
std::string textView(std::string_view bytes);

}  // namespace quendrova::library
