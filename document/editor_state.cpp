#include "document/editor_state.h"

namespace quendrova {

EditorState::EditorState()
    : txt_name(u"St"),
      lbl_PTCName{u"PTC_MATERIAL_DESCRIPTION", u"TEMPERATURE", u"PTC_INITIAL_BEND_Y_FACTOR",
                  u"PTC_BEND_TABLE", u"PTC_MATERIAL_TYPE", u"PTC_FAILURE_CRITERION_TYPE",
                  u"PTC_FATIGUE_TYPE", u"PTC_MASS_DENSITY", u"PTC_POISSON_RATIO",
                  u"PTC_YOUNG_MODULUS", u"PTC_THERMAL_EXPANSION_COEF", u"PTC_XHATCH_FILE"},
      lbl_Type{u"String", u"Real", u"Real", u"String", u"Integer", u"String",
               u"String", u"Real", u"Real", u"Real", u"Real", u"String"},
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
