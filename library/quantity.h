#pragma once
// The one number grammar of the library: a Real value as material files
// write it, a decimal number with an optional unit after it ("2.100000e+05
// MPa", "1.2e-07/C", "7850"), read once into a Quantity that remembers how
// it was written, so that a new value can be written the same way.
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "textfiles/codepage.h"

namespace quendrova::library {

// How a number is written, so that another number can be written alike.
struct NumberStyle {
  bool exponent = false;      // "7.85e-09" rather than "0.00000000785"
  bool upperCase = false;     // "E" rather than "e"
  bool exponentSign = false;  // a sign before every exponent ("e+05", "e-09")
  int exponentDigits = 1;     // at least this many exponent digits ("e-09": 2)
  int fractionDigits = 0;     // digits after the point
  bool point = false;         // a point is written, even with no digit after it ("5.")
};

// A number as a value text writes it: what a Quantity and its view share.
struct WrittenNumber {
  double number = 0;
  NumberStyle style;
  int significantDigits = 1;   // written digits from the first that is not 0; trailing zeros of a whole number do not count
  double resolution = 1;       // one step of the last written digit, in the value's own unit
};

// A Real value: its number and the unit text after it.
struct Quantity : WrittenNumber {
  Text unit;                   // trimmed; "" when the value has none
  Text separator;              // the blanks between number and unit as written
};

// A Quantity whose unit and separator are viewed in the value text it was
// read from, valid as long as that text: Quantity without the copies.
struct QuantityView : WrittenNumber {
  TextView unit;
  TextView separator;
};

// The quantity of a value text, or nothing when it is not a finite decimal
// number (sign, digits, point, exponent) followed by nothing, by blanks and a
// unit, or directly by a unit that starts with a letter or "/". Blanks
// around the value are allowed.
std::optional<Quantity> parseQuantity(TextView value);
// parseQuantity with the texts viewed in value.
std::optional<QuantityView> viewQuantity(TextView value);

// Why a value text is no quantity, for messages: "\"0,25\" has a decimal
// comma (write 0.25)", "\"abc\" is not a number". "" when it is one.
std::string whyNotAQuantity(TextView value);

// The number in the style, with at least minimumDigits significant digits
// (and never fewer than the style writes). Falls back to an exponent when
// plain digits would be absurdly long.
Text writeNumber(double number, const NumberStyle& style, int minimumDigits);

// The number as printf writes it in the C locale with that format and
// precision ("%.*e", "%.*f", "%.*g"): a point, whatever locale the host set.
// Throws QuantityError where it cannot be written.
std::string printedNumber(double number, std::chars_format format, int precision);

// A value that cannot be converted or written as asked.
class QuantityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quendrova::library
