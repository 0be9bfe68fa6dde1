#pragma once
// Real values with units as material files write them ("2.100000e+05 MPa",
// "1.2e-07 /C", "7.85e-09 tonne/mm^3"), and their conversion to SI units
// through the udunits2 library.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "library/quantity.h"
#include "textfiles/codepage.h"

struct ut_system;  // udunits2's unit system

namespace quendrova::library {

// A value in SI units.
struct SiValue {
  double number = 0;
  std::string unit;  // "kg/m^3", "Pa", "1/K", "" for a plain number
  std::string base;  // the unit in udunits' base notation ("m-3.kg", "1")
};

// A value in SI whose unit texts are viewed where Units keeps them, as long
// as the Units lives: SiValue without the copies.
struct SiView {
  double number = 0;
  std::string_view unit;
  std::string_view base;
};

// The udunits spelling of a unit text of material files: "C" and "F" are
// degrees Celsius and Fahrenheit, "sec" is seconds, a leading "/" means "1/".
std::string udunitsSpelling(TextView unit);

// The unit database. Loading reads a few XML files (about 10 ms), so make one
// and share it; it is read with the first unit text that needs it, so that
// work on values without units never pays for it. All members may be called
// from several threads.
class Units {
 public:
  // The database named by the environment variable UDUNITS2_XML_PATH, else
  // the one the library was built with, else Debian's
  // /usr/share/xml/udunits/udunits2.xml, read on first use. The first member
  // that needs a unit throws std::runtime_error naming what it tried
  // (install libudunits2-data) when none can be read.
  Units();
  // Only the database file given (udunits2.xml); the first member that needs
  // a unit throws std::runtime_error naming it when it cannot be read.
  explicit Units(std::string database);
  ~Units();
  // One database for the whole process, read on first use and kept until it ends.
  static const Units& shared();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // The quantity in SI units; nothing when the unit text is unknown or the
  // value is too large for SI. A quantity without unit stays a plain number.
  std::optional<SiValue> toSi(const Quantity& quantity) const;
  // toSi without copying the unit texts, for the rules' every Real.
  std::optional<SiView> toSiView(const Quantity& quantity) const;
  // The same for a number in a unit text ("" for a plain number).
  std::optional<SiView> toSiView(double number, TextView unit) const;
  // The same for a value text; nothing when it is not a number with a known unit.
  std::optional<SiValue> toSi(TextView value) const;
  // Whether udunits knows the unit text ("" is the plain number).
  bool knows(TextView unit) const;
  // Whether the first reading of the database is over (read, or failed).
  bool settled() const { return settled_.load(std::memory_order_acquire); }

  // The number, given in unit from, in unit to. Throws QuantityError for an
  // unknown unit, units of different kinds ("MPa is a pressure, not a density")
  // or a result too large for a double.
  double convert(double number, TextView from, TextView to) const;
  // The value given, converted into the unit of like and written as like is:
  // its number style, its blanks and its unit text ("7.850000e-09 tonne/mm^3").
  // Throws QuantityError as convert does.
  Text writtenLike(const Quantity& given, const Quantity& like) const;
  // Whether a and b are the same quantity as far as their written digits
  // tell: one lies within half a step of the other's last digit, in SI. False
  // when a unit is unknown or their kinds differ.
  bool same(const Quantity& a, const Quantity& b) const;

 private:
  struct Conversion;
  // nullptr for a unit udunits does not know; kept as long as this object.
  const Conversion* conversion(TextView unit) const;
  const Conversion* parsed(TextView unit) const;  // the same from the shared cache, read by udunits once
  ::ut_system* systemUnderLock() const;

  struct System;
  std::unique_ptr<System> system_;
  const std::string database_;  // "" for the usual places
  mutable std::atomic<bool> settled_{false};
  static std::mutex parseMutex_;  // udunits' parser keeps global state, for every Units; held while a database is read
  mutable std::shared_mutex cacheMutex_;
  mutable std::unordered_map<Text, std::shared_ptr<const Conversion>> cache_;
  const std::uint64_t id_;  // tells a thread's copy of the cache whose it is
};

// What kind of quantity an SI base unit measures ("m-3.kg": "a density"),
// for messages; the base itself for kinds without a name.
std::string kindOf(const std::string& base);

// A type for a new parameter of which only the value is known: "Integer"
// for a whole number without unit, "Real" for a number with no unit or one
// that udunits knows, else "String".
Text guessType(TextView value, const Units& units);

// A number for messages and tables: up to 6 significant digits ("7850",
// "2.1e+11").
std::string formatNumber(double number);

// The number rounded to 12 significant digits, so that a conversion's last-bit
// noise (7849999.999999998) does not reach scripts.
double jsonNumber(double number);

}  // namespace quendrova::library
