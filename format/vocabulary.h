#pragma once
// The words of the material file format: the header line, the keys of the
// set and of its blocks, the types, the access words, and the parameters the
// CAD software knows with their types (the editor's twelve first). The
// editor's fixed layout (document/) and the lossless model (library/) both
// take them from here.
#include <array>

namespace quendrova::format {

inline constexpr char16_t kHeaderKeyword[] = u"ND_RelParSet_K01";
inline constexpr char16_t kHeaderLine[] = u"ND_RelParSet_K01 = {";

inline constexpr char16_t kNameKey[] = u"Name";  // of the material at the top, of the parameter in a block
inline constexpr char16_t kParametersKey[] = u"PARAMETERS";
inline constexpr char16_t kTypeKey[] = u"Type";
inline constexpr char16_t kDefaultKey[] = u"Default";
inline constexpr char16_t kAccessKey[] = u"Access";

inline constexpr char16_t kStringType[] = u"String";  // the one type whose values stand between apostrophes
inline constexpr char16_t kRealType[] = u"Real";
inline constexpr char16_t kIntegerType[] = u"Integer";
inline constexpr char16_t kBooleanType[] = u"Boolean";  // known to the CAD software, used by none of the twelve
inline constexpr char16_t kBoolType[] = u"Bool";        // what CAD exports write for a yes/no value
inline constexpr char16_t kYesWord[] = u"YES";          // the two values of a Bool
inline constexpr char16_t kNoWord[] = u"NO";

inline constexpr char16_t kLockedWord[] = u"Locked";
inline constexpr char16_t kFullWord[] = u"Full";

struct KnownParameter {
  const char16_t* name;
  const char16_t* type;
};

// The parameters of the editor, in the order of its rows.
inline constexpr std::array<KnownParameter, 12> kEditorParameters{{
    {u"PTC_MATERIAL_DESCRIPTION", kStringType},
    {u"TEMPERATURE", kRealType},
    {u"PTC_INITIAL_BEND_Y_FACTOR", kRealType},
    {u"PTC_BEND_TABLE", kStringType},
    {u"PTC_MATERIAL_TYPE", kIntegerType},
    {u"PTC_FAILURE_CRITERION_TYPE", kStringType},
    {u"PTC_FATIGUE_TYPE", kStringType},
    {u"PTC_MASS_DENSITY", kRealType},
    {u"PTC_POISSON_RATIO", kRealType},
    {u"PTC_YOUNG_MODULUS", kRealType},
    {u"PTC_THERMAL_EXPANSION_COEF", kRealType},
    {u"PTC_XHATCH_FILE", kStringType},
}};

// Further parameters the CAD software writes, which the editor does not show.
inline constexpr std::array<KnownParameter, 12> kOtherParameters{{
    {u"PTC_MATERIAL_SUB_TYPE", kStringType},
    {u"PTC_TENSILE_YIELD_STRESS", kRealType},
    {u"PTC_TENSILE_ULTIMATE_STRESS", kRealType},
    {u"PTC_COMPRESSION_ULTIMATE_STRESS", kRealType},
    {u"PTC_SHEAR_ULTIMATE_STRESS", kRealType},
    {u"PTC_SHEAR_MODULUS", kRealType},
    {u"PTC_SPECIFIC_HEAT", kRealType},
    {u"PTC_THERMAL_CONDUCTIVITY", kRealType},
    {u"PTC_HARDNESS", kRealType},
    {u"PTC_HARDNESS_TYPE", kStringType},
    {u"PTC_FATIGUE_MATERIAL_TYPE", kStringType},
    {u"PTC_UNIT_SYSTEM", kStringType},
}};

}  // namespace quendrova::format
