#pragma once
// The editor state: everything the editor knows, as plain data. Each field
// bears the name of the window control that shows it; the window only shows
// the fields and writes the user's edits into them.
#include <array>
#include <cstddef>
#include <filesystem>

#include "textfiles/codepage.h"
#include "textfiles/content_list.h"

namespace quendrova {

inline constexpr std::size_t kParameterCount = 12;
inline constexpr int kLocked = 1;  // access flag "Locked"; any other value is "Full"

struct EditorState {
  EditorState();  // the initial values of the design

  Text txt_name;                                    // material name
  std::array<Text, kParameterCount> lbl_PTCName;    // parameter names, fixed
  std::array<Text, kParameterCount> lbl_Type;       // "String", "Real" or "Integer", fixed
  std::array<Text, kParameterCount> txt_Default;    // values, free text
  std::array<int, kParameterCount> chk_locked_or_full;  // 1 Locked, 0 Full
  std::filesystem::path lblPfad;                    // current path
  Text lblStatus;                                   // status line
  ContentList List1;                                // content list
  Text Text2;                                       // whole file text of a file-mode read
  Text txt_P1;                                      // the piece last cut out while reading
  Text Zeile;                                       // index of the found line as decimal text, or ""
};

}  // namespace quendrova
