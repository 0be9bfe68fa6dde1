#pragma once
// Real values with units as material files write them ("2.100000e+05 MPa",
// "1.2e-07 /C", "7.85e-09 tonne/mm^3"), and their conversion to SI units
// through the udunits2 library.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "textfiles/codepage.h"

namespace quendrova::library {

// A Real value split into its number and the unit text after it.
struct Quantity {
  double number = 0;
  Text unit;  // trimmed; "" when the value has none
};

// The number and the unit of a Real value, or nothing when the value does
// not start with a decimal number (sign, digits, point, exponent). Blanks
// around the value are allowed.
std::optional<Quantity> parseReal(TextView value);

// A value in SI units.
struct SiValue {
  double number = 0;
  std::string unit;  // "kg/m^3", "Pa", "1/K", "" for a plain number
  std::string base;  // the unit in udunits' base notation ("m-3.kg", "1")
};

// The udunits spelling of a unit text of material files: "C" and "F" are
// degrees Celsius and Fahrenheit, "sec" is seconds, a leading "/" means "1/".
std::string udunitsSpelling(TextView unit);

// The unit database. Loading reads a few XML files (about 10 ms), so make one
// and share it; all members may be called from several threads.
class Units {
 public:
  // Reads the database named by the environment variable UDUNITS2_XML_PATH,
  // else the one the library was built with, else Debian's
  // /usr/share/xml/udunits/udunits2.xml. Throws std::runtime_error naming
  // what it tried (install libudunits2-data).
  Units();
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // The quantity in SI units; nothing when the unit text is unknown. A
  // quantity without unit stays a plain number.
  std::optional<SiValue> toSi(const Quantity& quantity) const;
  // The same for a value text; nothing when it is not a number with a known unit.
  std::optional<SiValue> toSi(TextView value) const;

 private:
  struct Conversion;
  std::shared_ptr<const Conversion> conversion(const Text& unit) const;

  struct System;
  std::unique_ptr<System> system_;
  mutable std::mutex mutex_;
  mutable std::map<Text, std::shared_ptr<const Conversion>> cache_;
};

// A number for messages and tables: up to 6 significant digits ("7850",
// "2.1e+11").
std::string formatNumber(double number);

}  // namespace quendrova::library
