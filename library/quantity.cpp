#include "library/quantity.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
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

Scan scanNumber(TextView value, std::size_t i) {
  Scan s;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) s.negative = value[i] == u'-', ++i;
  // Digits, then what they tell: each character is looked at once in the
  // loop, since every Real of every file is scanned here.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < value.size() && isDigit(value[i])) s.written = s.written * 10 + static_cast<unsigned>(value[i++] - u'0');
    return from;
  };
  const std::size_t whole = digits();
  std::size_t firstNonZero = whole;
  while (firstNonZero < i && value[firstNonZero] == u'0') ++firstNonZero;
  s.significant = static_cast<int>(i - firstNonZero);
  if (s.significant > 0) {
    std::size_t zeros = i;
    while (value[zeros - 1] == u'0') --zeros;
    s.trailingZeros = static_cast<int>(i - zeros);
  }
  s.digits = i - whole;
  if (i < value.size() && value[i] == u'.') {
    s.style.point = true;
    s.trailingZeros = 0;
    ++i;
    const std::size_t fraction = digits();
    s.style.fractionDigits = static_cast<int>(i - fraction);
    s.digits += i - fraction;
    if (s.significant > 0) {
      s.significant += s.style.fractionDigits;
    } else {
      firstNonZero = fraction;
      while (firstNonZero < i && value[firstNonZero] == u'0') ++firstNonZero;
      s.significant = static_cast<int>(i - firstNonZero);
    }
  }
  if (s.digits > 0 && i < value.size() && (value[i] == u'e' || value[i] == u'E')) {
    std::size_t e = i + 1;
    bool sign = false, negative = false;
    if (e < value.size() && (value[e] == u'+' || value[e] == u'-')) sign = true, negative = value[e] == u'-', ++e;
    const std::size_t from = e;
    while (e < value.size() && isDigit(value[e])) ++e;
    if (e > from && e - from < 6) {
      s.style.exponent = true;
      s.style.upperCase = value[i] == u'E';
      s.style.exponentSign = sign;
      s.style.exponentDigits = static_cast<int>(e - from);
      for (std::size_t k = from; k < e; ++k) s.exponent = s.exponent * 10 + (value[k] - u'0');
      if (negative) s.exponent = -s.exponent;
      i = e;
    }
  }
  s.end = i;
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
std::optional<double> exactly(const Scan& s) {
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

}  // namespace

std::optional<Quantity> parseQuantity(TextView value) {
  // Built in place and returned as one object from every path, so that no
  // Quantity is moved; the unit and separator are appended to its empty
  // strings, the shortest copy the strings have, and the usual short ones
  // fit in the strings' own space without an allocation.
  std::optional<Quantity> result;
  std::size_t begin = 0;
  while (begin < value.size() && isBlank(value[begin])) ++begin;
  const Scan s = scanNumber(value, begin);
  if (s.digits == 0) return result;
  double number = 0;
  if (const auto exact = exactly(s)) {
    number = *exact;
  } else {
    // The number's characters (all ASCII) for from_chars, without a leading
    // "+"; on the stack, since every Real of every file is read here.
    const std::size_t from = begin + (value[begin] == u'+' ? 1 : 0);
    const std::size_t length = s.end - from;
    char onStack[64];
    std::string longer;
    char* digits = onStack;
    if (length > sizeof onStack) {
      longer.resize(length);
      digits = longer.data();
    }
    for (std::size_t k = 0; k < length; ++k) digits[k] = static_cast<char>(value[from + k]);
    const auto [end, error] = std::from_chars(digits, digits + length, number);
    if (error != std::errc() || end != digits + length || !std::isfinite(number)) return result;
  }

  std::size_t unitEnd = value.size();
  while (unitEnd > s.end && isBlank(value[unitEnd - 1])) --unitEnd;
  std::size_t unitBegin = s.end;
  while (unitBegin < unitEnd && isBlank(value[unitBegin])) ++unitBegin;
  // "1.2.3", "1,5" and "12-A" are no number with a unit; "100MPa" and "1.2e-07/C" are.
  if (unitBegin == s.end && unitBegin < unitEnd && !isLetter(value[unitBegin]) && value[unitBegin] != u'/' &&
      value[unitBegin] < 0x80)
    return result;
  Quantity& q = result.emplace();
  q.number = number;
  q.unit.append(value.data() + unitBegin, unitEnd - unitBegin);
  q.separator.append(value.data() + s.end, unitBegin - s.end);
  q.style = s.style;
  q.significantDigits = std::max(1, s.significant - s.trailingZeros);
  q.resolution = powerOfTen(s.exponent - s.style.fractionDigits);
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

namespace {

// printf of one number, however many digits it asks for.
std::string printed(const char* format, int decimals, double number) {
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, decimals, number)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, decimals, number);
  return text;
}

}  // namespace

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
    std::string text = printed("%.*e", shown, number);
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
  std::string text = printed("%.*f", shown, number);
  if ((shown == 0 && decimals > 0) || (decimals == 0 && style.point)) text += '.';
  text += std::string(static_cast<std::size_t>(decimals - shown), '0');
  return fromUtf8(text);
}

}  // namespace quendrova::library
