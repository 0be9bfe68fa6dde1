#pragma once
// Fixtures that tests of several folders read, each stored once.
#include <filesystem>

// The file the editor writes from its initial state, byte for byte: the
// writer's expected output, and the library's file in the editor's layout.
inline std::filesystem::path initialStateFile() {
  return std::filesystem::path(QUENDROVA_LIBRARY_FIXTURES) / "editor_layout_crlf.mtl";
}
