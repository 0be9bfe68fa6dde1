#include "library/units.h"

#include <locale.h>
#include <udunits2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quendrova::library {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

constexpr char kDebianDatabase[] = "/usr/share/xml/udunits/udunits2.xml";

// udunits reads and writes the numbers of its definitions ("0.3048 m") with
// the C library, which follows the process's locale: under a decimal comma,
// as the window takes it from a German desktop, it cannot even read its own
// database. Its calls run with the C locale on their thread.
class InCLocale {
 public:
  InCLocale() : previous_(uselocale(cLocale())) {}
  ~InCLocale() { uselocale(previous_); }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  static locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous_;
};

// "m-3.kg" as "kg/m^3", "m2.s-2.K-1" as "m^2/(s^2 K)", "K-1" as "1/K".
std::string readableUnit(const std::string& base) {
  if (base == "1") return "";
  static const std::pair<const char*, const char*> named[] = {
      {"m-1.kg.s-2", "Pa"}, {"m.kg.s-2", "N"}, {"m2.kg.s-2", "J"}, {"m2.kg.s-3", "W"},
      {"m2.s-2.K-1", "J/(kg K)"}, {"m.kg.s-3.K-1", "W/(m K)"}};
  for (const auto& [from, to] : named)
    if (base == from) return to;
  std::vector<std::string> above, below;
  std::size_t start = 0;
  while (start <= base.size()) {
    std::size_t dot = base.find('.', start);
    if (dot == std::string::npos) dot = base.size();
    const std::string factor = base.substr(start, dot - start);
    start = dot + 1;
    if (factor.empty()) continue;
    const std::size_t digits = factor.find_first_of("-0123456789");
    if (digits == 0) return base;
    const std::string symbol = factor.substr(0, digits);
    const int exponent = digits == std::string::npos ? 1 : std::atoi(factor.c_str() + digits);
    const int power = std::abs(exponent);
    const std::string term = power == 1 ? symbol : symbol + "^" + std::to_string(power);
    (exponent < 0 ? below : above).push_back(term);
  }
  const auto join = [](const std::vector<std::string>& terms) {
    std::string out;
    for (const auto& t : terms) out += (out.empty() ? "" : " ") + t;
    return out;
  };
  std::string out = above.empty() ? "1" : join(above);
  if (below.empty()) return out;
  return out + "/" + (below.size() > 1 ? "(" + join(below) + ")" : join(below));
}

}  // namespace

std::string udunitsSpelling(TextView unit) {
  std::string out;
  std::size_t i = 0;
  while (i < unit.size() && isBlank(unit[i])) ++i;
  if (i < unit.size() && unit[i] == u'/') out = "1";
  while (i < unit.size()) {
    if (!isLetter(unit[i])) {
      out += toUtf8(unit.substr(i, 1));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < unit.size() && isLetter(unit[end])) ++end;
    const TextView word = unit.substr(i, end - i);
    if (word == u"C") out += "degC";
    else if (word == u"F") out += "degF";
    else if (word == u"sec") out += "s";
    else if (word == u"lbm") out += "lb";
    else out += toUtf8(word);
    i = end;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

struct Units::System {
  ut_system* system = nullptr;
  ~System() { ut_free_system(system); }
};

struct Units::Conversion {
  cv_converter* converter = nullptr;  // into SI
  cv_converter* back = nullptr;       // from SI
  SiValue si;  // its unit and base; the number is unused
  ~Conversion() {
    if (converter) cv_free(converter);
    if (back) cv_free(back);
  }
};

namespace {
std::atomic<std::uint64_t> unitsMade{0};
}  // namespace

std::mutex Units::parseMutex_;

Units::Units() : system_(std::make_unique<System>()), id_(++unitsMade) {}

Units::Units(std::string database)
    : system_(std::make_unique<System>()), database_(std::move(database)), id_(++unitsMade) {}

// Reading the database takes milliseconds that a file without units never
// needs: it is read with the first unit text. Called under parseMutex_, in
// the C locale; a failed reading is tried again by the next caller.
ut_system* Units::systemUnderLock() const {
  if (system_->system) return system_->system;
  struct Settle {
    const Units& units;
    ~Settle() { units.settled_.store(true, std::memory_order_release); }
  } settle{*this};
  ut_set_error_message_handler(ut_ignore);
  if (!database_.empty()) {
    system_->system = ut_read_xml(database_.c_str());
    if (!system_->system)
      throw std::runtime_error("cannot read the unit database (tried " + database_ +
                               "); install the package libudunits2-data");
    return system_->system;
  }
  system_->system = ut_read_xml(nullptr);
  if (!system_->system) system_->system = ut_read_xml(kDebianDatabase);
  if (!system_->system) {
    const char* env = std::getenv("UDUNITS2_XML_PATH");
    throw std::runtime_error(std::string("cannot read the unit database (tried ") +
                             (env ? std::string("UDUNITS2_XML_PATH=") + env + ", " : std::string()) +
                             kDebianDatabase + "); install the package libudunits2-data");
  }
  return system_->system;
}

Units::~Units() = default;

const Units& Units::shared() {
  // Never freed: freeing udunits' tables at exit only costs the process time.
  static const Units* const units = new Units;
  return *units;
}

const Units::Conversion* Units::conversion(TextView unit) const {
  // Every Real of every file asks, and a library repeats a handful of unit
  // texts: a thread keeps the last ones it met in a few slots, found by a
  // hash of the text, so that the common case takes neither the shared lock
  // nor a copy of the text. Plain data, so that a thread pays no guard and
  // no destructor for it; a slot names the Units it belongs to, since there
  // may be several. Longer texts than a slot holds take the shared cache.
  constexpr std::size_t kLongest = 23;
  constexpr unsigned kSlotBits = 6;
  struct Recent {  // zero at first, as every thread_local of plain data
    std::uint64_t units;  // id_ of its Units; 0 for an empty slot
    const Conversion* conversion;
    std::uint16_t length;
    char16_t text[kLongest];
  };
  thread_local Recent recent[std::size_t(1) << kSlotBits];
  if (unit.size() > kLongest) return parsed(unit);
  // By the length and three characters: the texts of a library differ there.
  const std::uint32_t hash = unit.empty() ? 0
                                          : static_cast<std::uint32_t>(unit.size() * 961 + unit.front() * 31 +
                                                                       unit[unit.size() / 2] * 7 + unit.back());
  Recent& slot = recent[(hash * 0x9E3779B1u) >> (32 - kSlotBits)];
  if (slot.units == id_ && slot.length == unit.size() &&
      std::equal(unit.begin(), unit.end(), slot.text))
    return slot.conversion;
  const Conversion* found = parsed(unit);
  slot.units = id_;
  slot.conversion = found;
  slot.length = static_cast<std::uint16_t>(unit.size());
  std::copy(unit.begin(), unit.end(), slot.text);
  return found;
}

const Units::Conversion* Units::parsed(TextView text) const {
  const Text unit(text);
  {
    std::shared_lock<std::shared_mutex> lock(cacheMutex_);
    if (const auto it = cache_.find(unit); it != cache_.end()) return it->second.get();
  }
  std::lock_guard<std::mutex> lock(parseMutex_);
  {
    std::shared_lock<std::shared_mutex> cached(cacheMutex_);
    if (const auto it = cache_.find(unit); it != cache_.end()) return it->second.get();
  }
  std::shared_ptr<Conversion> result;
  const InCLocale cLocale;  // for the database's reading too
  ut_system* system = systemUnderLock();
  const std::string spelling = udunitsSpelling(unit);
  // udunits' parser keeps global state: every call stays under the lock.
  ut_unit* from = ut_parse(system, spelling.c_str(), UT_UTF8);
  if (from) {
    char buffer[256];
    const int length = ut_format(from, buffer, sizeof buffer, UT_ASCII | UT_DEFINITION);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
      std::string definition(buffer, static_cast<std::size_t>(length));
      if (const auto at = definition.find(" @ "); at != std::string::npos) definition.resize(at);
      // A leading scale factor is not part of the base unit.
      const auto space = definition.find(' ');
      if (space != std::string::npos && definition.find_first_not_of("0123456789.e+-") >= space)
        definition.erase(0, space + 1);
      else if (definition.find_first_not_of("0123456789.e+-") == std::string::npos)
        definition = "1";
      if (ut_unit* to = ut_parse(system, definition == "1" ? "1" : definition.c_str(), UT_ASCII)) {
        cv_converter* converter = ut_get_converter(from, to);
        cv_converter* back = converter ? ut_get_converter(to, from) : nullptr;
        if (back) {
          result = std::make_shared<Conversion>();
          result->converter = converter;
          result->back = back;
          result->si.base = definition;
          result->si.unit = readableUnit(definition);
        }
        ut_free(to);
      }
    }
    ut_free(from);
  }
  std::unique_lock<std::shared_mutex> store(cacheMutex_);
  cache_.emplace(unit, result);
  return result.get();
}

std::optional<SiView> Units::toSiView(const Quantity& quantity) const {
  return toSiView(quantity.number, quantity.unit);
}

std::optional<SiView> Units::toSiView(double given, TextView unit) const {
  if (unit.empty()) return SiView{given, "", "1"};
  const auto c = conversion(unit);
  if (!c) return std::nullopt;
  const double number = cv_convert_double(c->converter, given);
  // 1e300 in a large unit is no number in SI.
  if (!std::isfinite(number)) return std::nullopt;
  return SiView{number, c->si.unit, c->si.base};
}

std::optional<SiValue> Units::toSi(const Quantity& quantity) const {
  const auto si = toSiView(quantity);
  if (!si) return std::nullopt;
  return SiValue{si->number, std::string(si->unit), std::string(si->base)};
}

std::optional<SiValue> Units::toSi(TextView value) const {
  const auto quantity = parseQuantity(value);
  if (!quantity) return std::nullopt;
  return toSi(*quantity);
}

bool Units::knows(TextView unit) const { return unit.empty() || conversion(unit) != nullptr; }

double Units::convert(double number, TextView from, TextView to) const {
  if (from == to) return number;
  const auto a = from.empty() ? nullptr : conversion(from);
  const auto b = to.empty() ? nullptr : conversion(to);
  if (!from.empty() && !a) throw QuantityError("unknown unit \"" + toUtf8(from) + "\"");
  if (!to.empty() && !b) throw QuantityError("unknown unit \"" + toUtf8(to) + "\"");
  const std::string baseA = a ? a->si.base : "1", baseB = b ? b->si.base : "1";
  if (baseA != baseB) {
    const auto name = [](TextView unit) { return unit.empty() ? std::string("a plain number") : toUtf8(unit); };
    throw QuantityError(name(from) + " is " + kindOf(baseA) + ", not " + kindOf(baseB) + " as " + name(to));
  }
  const double si = a ? cv_convert_double(a->converter, number) : number;
  const double result = b ? cv_convert_double(b->back, si) : si;
  if (!std::isfinite(result)) throw QuantityError(formatNumber(number) + " " + toUtf8(from) + " is too large for " + toUtf8(to));
  return result;
}

Text Units::writtenLike(const Quantity& given, const Quantity& like) const {
  const double number = convert(given.number, given.unit, like.unit);
  int digits = given.significantDigits;
  // Across an offset (C, F, K) the relative precision means nothing; keep the size of the last step.
  if (convert(0, given.unit, like.unit) != 0 && number != 0) {
    const double step = std::fabs(convert(given.number + given.resolution, given.unit, like.unit) - number);
    if (step > 0)
      digits = std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(number))) -
                                           std::floor(std::log10(step) + 1e-9)) + 1);
  }
  Text out = writeNumber(number, like.style, digits);
  if (!like.unit.empty()) out += like.separator + like.unit;
  return out;
}

bool Units::same(const Quantity& a, const Quantity& b) const {
  const auto siA = toSi(a), siB = toSi(b);
  if (!siA || !siB || siA->base != siB->base) return false;
  // Half a step of the last digit, in SI; a difference, so that offsets (C, F) drop out.
  const auto halfStep = [&](const Quantity& q, double si) {
    Quantity up = q;
    up.number += q.resolution / 2;
    const auto s = toSi(up);
    return s ? std::fabs(s->number - si) : 0.0;
  };
  // The finer digits decide: 0.31 is a change of 0.3, not the same value rounded.
  const double tolerance = std::min(halfStep(a, siA->number), halfStep(b, siB->number));
  const double scale = std::max(std::fabs(siA->number), std::fabs(siB->number));
  return std::fabs(siA->number - siB->number) <= tolerance * (1 + 1e-9) + scale * 1e-12;
}

std::string kindOf(const std::string& base) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"1", "a plain number"},
      {"m-3.kg", "a density"},
      {"m-1.kg.s-2", "a pressure or stress"},
      {"K-1", "a unit per degree"},
      {"K", "a temperature"},
      {"m2.s-2.K-1", "a specific heat"},
      {"m.kg.s-3.K-1", "a thermal conductivity"},
      {"m", "a length"},
      {"kg", "a mass"},
      {"s", "a time"},
      {"m.kg.s-2", "a force"},
      {"m2.kg.s-2", "an energy"},
  };
  for (const auto& [b, kind] : kinds)
    if (base == b) return kind;
  return "a quantity in " + readableUnit(base);
}

Text guessType(TextView value, const Units& units) {
  const auto q = parseQuantity(value);
  if (!q) return u"String";
  if (q->unit.empty() && !q->style.point && !q->style.exponent) return u"Integer";
  return units.knows(q->unit) ? u"Real" : u"String";
}

std::string formatNumber(double number) { return printedNumber(number, std::chars_format::general, 6); }

double jsonNumber(double number) {
  const std::string text = printedNumber(number, std::chars_format::general, 12);
  double rounded = number;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

}  // namespace quendrova::library
