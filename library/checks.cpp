#include "library/checks.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "format/vocabulary.h"
#include "library/parallel.h"
#include "library/same_text.h"

namespace quendrova::library {
namespace {

// Whether every character of text is ASCII, looked at four at a time: most
// texts of the rules are.
[[gnu::always_inline]] inline bool isAscii(TextView text) {
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    std::uint64_t four;
    std::memcpy(&four, text.data() + i, sizeof four);
    if (four & 0xFF80FF80FF80FF80u) return false;
  }
  for (; i < text.size(); ++i)
    if (text[i] >= 0x80) return false;
  return true;
}

// The words the rules compare with, measured once: every Real of every
// file is looked at with them.
constexpr TextView kType = format::kTypeKey, kDefault = format::kDefaultKey, kAccess = format::kAccessKey;
constexpr TextView kString = format::kStringType, kReal = format::kRealType, kInteger = format::kIntegerType,
                   kBoolean = format::kBooleanType, kBool = format::kBoolType;
constexpr TextView kYes = format::kYesWord, kNo = format::kNoWord, kLocked = format::kLockedWord,
                   kFull = format::kFullWord;
constexpr TextView kDensity = u"PTC_MASS_DENSITY", kYoungModulus = u"PTC_YOUNG_MODULUS",
                   kShearModulus = u"PTC_SHEAR_MODULUS", kPoissonRatio = u"PTC_POISSON_RATIO",
                   kYieldStress = u"PTC_TENSILE_YIELD_STRESS", kUltimateStress = u"PTC_TENSILE_ULTIMATE_STRESS";

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// lowerAscii(toUtf8(text)) == lowerAscii(utf8), without copies for ASCII text.
bool sameInLowerCase(TextView text, std::string_view utf8) {
  if (!isAscii(text))
    return lowerAscii(toUtf8(text)) == lowerAscii(std::string(utf8));
  if (text.size() != utf8.size()) return false;
  const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned a = text[i], b = static_cast<unsigned char>(utf8[i]);
    if (a != b && lower(a) != lower(b)) return false;  // most are the same character
  }
  return true;
}

std::string withUnit(double number, std::string_view unit) {
  return formatNumber(number) + (unit.empty() ? "" : " " + std::string(unit));
}

// The keys of a block the rules read; a key is told by its length and one comparison.
enum class Key { Type, Default, Access, Other };
Key keyOf(TextView key) {
  static_assert(kType.size() != kDefault.size() && kType.size() != kAccess.size() && kDefault.size() != kAccess.size());
  if (key.size() == kType.size()) return sameText(key, kType) ? Key::Type : Key::Other;
  if (key.size() == kDefault.size()) return sameText(key, kDefault) ? Key::Default : Key::Other;
  if (key.size() == kAccess.size()) return sameText(key, kAccess) ? Key::Access : Key::Other;
  return Key::Other;
}

enum class TypeName { String, Real, Integer, Boolean, Bool, Unknown };
TypeName typeNameOf(TextView type) {
  if (sameText(type, kReal)) return TypeName::Real;
  if (sameText(type, kString)) return TypeName::String;
  if (sameText(type, kInteger)) return TypeName::Integer;
  if (sameText(type, kBool)) return TypeName::Bool;
  if (sameText(type, kBoolean)) return TypeName::Boolean;
  return TypeName::Unknown;
}

// Tolerances of the consistency rules; their reasons stand in checkRules().
constexpr double kShearTolerance = 0.25;
constexpr double kLowestYieldStrain = 5e-5;
constexpr double kHighestYieldStrain = 0.1;
constexpr double kHighestSoftYieldStrain = 20;
constexpr double kSoftModulus = 1e8;  // Pa: elastomers and foams lie below
constexpr double kFastestSound = 2.0e4;  // m/s
constexpr double kSlipFactor = 300;

// The parameters the rules look up by name.
enum class Known { LengthUnit, MassUnit, TimeUnit, TemperatureUnit, Description, SubType, MaterialType, Density,
                   YoungModulus, ShearModulus, PoissonRatio, YieldStress, UltimateStress, None };
constexpr std::size_t kKnownCount = static_cast<std::size_t>(Known::None);

// What the rules know of a parameter name, found with one look-up per
// parameter rather than by comparing it with every name they ask for.
struct NameFacts {
  Known known = Known::None;
  const QuantityRange* range = nullptr;  // for the names of quantityRanges()
};

// An open-addressing table of the names, a quarter full, hashed by the
// length and two characters: most names of a file are none of these and are
// told so by one slot.
constexpr std::size_t kNameSlots = 128;
struct NameSlot {
  TextView name;
  NameFacts facts;
};
std::size_t nameSlotOf(TextView n) { return (n.size() * 31 + n[n.size() - 1] * 7 + n[n.size() / 2]) & (kNameSlots - 1); }

// Made once, out of line, so that factsOf stays small for its every call.
[[gnu::noinline]] std::array<NameSlot, kNameSlots> makeNameTable() {
  std::array<NameSlot, kNameSlots> slots{};
  const auto at = [&](TextView n) -> NameSlot& {
    std::size_t i = nameSlotOf(n);
    while (slots[i].name.data() && slots[i].name != n) i = (i + 1) & (kNameSlots - 1);
    slots[i].name = n;
    return slots[i];
  };
  const TextView known[] = {kUnitSystemParameters[0], kUnitSystemParameters[1], kUnitSystemParameters[2],
                            kUnitSystemParameters[3], u"PTC_MATERIAL_DESCRIPTION", u"PTC_MATERIAL_SUB_TYPE",
                            u"PTC_MATERIAL_TYPE", kDensity, kYoungModulus, kShearModulus, kPoissonRatio,
                            kYieldStress, kUltimateStress};
  static_assert(std::size(known) == kKnownCount);
  for (std::size_t i = 0; i < kKnownCount; ++i) at(known[i]).facts.known = static_cast<Known>(i);
  for (const QuantityRange& r : quantityRanges()) at(r.parameter).facts.range = &r;
  return slots;
}

[[gnu::always_inline]] inline const NameFacts* factsOf(TextView name) {
  static const std::array<NameSlot, kNameSlots> table = makeNameTable();
  if (name.empty()) return nullptr;
  for (std::size_t i = nameSlotOf(name); table[i].name.data(); i = (i + 1) & (kNameSlots - 1))
    if (sameText(table[i].name, name)) return &table[i].facts;
  return nullptr;
}

// rangeFor(name), given factsOf(name).
[[gnu::always_inline]] inline const QuantityRange* rangeOf(TextView name, const NameFacts* facts) {
  if (facts && facts->range) return facts->range;
  static const QuantityRange* const stress = factsOf(u"*_STRESS")->range;
  constexpr TextView suffix = u"_STRESS";
  if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return stress;
  return nullptr;
}

// A bare number of a parameter of the range (nullptr for none) in SI, taken
// in the unit system's unit of it (""): siValueOf without copying the unit texts.
std::optional<SiView> bareNumberInSi(double number, const QuantityRange* range, TextView systemUnit, const Units& units);

// A Real parameter of the file as the rules see it.
struct RealValue {
  Known known = Known::None;
  TextView name;   // the parameter's
  TextView value;  // as the file writes it
  std::size_t line = 0;  // of the value
  std::size_t findingsBefore = 0;  // of the first pass: where a fault of its unit stands among them
  QuantityView quantity;  // its texts in value
  std::optional<SiView> si;  // from the written unit, or from the file's unit system for a bare number
  const QuantityRange* range = nullptr;
  bool rightKind = true;      // the unit measures what the parameter is
};

// What the rules that need the unit database look at, read from a file's
// model by the first pass: its Reals and the few other values they use.
// The texts are views into the model, or into texts once kept.
struct UnitFacts {
  FileReport report;  // the file, and what the first pass found
  std::vector<RealValue> reals;  // every Real that is a number, in the file's order
  std::array<std::optional<TextView>, 4> systemValues;  // of kUnitSystemParameters
  std::optional<TextView> materialType;
  const char* namedClass = nullptr;  // by the words of the name, file name, description or sub type
  bool isotropic = true;  // looked at only for a file with the three moduli
  // What the views show once kept: a vector, whose characters stay where
  // they are when the facts move.
  std::vector<char16_t> texts;

  UnitFacts() = default;
  UnitFacts(UnitFacts&&) = default;
  UnitFacts& operator=(UnitFacts&&) = default;

  // Whether the second pass reads the unit database: for a unit written,
  // or for a unit system that bare numbers are taken in.
  bool needDatabase() const {
    for (const RealValue& v : reals)
      if (!v.quantity.unit.empty()) return true;
    for (const auto& value : systemValues)
      if (value && value->find_first_not_of(u' ') != TextView::npos) return true;
    return false;
  }

  // A copy that holds its own texts, so that it outlives the model.
  UnitFacts kept() const {
    UnitFacts out;
    out.report = report;
    out.reals.assign(reals.begin(), reals.end());
    out.systemValues = systemValues;
    out.materialType = materialType;
    out.namedClass = namedClass;
    out.isotropic = isotropic;
    std::size_t size = 0;
    const auto count = [&size](const std::optional<TextView>& t) { size += t ? t->size() : 0; };
    for (const RealValue& v : reals) size += v.name.size() + v.value.size();
    for (const auto& value : systemValues) count(value);
    count(materialType);
    out.texts.reserve(size);
    // Reserved: the views stay where they point.
    const auto keep = [&out](TextView t) {
      const std::size_t at = out.texts.size();
      out.texts.insert(out.texts.end(), t.begin(), t.end());
      return TextView(out.texts.data() + at, t.size());
    };
    for (RealValue& v : out.reals) {
      const TextView value = keep(v.value);
      const auto moved = [&](TextView part) { return value.substr(static_cast<std::size_t>(part.data() - v.value.data()), part.size()); };
      v.quantity.unit = moved(v.quantity.unit);
      v.quantity.separator = moved(v.quantity.separator);
      v.name = keep(v.name), v.value = value;
    }
    for (auto& value : out.systemValues)
      if (value) value = keep(*value);
    if (out.materialType) out.materialType = keep(*out.materialType);
    return out;
  }

  // The memory a kept copy holds, about.
  std::size_t size() const {
    return sizeof *this + texts.capacity() * sizeof(char16_t) + reals.size() * sizeof(RealValue);
  }
};

// readAsUtf8 of a text that is not all ASCII; out of line, as few are.
[[gnu::noinline]] std::optional<Text> readNonAsciiAsUtf8(TextView text) {
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xC2 && c <= 0xF4; })) return std::nullopt;
  std::string bytes;
  if (!appendWindows1252(text, bytes)) return std::nullopt;
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return std::nullopt;
    multiByte = multiByte || length > 1;
    i += length;
  }
  if (!multiByte) return std::nullopt;
  return fromUtf8(bytes);
}

// The text a value had in UTF-8 when its bytes, read as Windows-1252, look
// like UTF-8 ("Ã©" for "é"); nothing otherwise.
[[gnu::always_inline]] inline std::optional<Text> readAsUtf8(TextView text) {
  if (isAscii(text)) return std::nullopt;
  return readNonAsciiAsUtf8(text);
}

// A letter or digit of text as a lower-case ASCII letter or digit; 0 for anything else.
constexpr std::array<char, 128> kWordCharacters = [] {
  std::array<char, 128> out{};
  for (int i = '0'; i <= '9'; ++i) out[i] = static_cast<char>(i);
  for (int i = 'a'; i <= 'z'; ++i) out[i] = static_cast<char>(i), out[i - 'a' + 'A'] = static_cast<char>(i);
  return out;
}();
template <class CharT>
char wordCharacter(CharT c) {
  const auto code = static_cast<std::make_unsigned_t<CharT>>(c);
  return code < kWordCharacters.size() ? kWordCharacters[code] : 0;
}

// The words that name a class of material, and the class each names.
struct ClassWords {
  static constexpr std::size_t kShortest = 3, kLongest = 10;  // "air", "stickstoff"
  static constexpr unsigned kSlotBits = 7;
  struct Slot {
    std::string_view word;
    const char* materialClass = nullptr;
  };
  std::array<Slot, std::size_t(1) << kSlotBits> slots{};  // a quarter full
  // By length, the first letters of the words of that length: most words of
  // a text are told by one look.
  std::array<std::uint32_t, kLongest + 1> firstLetters{};

  static std::uint32_t step(std::uint32_t hash, char c) { return hash * 31 + static_cast<unsigned char>(c); }
  static std::size_t slotOf(std::uint32_t hash) { return (hash * 0x9E3779B1u) >> (32 - kSlotBits); }
  static std::uint32_t letterBit(char c) { return c >= 'a' && c <= 'z' ? std::uint32_t(1) << (c - 'a') : 0; }

  ClassWords() {
    static const std::pair<std::string_view, const char*> words[] = {
        {"rubber", "elastomer"}, {"elastomer", "elastomer"}, {"gummi", "elastomer"}, {"kautschuk", "elastomer"},
        {"epdm", "elastomer"}, {"nbr", "elastomer"}, {"hnbr", "elastomer"}, {"fkm", "elastomer"},
        {"fpm", "elastomer"}, {"viton", "elastomer"}, {"silicone", "elastomer"}, {"silikon", "elastomer"},
        {"vmq", "elastomer"}, {"neoprene", "elastomer"}, {"sbr", "elastomer"}, {"tpe", "elastomer"},
        {"tpu", "elastomer"}, {"foam", "foam"}, {"schaum", "foam"}, {"sponge", "foam"},
        {"air", "gas"}, {"luft", "gas"}, {"gas", "gas"}, {"nitrogen", "gas"}, {"stickstoff", "gas"},
        {"argon", "gas"}, {"helium", "gas"}, {"hydrogen", "gas"}, {"steam", "gas"},
        {"water", "liquid"}, {"wasser", "liquid"}, {"oil", "liquid"}, {"liquid", "liquid"}, {"fluid", "liquid"},
        {"glycol", "liquid"}, {"coolant", "liquid"}};
    for (const auto& [word, cls] : words) {
      firstLetters[word.size()] |= letterBit(word[0]);
      std::uint32_t hash = 0;
      for (const char c : word) hash = step(hash, c);
      std::size_t i = slotOf(hash);
      while (slots[i].materialClass) i = (i + 1) & (slots.size() - 1);
      slots[i] = {word, cls};
    }
  }

  // The class the word of text names (any case), or nullptr.
  template <class CharT>
  const char* classOf(const CharT* word, std::size_t length) const {
    if (length < kShortest || length > kLongest || !(firstLetters[length] & letterBit(wordCharacter(word[0]))))
      return nullptr;
    char lower[kLongest];
    std::uint32_t hash = 0;
    for (std::size_t k = 0; k < length; ++k) hash = step(hash, lower[k] = wordCharacter(word[k]));
    const std::string_view wanted(lower, length);
    for (std::size_t i = slotOf(hash); slots[i].materialClass; i = (i + 1) & (slots.size() - 1))
      if (slots[i].word == wanted) return slots[i].materialClass;
    return nullptr;
  }
};

// The class named by the first word of text (letters and digits, in either
// case) that names a class of material, in the name, description or file name;
// nullptr when none does.
template <class CharT>
const char* classFromWords(std::basic_string_view<CharT> text) {
  static const ClassWords classes;
  const CharT* p = text.data();
  const CharT* const end = p + text.size();
  while (p != end) {
    while (p != end && !wordCharacter(*p)) ++p;
    const CharT* const word = p;
    while (p != end && wordCharacter(*p)) ++p;
    if (const char* cls = classes.classOf(word, static_cast<std::size_t>(p - word))) return cls;
  }
  return nullptr;
}

// Whether text holds the lower-case ASCII word in any case.
bool containsInAnyCase(TextView text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && wordCharacter(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// The finding of file:line (0: the whole file), file the path's native text.
Finding findingAt(const std::string& file, std::size_t line, Severity severity, const char* rule,
                  std::string message) {
  Finding f;
  f.file = file;
  f.line = line;
  f.severity = severity;
  f.rule = rule;
  f.message = std::move(message);
  return f;
}

// Adds to report the finding of its file's line, and returns it.
Finding& addFinding(FileReport& report, std::size_t line, Severity severity, const char* rule, std::string message) {
  report.findings.push_back(findingAt(report.file, line, severity, rule, std::move(message)));
  return report.findings.back();
}

// "PTC_MASS_DENSITY "7.85e-06 kg/mm^3" (7850 kg/m^3)", and the finding's fields.
Finding aboutReal(const FileReport& report, const RealValue& v, Severity severity, const char* rule, const std::string& why) {
  // Converted once, for the message and the fields.
  std::string name = toUtf8(v.name), value = toUtf8(v.value);
  std::string text = name + " \"" + value + "\"";
  // A bare ratio is its own SI value.
  if (v.si && !(v.quantity.unit.empty() && v.si->base == "1"))
    text += " (" + withUnit(v.si->number, v.si->unit) + (v.quantity.unit.empty() ? " by the file's unit system" : "") + ")";
  text += ": ";
  text += why;
  Finding f = findingAt(report.file, v.line, severity, rule, std::move(text));
  f.parameter = std::move(name);
  f.fileValue = std::move(value);
  if (v.si) f.si = v.si->number, f.siUnit = std::string(v.si->unit);
  return f;
}

// path.stem() of a path given as its text, without making paths: every
// file asks. The file name's part before its last dot, unless that dot
// starts it; "." and ".." are their own stems.
std::string_view stemOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The first pass: the rules that need the model but no unit, and the facts
// for the second.
class ModelRules {
 public:
  ModelRules(const MaterialFile& model, UnitFacts& facts) : model_(model), facts_(facts), report_(facts.report) {}

  void run() {
    stem_ = stemOf(report_.file);
    checkName();
    for (const Parameter& p : model_.parameters()) {
      const NameFacts* facts = factsOf(p.name);
      // The first of a name, as MaterialFile::find gives it.
      if (facts && facts->known != Known::None && !p.name.empty() && !known(facts->known)) knownAt(facts->known) = &p;
      checkParameter(p, facts);
    }
    std::size_t i = 0;
    for (const Known unit : {Known::LengthUnit, Known::MassUnit, Known::TimeUnit, Known::TemperatureUnit}) {
      const Parameter* p = known(unit);
      facts_.systemValues[i++] = p ? std::optional<TextView>(knownValue(unit)) : std::nullopt;
    }
    if (known(Known::YoungModulus) && known(Known::ShearModulus) && known(Known::PoissonRatio))
      facts_.isotropic = isotropic();
    // The first word in the name, the file name, the description and the sub type that names a class.
    const char* named = classFromWords(TextView(model_.name()));
    // A file named after its material has the same words.
    if (!named && !nameIsStem_) named = classFromWords(std::string_view(stem_));
    for (const Known key : {Known::Description, Known::SubType}) {
      if (named) break;
      if (known(key)) named = classFromWords(knownValue(key));
    }
    facts_.namedClass = named;
    if (known(Known::MaterialType)) facts_.materialType = knownValue(Known::MaterialType);
  }

 private:
  void add(std::size_t line, Severity severity, const char* rule, std::string message) {
    addFinding(report_, line, severity, rule, std::move(message));
  }

  void addAboutField(const Parameter& p, const Field& field, Severity severity, const char* rule,
                     const std::string& why) {
    std::string name = toUtf8(p.name), value = toUtf8(field.value);
    Finding& f = addFinding(report_, field.lineNumber, severity, rule, name + " \"" + value + "\": " + why);
    f.parameter = std::move(name);
    f.fileValue = std::move(value);
  }

  void checkName() {
    const Field* name = model_.nameField();
    if (!name) {
      add(1, Severity::Warning, "name", "the file gives no material name");
      return;
    }
    if (name->value.size() > kMaxNameLength)
      add(name->lineNumber, Severity::Warning, "name",
          "the material name has " + std::to_string(name->value.size()) + " characters, more than " +
              std::to_string(kMaxNameLength));
    if (const auto repaired = readAsUtf8(name->value))
      add(name->lineNumber, Severity::Note, "mojibake",
          "the material name \"" + toUtf8(name->value) + "\" looks like UTF-8 read as Windows-1252; it would read \"" +
              toUtf8(*repaired) + "\"");
    const TextView saved = TextView(name->value).substr(0, kMaxNameLength);
    const bool savedAsStem = !stem_.empty() && !name->value.empty() && sameInLowerCase(saved, stem_);
    nameIsStem_ = savedAsStem && saved.size() == name->value.size();
    if (!stem_.empty() && !name->value.empty() && !savedAsStem)
      add(name->lineNumber, Severity::Note, "file-name",
          "the material name \"" + toUtf8(name->value) + "\" is saved by the CAD software as " + lowerAscii(toUtf8(saved)) +
              ".mtl, but this file is " + std::filesystem::path(report_.file).filename().string());
  }

  const Parameter* known(Known name) const { return known_[static_cast<std::size_t>(name)]; }
  const Parameter*& knownAt(Known name) { return known_[static_cast<std::size_t>(name)]; }
  // The value of the first block of the name, as Parameter::value() gives it.
  TextView knownValue(Known name) const { return knownValues_[static_cast<std::size_t>(name)]; }

  void checkParameter(const Parameter& p, const NameFacts* facts) {
    if (p.name.empty()) {
      add(p.lineNumber, Severity::Warning, "block", p.empty() ? "an empty block" : "a block without any \"Key = value\" line");
      return;
    }
    // Made only for a finding: most parameters have none.
    const auto name = [&p] { return toUtf8(p.name); };
    // One pass over the fields for the three; a key is in a block once.
    const Field* type = nullptr;
    const Field* value = nullptr;
    const Field* access = nullptr;
    for (const Field& f : p.fields) {
      switch (keyOf(f.key)) {
        case Key::Type: type = &f; break;
        case Key::Default: value = &f; break;
        case Key::Access: access = &f; break;
        case Key::Other: break;
      }
    }
    if (facts && facts->known != Known::None && known(facts->known) == &p)
      knownValues_[static_cast<std::size_t>(facts->known)] = value ? TextView(value->value) : TextView();
    if (!type || !value || !access)
      for (const auto& [key, field] : {std::pair(kType, type), std::pair(kDefault, value), std::pair(kAccess, access)})
        if (!field) add(p.lineNumber, Severity::Warning, "block", name() + " has no " + toUtf8(key));
    const TypeName typeName = type ? typeNameOf(type->value) : TypeName::Unknown;
    if (type && typeName == TypeName::Unknown)
      add(type->lineNumber, Severity::Warning, "type", name() + " has the unknown type \"" + toUtf8(type->value) + "\"");
    if (access && !sameText(access->value, kLocked) && !sameText(access->value, kFull))
      add(access->lineNumber, Severity::Warning, "access",
          name() + ": access \"" + toUtf8(access->value) + "\" is neither Locked nor Full");
    if (!type || !value) return;

    if (typeName == TypeName::Bool) {
      if (!sameText(value->value, kYes) && !sameText(value->value, kNo))
        addAboutField(p, *value, Severity::Fault, "bool", "a Bool is YES or NO");
    } else if (typeName == TypeName::Integer) {
      const auto q = viewQuantity(value->value);
      if (!value->value.empty() && (!q || !q->unit.empty() || q->style.point || q->style.exponent))
        addAboutField(p, *value, Severity::Fault, "integer", "an Integer is a whole number without unit");
    } else if (typeName == TypeName::String) {
      if (const auto repaired = readAsUtf8(value->value))
        addAboutField(p, *value, Severity::Note, "mojibake",
                      "looks like UTF-8 read as Windows-1252; it would read \"" + toUtf8(*repaired) + "\"");
    } else if (typeName == TypeName::Real) {
      if (value->value.empty()) return;
      const auto q = viewQuantity(value->value);
      if (!q) {
        Finding& f = addFinding(report_, value->lineNumber, Severity::Fault, "real",
                                name() + ": " + whyNotAQuantity(value->value) + ", not a number with an optional unit");
        f.parameter = name(), f.fileValue = toUtf8(value->value);
        return;
      }
      RealValue& v = facts_.reals.emplace_back();
      v.known = facts ? facts->known : Known::None;
      v.name = p.name;
      v.value = value->value;
      v.line = value->lineNumber;
      v.findingsBefore = report_.findings.size();
      v.quantity = *q;
      v.range = rangeOf(p.name, facts);
    }
  }

  bool isotropic() const {
    for (const Parameter& p : model_.parameters())
      if (containsInAnyCase(p.value(), "orthotropic") || containsInAnyCase(p.value(), "transvers")) return false;
    return true;
  }

  const MaterialFile& model_;
  UnitFacts& facts_;
  FileReport& report_;
  std::string_view stem_;  // of the file name, in report_.file
  bool nameIsStem_ = false;  // the material name is the stem, in another case at most
  std::array<const Parameter*, kKnownCount> known_{};  // the first block of each name
  std::array<TextView, kKnownCount> knownValues_{};     // their values
};

// The second pass: the rules that need the unit database, on the facts of
// the first; ends the report.
class UnitRules {
 public:
  UnitRules(UnitFacts& facts, const Units& units) : facts_(facts), report_(facts.report), units_(units) {}

  FileReport run() {
    // A Real of an unknown unit is told where the first pass met it, and is not looked at again.
    std::size_t told = 0;
    std::size_t kept = 0;
    std::vector<RealValue>& reals = facts_.reals;
    for (std::size_t i = 0; i < reals.size(); ++i) {
      RealValue& v = reals[i];
      v.si = units_.toSiView(v.quantity.number, v.quantity.unit);
      if (!v.si) {
        report_.findings.insert(report_.findings.begin() + static_cast<std::ptrdiff_t>(v.findingsBefore + told),
                                aboutReal(report_, v, Severity::Fault, "unit", "unknown unit \"" + toUtf8(v.quantity.unit) + "\""));
        ++told;
        continue;
      }
      if (kept != i) reals[kept] = std::move(v);
      ++kept;
    }
    reals.resize(kept);
    // Most files name no unit system.
    if (std::any_of(facts_.systemValues.begin(), facts_.systemValues.end(), [](const auto& value) { return value.has_value(); })) {
      std::vector<std::optional<Text>> systemValues;
      systemValues.reserve(4);
      for (const auto& value : facts_.systemValues) systemValues.push_back(value ? std::optional<Text>(*value) : std::nullopt);
      system_ = unitSystemFrom(systemValues, units_);
    }
    for (RealValue& v : reals) checkQuantity(v);
    for (const RealValue& v : reals)
      if (v.known != Known::None && v.rightKind && !real(v.known)) realOf_[static_cast<std::size_t>(v.known)] = &v;
    checkConsistency();
    report_.materialClass = materialClass();
    std::stable_sort(report_.findings.begin(), report_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(report_);
  }

 private:
  void addAbout(const RealValue& v, Severity severity, const char* rule, const std::string& why) {
    report_.findings.push_back(aboutReal(report_, v, severity, rule, why));
  }

  void checkQuantity(RealValue& v) {
    if (!v.range) return;
    const QuantityRange& r = *v.range;
    const TextView systemUnit = systemUnitOf(r);
    if (!v.quantity.unit.empty() && v.si->base != r.base) {
      v.rightKind = false;
      addAbout(v, Severity::Fault, "unit", "\"" + toUtf8(v.quantity.unit) + "\" is " + kindOf(std::string(v.si->base)) + ", not a unit of a " + r.what);
      return;
    }
    if (!v.quantity.unit.empty() && !systemUnit.empty()) {
      double factor = 1;
      try {
        factor = units_.convert(1, v.quantity.unit, systemUnit);
      } catch (const QuantityError&) {
        // Too far apart for a double: the unit system's own check says enough.
      }
      if (std::fabs(factor - 1) > 1e-6)
        addAbout(v, Severity::Warning, "unit-system",
                 "the file's unit system (" + system_.named + ") writes a " + r.what + " in " + toUtf8(systemUnit) +
                     ", and 1 " + toUtf8(v.quantity.unit) + " is " + formatNumber(factor) + " of those");
    }
    // A bare number is in the file's unit system, when the file names one; else its scale is unknown.
    if (v.quantity.unit.empty()) {
      v.si = bareNumberInSi(v.quantity.number, v.range, systemUnit, units_);
      if (!v.si) {
        measure(v, false);
        return;
      }
    }
    if (v.si->number < r.low || v.si->number > r.high)
      addAbout(v, Severity::Warning, "range",
               std::string("outside the physical range of a ") + r.what + ", " + formatNumber(r.low) + " to " +
                   withUnit(r.high, r.unit));
    measure(v, true);
  }

  // The unit system's unit of the range's dimension, made once a file; "" for a file without one.
  TextView systemUnitOf(const QuantityRange& r) {
    if (system_.length.empty() && system_.mass.empty() && system_.time.empty() && system_.temperature.empty()) return {};
    const auto i = static_cast<std::size_t>(&r - quantityRanges().data());
    if (systemUnits_.empty()) systemUnits_.resize(quantityRanges().size());
    if (!systemUnits_[i]) systemUnits_[i] = system_.unitOf(r);
    return *systemUnits_[i];
  }

  void measure(const RealValue& v, bool withUnit) {
    if (v.known != Known::Density && v.known != Known::YoungModulus) return;
    // At most the two: a name is in a file once.
    if (report_.measures.empty()) report_.measures.reserve(2);
    report_.measures.push_back({v.known == Known::Density ? kDensity : kYoungModulus, withUnit ? v.si->number : v.quantity.number, withUnit,
                                v.line, toUtf8(v.value)});
  }

  // The parameter's Real of the right kind, or nullptr.
  const RealValue* real(Known name) const { return realOf_[static_cast<std::size_t>(name)]; }

  // a / b in SI, or as written when both are bare numbers of one unknown unit system.
  static std::optional<double> ratio(const RealValue& a, const RealValue& b) {
    if (a.si && b.si) return b.si->number != 0 ? std::optional<double>(a.si->number / b.si->number) : std::nullopt;
    if (a.quantity.unit.empty() && b.quantity.unit.empty() && !a.si && !b.si && b.quantity.number != 0)
      return a.quantity.number / b.quantity.number;
    return std::nullopt;
  }

  void checkConsistency() {
    const RealValue* e = real(Known::YoungModulus);
    const RealValue* g = real(Known::ShearModulus);
    const RealValue* nu = real(Known::PoissonRatio);
    const RealValue* yield = real(Known::YieldStress);
    const RealValue* ultimate = real(Known::UltimateStress);
    const RealValue* density = real(Known::Density);
    if (e && g && nu && nu->si && nu->si->number > -1 && facts_.isotropic) {
      if (const auto gOverE = ratio(*g, *e)) {
        const double expected = 1 / (2 * (1 + nu->si->number));
        if (std::fabs(*gOverE / expected - 1) > kShearTolerance) {
          std::string isotropicG = "E/(2(1+ν))";
          if (e->si) isotropicG += " = " + withUnit(e->si->number * expected, e->si->unit);
          else isotropicG += " = " + formatNumber(e->quantity.number * expected);
          addAbout(*g, Severity::Warning, "shear-modulus",
                   "an isotropic material has G = " + isotropicG + " (from PTC_YOUNG_MODULUS and PTC_POISSON_RATIO); this is " +
                       formatNumber(*gOverE / expected) + " times that");
        }
      }
    }
    if (yield && ultimate) {
      if (const auto r = ratio(*yield, *ultimate); r && *r > 1 + 1e-9)
        addAbout(*yield, Severity::Warning, "yield-above-ultimate",
                 "above PTC_TENSILE_ULTIMATE_STRESS \"" + toUtf8(ultimate->value) +
                     "\"; a material yields before it breaks");
    }
    if (yield && e) {
      if (const auto strain = ratio(*yield, *e); strain && *strain > 0) {
        const bool soft = e->si && e->si->number < kSoftModulus;
        const double highest = soft ? kHighestSoftYieldStrain : kHighestYieldStrain;
        if (*strain < kLowestYieldStrain || *strain > highest)
          addAbout(*yield, Severity::Warning, "yield-strain",
                   "the yield strain σ/E with PTC_YOUNG_MODULUS \"" + toUtf8(e->value) + "\" is " + formatNumber(*strain) +
                       "; yield stresses lie between " + formatNumber(kLowestYieldStrain) + " and " +
                       formatNumber(highest) + " of the modulus" + (soft ? " even for soft materials" : ""));
      }
    }
    if (e && density && e->si && density->si && density->si->number > 0 && e->si->number > 0) {
      const double speed = std::sqrt(e->si->number / density->si->number);
      if (speed > kFastestSound)
        addAbout(*density, Severity::Warning, "sound-speed",
                 "with PTC_YOUNG_MODULUS \"" + toUtf8(e->value) + "\" sound would run at " +
                     withUnit(speed, "m/s") + " (√(E/ρ)), faster than in any solid; is one of them in the wrong unit?");
    }
  }

  std::string materialClass() const {
    std::string cls = facts_.namedClass ? facts_.namedClass : "";
    if (cls.empty()) {
      const RealValue* nu = real(Known::PoissonRatio);
      const RealValue* e = real(Known::YoungModulus);
      const RealValue* density = real(Known::Density);
      if (nu && nu->si && nu->si->number >= 0.45) cls = "elastomer";
      else if (!e && density && density->si && density->si->number < 50) cls = "gas";
      else if (!e) cls = "without modulus";
      else if (e->si && e->si->number < kSoftModulus) cls = "soft solid";
      else cls = "solid";
    }
    if (facts_.materialType) cls += ", type " + toUtf8(*facts_.materialType);
    return cls;
  }

  UnitFacts& facts_;
  FileReport& report_;
  const Units& units_;
  UnitSystem system_;
  std::vector<std::optional<Text>> systemUnits_;  // by quantityRanges(), as made
  std::array<const RealValue*, kKnownCount> realOf_{};  // into facts_.reals
};

// A thread's facts, reused from file to file: a file's passes run at once on its thread.
UnitFacts& threadFacts() {
  thread_local UnitFacts facts;
  return facts;
}

// Makes report the file's, with no finding, measure or class, keeping the
// memory of what the last file's report gave back. Every field of a report
// is set here.
void restartReport(FileReport& report, std::string_view file) {
  report.file.assign(file);
  report.findings.clear();
  report.measures.clear();
  report.materialClass.clear();
}

// The first pass over model into the thread's facts, for the file of that path.
UnitFacts& readModel(std::string_view file, const MaterialFile& model) {
  UnitFacts& facts = threadFacts();
  restartReport(facts.report, file);
  facts.reals.clear();
  facts.reals.reserve(model.parameters().size());
  facts.systemValues = {};
  facts.materialType.reset();
  facts.namedClass = nullptr;
  facts.isotropic = true;
  ModelRules(model, facts).run();
  return facts;
}

// Both passes.
FileReport checkWith(std::string_view file, const MaterialFile& model, const Units& units) {
  return UnitRules(readModel(file, model), units).run();
}

}  // namespace

const QuantityRange* rangeFor(TextView parameter) { return rangeOf(parameter, factsOf(parameter)); }

Text UnitSystem::unitOf(const QuantityRange& r) const {
  Text above, below;
  const auto term = [&](const Text& unit, int power) {
    if (power == 0) return true;
    if (unit.empty()) return false;
    Text& side = power > 0 ? above : below;
    if (!side.empty()) side += u" ";
    side += unit;
    if (std::abs(power) != 1) side += u"^" + fromUtf8(std::to_string(std::abs(power)));
    return true;
  };
  if (!term(length, r.length) || !term(mass, r.mass) || !term(time, r.time) || !term(temperature, r.temperature))
    return Text();
  if (above.empty() && below.empty()) return Text();
  return (above.empty() ? Text(u"1") : above) + (below.empty() ? Text() : u"/(" + below + u")");
}

UnitSystem unitSystemFrom(const std::vector<std::optional<Text>>& values, const Units& units) {
  UnitSystem system;
  Text UnitSystem::*const members[] = {&UnitSystem::length, &UnitSystem::mass, &UnitSystem::time,
                                       &UnitSystem::temperature};
  // What each one must measure; "PRO_UNIT_LENGTH = kg" gives no length.
  const char* const bases[] = {"m", "kg", "s", "K"};
  for (std::size_t i = 0; i < std::size(members) && i < values.size(); ++i) {
    if (!values[i]) continue;
    Text unit = *values[i];
    while (!unit.empty() && unit.back() == u' ') unit.pop_back();
    while (!unit.empty() && unit.front() == u' ') unit.erase(0, 1);
    if (unit.empty()) continue;
    const auto measures = [&](const Text& u) {
      Quantity one;
      one.number = 1;
      one.unit = u;
      const auto si = units.toSi(one);
      return si && si->base == bases[i];
    };
    if (!measures(unit)) unit = fromUtf8(lowerAscii(toUtf8(unit)));
    if (!measures(unit)) continue;
    system.*members[i] = unit;
    system.named += (system.named.empty() ? "" : ", ") + toUtf8(kUnitSystemParameters[i]) + " " + toUtf8(*values[i]);
  }
  return system;
}

namespace {

std::optional<SiView> bareNumberInSi(double number, const QuantityRange* range, TextView systemUnit, const Units& units) {
  if (!range || std::string_view(range->base) == "1") return SiView{number, "", "1"};
  if (systemUnit.empty()) return std::nullopt;
  auto si = units.toSiView(number, systemUnit);
  if (!si || si->base != range->base) return std::nullopt;
  return si;
}

}  // namespace

std::optional<SiValue> siValueOf(TextView parameter, const Quantity& value, const UnitSystem& system, const Units& units) {
  const QuantityRange* range = value.unit.empty() ? rangeFor(parameter) : nullptr;
  const auto si = value.unit.empty() ? bareNumberInSi(value.number, range, range ? system.unitOf(*range) : Text(), units)
                                     : units.toSiView(value);
  if (!si) return std::nullopt;
  return SiValue{si->number, std::string(si->unit), std::string(si->base)};
}

std::string formatFinding(const Finding& finding) {
  static const char* const kinds[] = {"error", "warning", "note"};
  // In one piece: a library with many findings prints each.
  const std::string& file = finding.file.native();
  std::string out;
  out.reserve(file.size() + finding.message.size() + 32);
  out += file;
  if (finding.line > 0) out += ':', out += std::to_string(finding.line);
  out += ": ";
  out += kinds[static_cast<int>(finding.severity)];
  out += ": ";
  out += finding.message;
  return out;
}

FileReport faultReport(const std::filesystem::path& file, const SyntaxError& fault) {
  FileReport report;
  report.file = file.native();
  report.findings.push_back(findingAt(report.file, fault.line(), Severity::Fault, "syntax", fault.reason()));
  return report;
}

FileReport checkModel(const std::filesystem::path& file, const MaterialFile& model, const Units& units) {
  return checkWith(file.native(), model, units);
}

namespace {

// A measure of file (a number its caller gives each file of a folder).
struct MeasureOf {
  std::uint32_t file;
  const Measure* measure;
};

// Adds finding to findings after those of its line and before.
void insertByLine(std::vector<Finding>& findings, Finding finding) {
  const auto at = std::upper_bound(findings.begin(), findings.end(), finding.line,
                                   [](std::size_t line, const Finding& f) { return line < f.line; });
  findings.insert(at, std::move(finding));
}

// The folder comparison of the measures of one folder's files:
// classOf(file) is a file's material class, and found(file, finding) takes
// each finding (without its file) of a file.
template <class ClassOf, class Found>
void compareMeasures(const std::vector<MeasureOf>& measures, const ClassOf& classOf, const Found& found) {
  // The measures grouped by class, parameter and unit, in the order of those
  // keys: sorted, as a map of them would hold them. Within a group they are
  // in the order given (a waiting file's come last), which neither the
  // median nor a finding's place in its file depends on. A folder has few classes and parameters: each of their texts
  // is looked up once a file, sorted once, and the members are sorted by
  // the ranks of their texts.
  struct Member {
    std::uint32_t file;
    const Measure* measure;
    std::uint32_t materialClass;  // in classes
    std::uint32_t parameter;      // in parameters
  };
  std::vector<Member> members;
  members.reserve(measures.size());
  std::vector<std::string_view> classes;
  std::vector<TextView> parameters;
  std::unordered_map<std::string_view, std::uint32_t> classIndex;
  std::uint32_t materialClass = 0;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    const Measure& m = *measures[i].measure;
    if (!(m.number > 0)) continue;
    const std::uint32_t file = measures[i].file;
    // Most files of a folder are of the class of the one before.
    if (members.empty() || members.back().file != file) {
      const std::string& text = classOf(file);
      if (classes.empty() || classes[materialClass] != text) {
        const auto [at, added] = classIndex.try_emplace(text, std::uint32_t(classes.size()));
        if (added) classes.push_back(text);
        materialClass = at->second;
      }
    }
    std::uint32_t parameter = 0;
    const auto isParameter = [&m](TextView p) { return p.data() == m.parameter.data() || sameText(p, m.parameter); };
    while (parameter < parameters.size() && !isParameter(parameters[parameter])) ++parameter;
    if (parameter == parameters.size()) parameters.push_back(m.parameter);
    members.push_back({file, &m, materialClass, parameter});
  }
  const auto ranks = [](const auto& texts) {
    std::vector<std::uint32_t> order(texts.size()), rank(texts.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    return rank;
  };
  const std::vector<std::uint32_t> classRank = ranks(classes), parameterRank = ranks(parameters);
  const auto key = [&](const Member& m) {
    return (std::size_t(classRank[m.materialClass]) * parameters.size() + parameterRank[m.parameter]) * 2 +
           m.measure->withUnit;
  };
  // A stable counting sort by key.
  std::vector<std::size_t> next(classes.size() * parameters.size() * 2 + 1, 0);  // where the next member of each key goes
  for (const Member& m : members) ++next[key(m) + 1];
  for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
  std::vector<Member> sorted(members.size());
  for (const Member& m : members) sorted[next[key(m)]++] = m;

  std::vector<double> values;
  for (std::size_t from = 0, to = 0; from < sorted.size(); from = to) {
    to = from + 1;
    while (to < sorted.size() && key(sorted[to]) == key(sorted[from])) ++to;
    if (to - from < 3) continue;
    const std::string_view groupClass = classes[sorted[from].materialClass];
    values.clear();
    for (std::size_t i = from; i < to; ++i) values.push_back(sorted[i].measure->number);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    const double median = values[values.size() / 2];
    for (std::size_t i = from; i < to; ++i) {
      const Measure* m = sorted[i].measure;
      const double ratio = m->number / median;
      if (ratio < kSlipFactor && ratio > 1.0 / kSlipFactor) continue;
      const double power = std::pow(10.0, std::round(std::log10(ratio > 1 ? ratio : 1 / ratio)));
      const std::string unit = m->withUnit ? (TextView(m->parameter) == kDensity ? "kg/m^3" : "Pa") : "";
      Finding f;
      f.line = m->line;
      f.severity = Severity::Warning;
      f.rule = "folder";
      f.parameter = toUtf8(m->parameter);
      f.fileValue = m->fileValue;
      if (m->withUnit) f.si = m->number, f.siUnit = unit;
      f.message = f.parameter + " \"" + m->fileValue + "\"" + (m->withUnit ? " (" + withUnit(m->number, unit) + ")" : "") +
                  ": about " + std::to_string(static_cast<long long>(power)) + " times " +
                  (ratio > 1 ? "larger" : "smaller") + " than in the other " + std::string(groupClass) +
                  " materials of its folder (median " + withUnit(median, unit) + "): a unit slip?";
      found(sorted[i].file, std::move(f));
    }
  }
}

// compareFolders for reports that are all of one folder.
void compareFolder(const std::vector<FileReport*>& folder) {
  std::vector<MeasureOf> measures;
  for (std::uint32_t i = 0; i < folder.size(); ++i)
    for (const Measure& m : folder[i]->measures) measures.push_back({i, &m});
  compareMeasures(
      measures, [&](std::uint32_t i) -> const std::string& { return folder[i]->materialClass; },
      [&](std::uint32_t i, Finding finding) {
        finding.file = folder[i]->file;
        insertByLine(folder[i]->findings, std::move(finding));
      });
}

}  // namespace

// Each report belongs to one folder, so folders run in parallel.
void compareFolders(std::vector<FileReport>& reports) {
  std::unordered_map<std::string_view, std::size_t> folderIndex;
  std::vector<std::vector<FileReport*>> folders;
  for (FileReport& report : reports) {
    if (report.measures.empty()) continue;
    const auto [at, added] = folderIndex.try_emplace(folderText(std::string_view(report.file)), folders.size());
    if (added) folders.emplace_back();
    folders[at->second].push_back(&report);
  }
  forEachParallel(folders.size(), [&](std::size_t f) { compareFolder(folders[f]); });
}

namespace {

// What checking a path found that did not load as a model.
CheckedFile notLoaded(const MaterialPath& path, const LoadedFile& loaded) {
  CheckedFile checked;
  FileReport& report = checked.report;
  if (loaded.status == LoadedFile::Status::Skipped) {
    checked.skipped = true;
    report.file = path.path.native();
    report.findings.push_back(findingAt(report.file, 0, Severity::Note, "skipped", "skipped, not a material file"));
  } else if (loaded.fault) {
    report = faultReport(path.path, *loaded.fault);
  } else {
    checked.unreadable = true;
    report.file = path.path.native();
    report.findings.push_back(findingAt(report.file, 0, Severity::Fault, "read", loaded.message));
  }
  return checked;
}

}  // namespace

CheckedFile checkFile(MaterialPath path, const Units& units) {
  LoadedFile loaded;
  const MaterialFile* model = loadIntoThreadModel(path, loaded);
  if (!model) return notLoaded(path, loaded);
  CheckedFile checked;
  checked.report = checkWith(path.path.native(), *model, units);
  return checked;
}

namespace {

// Frees what the folder comparison used.
void useUp(FileReport& report) {
  report.measures = std::vector<Measure>();
  report.materialClass = std::string();
}

// A file whose second pass waits for the unit database.
struct WaitingFile {
  std::size_t index;  // in its folder
  UnitFacts facts;    // kept, with its texts
};

// A measure of a file of a folder, kept for the folder comparison.
struct FolderMeasure {
  std::uint32_t file;  // in the folder's files
  Measure measure;
};

// A folder of the walk as check keeps it.
struct CheckFolder : MaterialFolder {
  std::vector<CheckedFile> checked;  // of each file
  // By piece of files, each filled by the piece's own worker, and a waiting
  // file's by finish, which runs once all the folder's pieces ran: a report
  // keeps no measures of its own.
  std::vector<std::vector<FolderMeasure>> measured;
  std::mutex waitingMutex;  // the folder's pieces run at once
  std::vector<WaitingFile> waiting;
};

// Moves the report of the folder's file into its checked file, and its
// measures into the folder's. Most reports have no finding: they keep no
// file text, and the memory of the text and the measures goes back to the
// thread for its next file.
void storeReport(FileReport report, std::size_t file, CheckFolder& folder) {
  std::vector<FolderMeasure>& measured = folder.measured[file / kFilesPerPiece];
  // Most files have a density and a modulus.
  if (measured.empty()) measured.reserve(2 * std::min(kFilesPerPiece, folder.checked.size() - file / kFilesPerPiece * kFilesPerPiece));
  for (Measure& m : report.measures) measured.push_back({std::uint32_t(file), std::move(m)});
  FileReport& reused = threadFacts().report;
  report.measures.clear();
  reused.measures = std::move(report.measures);
  FileReport& checked = folder.checked[file].report;
  checked.materialClass = std::move(report.materialClass);
  if (report.findings.empty()) {
    reused.file = std::move(report.file);
  } else {
    checked.file = std::move(report.file);
    checked.findings = std::move(report.findings);
  }
}

// The files read while a worker reads the unit database: their first pass
// is done, and only the rules that need a unit wait for it, so that the
// other workers read and check on meanwhile.
class WaitForUnits {
 public:
  explicit WaitForUnits(const Units& units) : units_(units) {}

  // Checks the folder's file index into its checked file, or, when that
  // needs the database before it is read, keeps its facts in the folder's
  // waiting files. The file is read through listed when given.
  void check(const FoundFile& file, CheckFolder& folder, std::size_t index, const ListedFolder* listed) {
    LoadedFile loaded;
    const MaterialFile* model = loadIntoThreadModel(file, loaded, listed);
    if (!model) {
      folder.checked[index] = notLoaded(file.materialPath(), loaded);
      return;
    }
    UnitFacts& facts = readModel(file.path, *model);
    bool first = false;
    // Checked at once when the database is read or not needed, and when
    // what is kept is at its bound (the check then waits for it). The first
    // file that needs it reads it on its worker, which so steps aside: the
    // reading gets a core while the others read on.
    if (units_.settled() || !facts.needDatabase() || kept_.load(std::memory_order_relaxed) > kKept ||
        reading_.compare_exchange_strong(first, true)) {
      storeReport(UnitRules(facts, units_).run(), index, folder);
      return;
    }
    WaitingFile waiting{index, facts.kept()};
    kept_.fetch_add(waiting.facts.size(), std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(folder.waitingMutex);
    folder.waiting.push_back(std::move(waiting));
  }

  // The checks of the folder's waiting files, once all its pieces ran; waits for the database.
  void finish(CheckFolder& folder) {
    for (WaitingFile& file : folder.waiting) {
      kept_.fetch_sub(file.facts.size(), std::memory_order_relaxed);
      storeReport(UnitRules(file.facts, units_).run(), file.index, folder);
    }
    std::vector<WaitingFile>().swap(folder.waiting);
  }

 private:
  static constexpr std::size_t kKept = std::size_t(64) << 20;  // bytes of kept facts
  const Units& units_;
  std::atomic<std::size_t> kept_{0};
  std::atomic<bool> reading_{false};  // a worker reads the database
};

}  // namespace

CheckResults checkMaterialFiles(const std::vector<std::filesystem::path>& arguments, bool recursive, bool asFound,
                                std::vector<UnreadableFolder>& unreadable, const Units& units) {
  // With one argument every folder of the walk holds all the files of its
  // folder, and is compared as soon as it is checked.
  const bool wholeFolders = arguments.size() == 1;
  WaitForUnits waitForUnits(units);
  // Folders whose every piece ran but some files wait for the unit
  // database: once it is read, each piece finishes one of them before and
  // one after its own files, so that they spread over the workers; the
  // rest after the walk.
  std::mutex waitingFoldersMutex;
  std::vector<CheckFolder*> waitingFolders;
  const auto finish = [&](CheckFolder& folder) {
    waitForUnits.finish(folder);
    if (!wholeFolders) return;
    std::vector<MeasureOf> measures;
    for (const std::vector<FolderMeasure>& piece : folder.measured)
      for (const FolderMeasure& m : piece) measures.push_back({m.file, &m.measure});
    std::string text;
    compareMeasures(
        measures, [&](std::uint32_t f) -> const std::string& { return folder.checked[f].report.materialClass; },
        [&](std::uint32_t f, Finding finding) {
          FileReport& report = folder.checked[f].report;
          if (report.file.empty()) report.file = folder.found(f, text).path;
          finding.file = report.file;
          insertByLine(report.findings, std::move(finding));
        });
    // Freed here, on the workers, rather than all at the end; a folder
    // without findings keeps no files, which the end only counts.
    std::vector<std::vector<FolderMeasure>>().swap(folder.measured);
    if (std::all_of(folder.checked.begin(), folder.checked.end(),
                    [](const CheckedFile& file) { return file.report.findings.empty(); }))
      std::vector<CheckedFile>().swap(folder.checked);
    for (CheckedFile& file : folder.checked) useUp(file.report);
  };
  const auto finishAWaitingFolder = [&] {
    if (!units.settled()) return;
    CheckFolder* folder = nullptr;
    {
      const std::lock_guard<std::mutex> lock(waitingFoldersMutex);
      if (waitingFolders.empty()) return;
      folder = waitingFolders.back();
      waitingFolders.pop_back();
    }
    finish(*folder);
  };
  FolderWorkOf<CheckFolder> work;
  // A worker opens, reads and closes each file itself, and the unit
  // database too.
  work.descriptors = Descriptors::PerThread;
  // A file's path is its text: a path is made only for a file that does not load.
  work.paths = false;
  work.ready = [](CheckFolder& folder) {
    folder.checked.resize(folder.sorted.size());
    folder.measured.resize((folder.sorted.size() + kFilesPerPiece - 1) / kFilesPerPiece);
  };
  work.work = [&](CheckFolder& folder, std::size_t begin, std::size_t end) {
    finishAWaitingFolder();
    // Each read then looks up a name, not the whole path.
    std::optional<ListedFolder> listed;
    openPiece(listed, folder, begin, end);
    std::string text;
    for (std::size_t f = begin; f < end; ++f) {
      FoundFile file = folder.found(f, text);
      if (asFound) file.named = false;
      waitForUnits.check(file, folder, f, listed ? &*listed : nullptr);
    }
    // And one after it: a database read late in the walk leaves more
    // waiting folders than pieces to come.
    finishAWaitingFolder();
  };
  work.done = [&](CheckFolder& folder) {
    if (!folder.waiting.empty() && !units.settled()) {
      const std::lock_guard<std::mutex> lock(waitingFoldersMutex);
      waitingFolders.push_back(&folder);
      return;
    }
    finish(folder);
  };
  std::deque<CheckFolder> folders;
  const std::vector<FileRun> runs = walkMaterialFolderRuns(arguments, recursive, unreadable, folders, work);
  forEachParallel(waitingFolders.size(), [&](std::size_t f) { finish(*waitingFolders[f]); }, 0, 1);
  CheckResults results;
  // Most files have nothing to tell: they are only counted, so that the
  // end touches little memory.
  const auto take = [&results](CheckedFile& file) {
    if (file.report.findings.empty()) ++results.withoutFindings;
    else results.files.push_back(std::move(file));
  };
  if (wholeFolders) {
    for (const FileRun& run : runs) {
      std::vector<CheckedFile>& checked = folders[run.folder].checked;
      if (checked.empty()) {
        results.withoutFindings += run.count;
        continue;
      }
      for (std::uint32_t f = run.first; f < run.first + run.count; ++f) take(checked[f]);
    }
    return results;
  }
  const std::vector<FileAt> order = filesOf(runs);
  // compareFolders groups whole reports by the folders of their files.
  for (CheckFolder& folder : folders)
    for (std::vector<FolderMeasure>& piece : folder.measured)
      for (FolderMeasure& m : piece) folder.checked[m.file].report.measures.push_back(std::move(m.measure));
  std::vector<CheckedFile> files;
  files.reserve(order.size());
  std::string text;
  for (const FileAt& at : order) {
    CheckedFile& file = folders[at.folder].checked[at.file];
    if (file.report.file.empty()) file.report.file = folders[at.folder].found(at.file, text).path;
    files.push_back(std::move(file));
  }
  std::vector<FileReport> reports;
  reports.reserve(files.size());
  for (CheckedFile& file : files) reports.push_back(std::move(file.report));
  compareFolders(reports);
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].report = std::move(reports[i]);
    useUp(files[i].report);
    take(files[i]);
  }
  return results;
}

const std::vector<QuantityRange>& quantityRanges() {
  static const std::vector<QuantityRange> ranges = {
      {u"PTC_MASS_DENSITY", "density", "m-3.kg", 0.05, 25000, "kg/m^3", -3, 1, 0, 0,
       "hydrogen gas 0.09 kg/m^3 at 0 °C to osmium 22,590 kg/m^3 (CRC Handbook of Chemistry and Physics)"},
      {u"PTC_YOUNG_MODULUS", "Young's modulus", "m-1.kg.s-2", 1e3, 1.3e12, "Pa", -1, 1, -2, 0,
       "soft gels of a few kPa to diamond at about 1,200 GPa (M. F. Ashby, Materials Selection in Mechanical Design)"},
      {u"PTC_SHEAR_MODULUS", "shear modulus", "m-1.kg.s-2", 3e2, 6e11, "Pa", -1, 1, -2, 0,
       "a third of the lowest Young's modulus to diamond at about 535 GPa (G = E/(2(1+ν)); CRC Handbook of Chemistry "
       "and Physics)"},
      {u"PTC_POISSON_RATIO", "Poisson ratio", "1", -1, 0.5, "", 0, 0, 0, 0,
       "-1 to 0.5, the bounds of a stable isotropic elastic solid (S. P. Timoshenko, J. N. Goodier, Theory of "
       "Elasticity)"},
      {u"*_STRESS", "stress limit", "m-1.kg.s-2", 1e4, 1e11, "Pa", -1, 1, -2, 0,
       "foams at about 0.01 MPa to the compressive strength of diamond, below 100 GPa (M. F. Ashby, Materials "
       "Selection in Mechanical Design): tensile yield and ultimate stress, the limits for tension, compression "
       "and shear, every parameter named *_STRESS"},
      {u"PTC_THERMAL_EXPANSION_COEF", "thermal expansion coefficient", "K-1", -2e-5, 4e-3, "1/K", 0, 0, 0, -1,
       "zirconium tungstate at -9e-06 /K to gases near 1/T = 3.7e-03 /K at 0 °C (CRC Handbook of Chemistry and "
       "Physics; ideal gas law)"},
      {u"PTC_THERMAL_CONDUCTIVITY", "thermal conductivity", "m.kg.s-3.K-1", 1e-3, 5e3, "W/(m K)", 1, 1, -3, -1,
       "xenon gas at 0.0055 W/(m K) to diamond at about 2,200 W/(m K) (CRC Handbook of Chemistry and Physics)"},
      {u"PTC_SPECIFIC_HEAT", "specific heat", "m2.s-2.K-1", 100, 15000, "J/(kg K)", 2, 0, -2, -1,
       "uranium at 116 J/(kg K) to hydrogen gas at 14,300 J/(kg K) (CRC Handbook of Chemistry and Physics)"},
  };
  return ranges;
}

const std::vector<CheckRule>& checkRules() {
  static const std::vector<CheckRule> rules = {
      {"syntax", Severity::Fault, "the file reads as a material file: header, balanced braces, closed strings, "
                                  "each parameter once", "the material file format"},
      {"real", Severity::Fault, "a Real value is a decimal number (with a point, not a comma), optionally followed by a unit",
       "the material file format"},
      {"unit", Severity::Fault, "the unit of a Real is known to udunits2 and measures what the parameter is "
                                "(no pressure for a density)", "udunits2 unit database"},
      {"integer", Severity::Fault, "an Integer value is a whole number without unit", "the material file format"},
      {"bool", Severity::Fault, "a Bool value is YES or NO", "the material file format"},
      {"block", Severity::Warning, "a block has Name, Type, Default and Access", "the material file format"},
      {"type", Severity::Warning, "the type is String, Real, Integer, Bool or Boolean", "the material file format"},
      {"access", Severity::Warning, "the access is Locked or Full", "the material file format"},
      {"name", Severity::Warning, "the file names its material in at most 31 characters", "the CAD software"},
      {"range", Severity::Warning, "a quantity lies in its physical range, after conversion to SI (the ranges "
                                   "follow)", "see each range"},
      {"unit-system", Severity::Warning, "a unit written agrees with the file's PRO_UNIT_LENGTH, PRO_UNIT_MASS, "
                                         "PRO_UNIT_TIME and PRO_UNIT_TEMPERATURE; bare numbers are taken in them",
       "the CAD software's unit systems"},
      {"shear-modulus", Severity::Warning, "an isotropic material has a shear modulus within 25% of "
                                           "E/(2(1+ν))", "isotropic linear elasticity; 25% covers handbook "
                                                         "values of cast irons and alloys"},
      {"yield-above-ultimate", Severity::Warning, "the tensile yield stress is not above the ultimate stress",
       "definition of the engineering stress-strain curve"},
      {"yield-strain", Severity::Warning, "the tensile yield stress is 5e-05 to 0.1 of Young's modulus (to 20 for "
                                          "soft materials below 100 MPa)", "M. F. Ashby, Materials Selection in "
                                                                          "Mechanical Design, strength-modulus chart"},
      {"sound-speed", Severity::Warning, "√(E/ρ), the speed of sound in a bar, is below 20 km/s",
       "diamond, the fastest solid, carries about 18 km/s"},
      {"folder", Severity::Warning, "a density or Young's modulus is within a factor of 300 of the median of the "
                                    "materials of the same class (metal and other solids, soft solids, elastomers, "
                                    "foams, gases, liquids; and the same PTC_MATERIAL_TYPE) in its folder; three or "
                                    "more are needed", "a unit slip is a factor of 1000"},
      {"mojibake", Severity::Note, "a text does not look like UTF-8 read as Windows-1252 (\"Ã©\" for \"é\")",
       "Windows-1252 and UTF-8"},
      {"file-name", Severity::Note, "the file is named after its material, in lower case, as the CAD software saves "
                                    "it", "the CAD software"},
  };
  return rules;
}

std::string describeRules() {
  static const char* const kinds[] = {"error", "warning", "note"};
  std::string out = "Rules of quendrova-cli check (error: exit status 1; warning and note: reported only)\n\n";
  for (const CheckRule& rule : checkRules()) {
    out += "  " + std::string(rule.name) + " (" + kinds[static_cast<int>(rule.severity)] + "): " + rule.what + ".\n";
    out += "      Source: " + std::string(rule.source) + ".\n";
  }
  out += "\nPhysical ranges, in SI\n\n";
  for (const QuantityRange& r : quantityRanges()) {
    out += "  " + toUtf8(r.parameter) + " (" + r.what + "): " + formatNumber(r.low) + " to " + withUnit(r.high, r.unit) + ".\n";
    out += "      Source: " + std::string(r.source) + ".\n";
  }
  return out;
}

}  // namespace quendrova::library
