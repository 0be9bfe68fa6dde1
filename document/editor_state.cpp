/*
 * Fills a new EditorState: parameter names and types come from the vocabulary table, while the
 * starting values and access flags are listed here in the same row order.
 */
#include "document/editor_state.h"

#include "format/vocabulary.h"

namespace quendrova {
namespace {

using Column = std::array<Text, kParameterCount>;
// The two functions below index the table up to kParameterCount, so a table of another length must
// not compile.
static_assert(format::kEditorParameters.size() == kParameterCount);

Column editorNames() {
  Column names;
  for (std::size_t i = 0; i < kParameterCount; ++i) names[i] = format::kEditorParameters[i].name;
  return names;
}

Column editorTypes() {
  Column types;
  for (std::size_t i = 0; i < kParameterCount; ++i) types[i] = format::kEditorParameters[i].type;
  return types;
}

}  // namespace

// Row i of both lists belongs to name i: rows 4 to 6, with "9", "NONE" and "NONE", start locked.
EditorState::EditorState()
    : txt_name(u"St"),
      lbl_PTCName(editorNames()),
      lbl_Type(editorTypes()),
      txt_Default{u"Stahl für Pro/M", u"0.000000e+00", u"5.000000e-01", u"", u"9", u"NONE",
                  u"NONE", u"7.850000e-09", u"3.000000e-01", u"2.100000e+05 MPa",
                  u"1.200000e-07 /C", u"at"},
      chk_locked_or_full{0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0},
      lblPfad("Pfad"),
      lblStatus(u"Status"),
      List1({u"Inhalt der Materialdatei"}),
      Text2(u"Text2"),
      txt_P1(u"txt_P1") {}

}  // namespace quendrova
