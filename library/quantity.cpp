#include "library/quantity.h"

#include <array>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace quendrova::library {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

// Where a number ends, from its first character; fills what it learns.
struct Scan {
  std::size_t end = 0;
  std::size_t digits = 0;
  int significant = 0;
  int trailingZeros = 0;  // of the whole part, when no point follows
  int exponent = 0;
  bool negative = false;
  std::uint64_t written = 0;  // the digits as one whole number, point left out; exact while significant <= 19
  NumberStyle style;
};

// The digits from p on, read into written; where they end. Every Real of
// every file is read here: the number is kept in a register, not in a Scan.
[[gnu::always_inline]] inline const char16_t* readDigits(const char16_t* p, const char16_t* end, std::uint64_t& written) {
  std::uint64_t number = written;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(*p) - u'0';
    if (digit > 9) break;
    number = number * 10 + digit;
  }
  written = number;
  return p;
}

// Inline, so that its Scan stays in registers for every Real of every file.
[[gnu::always_inline]] inline Scan scanNumber(TextView value, std::size_t i) {
  const char16_t* const begin = value.data();
  const char16_t* const end = begin + value.size();
  const char16_t* p = begin + i;
  bool negative = false;
  if (p != end && (*p == u'+' || *p == u'-')) negative = *p == u'-', ++p;
  std::uint64_t written = 0;
  const char16_t* const whole = p;
  p = readDigits(p, end, written);
  const char16_t* firstNonZero = whole;
  while (firstNonZero != p && *firstNonZero == u'0') ++firstNonZero;
  int significant = static_cast<int>(p - firstNonZero);
  int trailingZeros = 0;
  std::size_t digits = static_cast<std::size_t>(p - whole);
  NumberStyle style;
  if (p == end || *p != u'.') {
    if (significant > 0) {
      const char16_t* zeros = p;
      while (zeros[-1] == u'0') --zeros;
      trailingZeros = static_cast<int>(p - zeros);
    }
  } else {
    style.point = true;
    const char16_t* const fraction = ++p;
    p = readDigits(p, end, written);
    style.fractionDigits = static_cast<int>(p - fraction);
    digits += static_cast<std::size_t>(p - fraction);
    if (significant > 0) {
      significant += style.fractionDigits;
    } else {
      firstNonZero = fraction;
      while (firstNonZero != p && *firstNonZero == u'0') ++firstNonZero;
      significant = static_cast<int>(p - firstNonZero);
    }
  }
  int exponent = 0;
  if (digits > 0 && p != end && (*p == u'e' || *p == u'E')) {
    const char16_t* e = p + 1;
    bool sign = false, below = false;
    if (e != end && (*e == u'+' || *e == u'-')) sign = true, below = *e == u'-', ++e;
    const char16_t* const from = e;
    constexpr std::ptrdiff_t kMostDigits = 5;
    unsigned power = 0;  // wraps for more digits than it takes, which are no exponent
    for (; e != end && isDigit(*e); ++e) power = power * 10 + static_cast<unsigned>(*e - u'0');
    if (e > from && e - from <= kMostDigits) {
      style.exponent = true;
      style.upperCase = *p == u'E';
      style.exponentSign = sign;
      style.exponentDigits = static_cast<int>(e - from);
      exponent = below ? -static_cast<int>(power) : static_cast<int>(power);
      p = e;
    }
  }
  Scan s;
  s.end = static_cast<std::size_t>(p - begin);
  s.digits = digits;
  s.significant = significant;
  s.trailingZeros = trailingZeros;
  s.exponent = exponent;
  s.negative = negative;
  s.written = written;
  s.style = style;
  return s;
}

// 10 to the power, as std::pow gives it; the usual powers from a table,
// since every Real of every file asks for one.
double powerOfTen(int power) {
  constexpr int kReach = 64;
  static const auto table = [] {
    std::array<double, 2 * kReach + 1> powers{};
    for (int p = -kReach; p <= kReach; ++p) powers[p + kReach] = std::pow(10.0, p);
    return powers;
  }();
  return power >= -kReach && power <= kReach ? table[power + kReach] : std::pow(10.0, power);
}

// The scanned number when one rounding gives it exactly: a whole number of
// at most 53 bits times or divided by an exact power of ten is one correctly
// rounded operation, so it is bit for bit what from_chars reads (Clinger's
// fast path). Nothing for the rest, which from_chars reads.
[[gnu::always_inline]] inline std::optional<double> exactly(const Scan& s) {
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kReach = static_cast<int>(std::size(kExactPowers)) - 1;
  const int power = s.exponent - s.style.fractionDigits;
  if (s.significant > 19 || s.written > (std::uint64_t(1) << 53) || power < -kReach || power > kReach)
    return std::nullopt;
  double number = static_cast<double>(s.written);
  number = power < 0 ? number / kExactPowers[-power] : number * kExactPowers[power];
  return s.negative ? -number : number;
}

// The number of the characters from..to (all ASCII) as from_chars reads
// it; nothing when it is out of a double's range. Out of line: a few numbers
// come here, and its buffer would cost every other one a stack guard.
[[gnu::noinline]] std::optional<double> readByFromChars(TextView value, std::size_t from, std::size_t to) {
  if (value[from] == u'+') ++from;
  const std::size_t length = to - from;
  char onStack[64];
  std::string longer;
  char* digits = onStack;
  if (length > sizeof onStack) {
    longer.resize(length);
    digits = longer.data();
  }
  for (std::size_t k = 0; k < length; ++k) digits[k] = static_cast<char>(value[from + k]);
  double number = 0;
  const auto [end, error] = std::from_chars(digits, digits + length, number);
  if (error != std::errc() || end != digits + length || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace

std::optional<QuantityView> viewQuantity(TextView value) {
  std::size_t begin = 0;
  while (begin < value.size() && isBlank(value[begin])) ++begin;
  const Scan s = scanNumber(value, begin);
  if (s.digits == 0) return std::nullopt;
  std::optional<double> number = exactly(s);
  if (!number) number = readByFromChars(value, begin, s.end);
  if (!number) return std::nullopt;

  std::size_t unitEnd = value.size();
  while (unitEnd > s.end && isBlank(value[unitEnd - 1])) --unitEnd;
  std::size_t unitBegin = s.end;
  while (unitBegin < unitEnd && isBlank(value[unitBegin])) ++unitBegin;
  // "1.2.3", "1,5" and "12-A" are no number with a unit; "100MPa" and "1.2e-07/C" are.
  if (unitBegin == s.end && unitBegin < unitEnd && !isLetter(value[unitBegin]) && value[unitBegin] != u'/' &&
      value[unitBegin] < 0x80)
    return std::nullopt;
  // Built in place, and the texts by their bounds, known to be in value.
  std::optional<QuantityView> result;
  QuantityView& q = result.emplace();
  q.number = *number;
  q.unit = TextView(value.data() + unitBegin, unitEnd - unitBegin);
  q.separator = TextView(value.data() + s.end, unitBegin - s.end);
  q.style = s.style;
  q.significantDigits = std::max(1, s.significant - s.trailingZeros);
  q.resolution = powerOfTen(s.exponent - s.style.fractionDigits);
  return result;
}

std::optional<Quantity> parseQuantity(TextView value) {
  // Built in place and returned as one object, so that no Quantity is
  // moved; the usual short texts fit in the strings' own space.
  std::optional<Quantity> result;
  const auto view = viewQuantity(value);
  if (!view) return result;
  Quantity& q = result.emplace();
  static_cast<WrittenNumber&>(q) = *view;
  q.unit.append(view->unit.data(), view->unit.size());
  q.separator.append(view->separator.data(), view->separator.size());
  return result;
}

std::string whyNotAQuantity(TextView value) {
  if (parseQuantity(value)) return "";
  const std::string shown = "\"" + toUtf8(value) + "\"";
  std::size_t begin = 0;
  while (begin < value.size() && isBlank(value[begin])) ++begin;
  const Scan whole = scanNumber(value, begin);
  if (whole.digits > 0 && whole.end < value.size() && value[whole.end] == u',' && !whole.style.point) {
    const Scan fraction = scanNumber(value, whole.end + 1);
    if (fraction.digits > 0 && value[whole.end + 1] != u'+' && value[whole.end + 1] != u'-') {
      Text fixed(value.substr(begin));
      fixed[whole.end - begin] = u'.';
      while (!fixed.empty() && isBlank(fixed.back())) fixed.pop_back();
      return shown + " has a decimal comma (write " + toUtf8(fixed) + ")";
    }
  }
  return shown + " is not a number";
}

std::string printedNumber(double number, std::chars_format format, int precision) {
  char buffer[400];  // any double, fixed with up to 15 decimals or scientific
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, number, format, precision);
  if (written.ec != std::errc()) throw QuantityError("cannot write the number " + std::to_string(number));
  return std::string(buffer, written.ptr);
}

Text writeNumber(double number, const NumberStyle& style, int minimumDigits) {
  // A double holds 15 significant decimal digits; more would be noise, so
  // the style's further digits are zeros.
  constexpr int kDigits = 15;
  minimumDigits = std::min(minimumDigits, kDigits);
  const double magnitude = std::fabs(number);
  const int leading = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
  int decimals = style.fractionDigits;
  bool exponent = style.exponent;
  if (!exponent) {
    decimals = std::max(decimals, minimumDigits - 1 - leading);
    if (magnitude >= 1e15 || decimals > 15) exponent = true;
  }
  if (exponent) {
    decimals = std::max(exponent == style.exponent ? style.fractionDigits : 0, minimumDigits - 1);
    const int shown = std::min(decimals, kDigits - 1);
    std::string text = printedNumber(number, std::chars_format::scientific, shown);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if ((shown == 0 && decimals > 0) || (decimals == 0 && style.point)) mantissa += '.';
    mantissa += std::string(static_cast<std::size_t>(decimals - shown), '0');
    const int power = std::atoi(text.c_str() + e + 1);
    std::string digits = std::to_string(std::abs(power));
    const int width = style.exponent ? style.exponentDigits : 2;
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    const bool sign = style.exponent ? style.exponentSign : true;
    text = mantissa + (style.upperCase ? "E" : "e") + (power < 0 ? "-" : sign ? "+" : "") + digits;
    return fromUtf8(text);
  }
  const int shown = std::max(0, std::min(decimals, kDigits - 1 - leading));
  std::string text = printedNumber(number, std::chars_format::fixed, shown);
  if ((shown == 0 && decimals > 0) || (decimals == 0 && style.point)) text += '.';
  text += std::string(static_cast<std::size_t>(decimals - shown), '0');
  return fromUtf8(text);
}

}  // namespace quendrova::library
