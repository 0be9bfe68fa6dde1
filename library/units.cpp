#include "library/units.h"

#include <udunits2.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quendrova::library {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

constexpr char kDebianDatabase[] = "/usr/share/xml/udunits/udunits2.xml";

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

std::optional<Quantity> parseReal(TextView value) {
  std::size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  const std::size_t begin = i;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) ++i;
  std::size_t digits = 0;
  while (i < value.size() && isDigit(value[i])) ++i, ++digits;
  if (i < value.size() && value[i] == u'.') {
    ++i;
    while (i < value.size() && isDigit(value[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < value.size() && (value[i] == u'e' || value[i] == u'E')) {
    std::size_t e = i + 1;
    if (e < value.size() && (value[e] == u'+' || value[e] == u'-')) ++e;
    const std::size_t exponent = e;
    while (e < value.size() && isDigit(value[e])) ++e;
    if (e > exponent) i = e;
  }
  std::string number;
  for (std::size_t k = begin; k < i; ++k)
    if (value[k] != u'+') number += static_cast<char>(value[k]);
  Quantity q;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), q.number);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(q.number)) return std::nullopt;
  std::size_t unitEnd = value.size();
  while (unitEnd > i && isBlank(value[unitEnd - 1])) --unitEnd;
  std::size_t unitBegin = i;
  while (unitBegin < unitEnd && isBlank(value[unitBegin])) ++unitBegin;
  // "1.2.3" and "1,5" are no number with a unit; "100MPa" and "1.2e-07/C" are.
  if (unitBegin == i && unitBegin < unitEnd && !isLetter(value[i]) && value[i] != u'/' && value[i] < 0x80)
    return std::nullopt;
  q.unit = Text(value.substr(unitBegin, unitEnd - unitBegin));
  return q;
}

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
  cv_converter* converter = nullptr;
  SiValue si;  // its unit and base; the number is unused
  ~Conversion() {
    if (converter) cv_free(converter);
  }
};

Units::Units() : system_(std::make_unique<System>()) {
  ut_set_error_message_handler(ut_ignore);
  system_->system = ut_read_xml(nullptr);
  if (!system_->system) system_->system = ut_read_xml(kDebianDatabase);
  if (!system_->system) {
    const char* env = std::getenv("UDUNITS2_XML_PATH");
    throw std::runtime_error(std::string("cannot read the unit database (tried ") +
                             (env ? std::string("UDUNITS2_XML_PATH=") + env + ", " : std::string()) +
                             kDebianDatabase + "); install the package libudunits2-data");
  }
}

Units::~Units() = default;

std::shared_ptr<const Units::Conversion> Units::conversion(const Text& unit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = cache_.find(unit); it != cache_.end()) return it->second;
  std::shared_ptr<Conversion> result;
  const std::string spelling = udunitsSpelling(unit);
  // udunits' parser keeps global state: every call stays under the lock.
  ut_unit* from = ut_parse(system_->system, spelling.c_str(), UT_UTF8);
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
      if (ut_unit* to = ut_parse(system_->system, definition == "1" ? "1" : definition.c_str(), UT_ASCII)) {
        if (cv_converter* converter = ut_get_converter(from, to)) {
          result = std::make_shared<Conversion>();
          result->converter = converter;
          result->si.base = definition;
          result->si.unit = readableUnit(definition);
        }
        ut_free(to);
      }
    }
    ut_free(from);
  }
  cache_.emplace(unit, result);
  return result;
}

std::optional<SiValue> Units::toSi(const Quantity& quantity) const {
  if (quantity.unit.empty()) return SiValue{quantity.number, "", "1"};
  const auto c = conversion(quantity.unit);
  if (!c) return std::nullopt;
  SiValue si = c->si;
  si.number = cv_convert_double(c->converter, quantity.number);
  return si;
}

std::optional<SiValue> Units::toSi(TextView value) const {
  const auto quantity = parseReal(value);
  if (!quantity) return std::nullopt;
  return toSi(*quantity);
}

std::string formatNumber(double number) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", number);
  return buffer;
}

}  // namespace quendrova::library
