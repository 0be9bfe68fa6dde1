#pragma once
// The editor's load done by the named helpers one after the other, which the
// one load path must come to as well (the load tests and the load fuzzer).
#include <filesystem>

#include "document/editor_state.h"
#include "document/reader.h"
#include "textfiles/loading.h"

inline quendrova::EditorState loadByHelpers(const std::filesystem::path& file) {
  quendrova::EditorState state;
  state.lblPfad = file;
  state.List1.clear();
  quendrova::DateiInListe(file, state.List1);
  quendrova::RepairText(state.List1, file, state.lblStatus);
  quendrova::Lesen(state);
  return state;
}
