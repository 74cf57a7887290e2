/*
 * Holds the table of units and converts between any two of one family by way of that family's base
 * unit. A caller finds its units here, has ValueProblem judge the input, calls Convert, and has
 * ResultProblem judge what came out. Both checks return an empty string for a good value. Convert
 * itself checks nothing, neither the families nor the limits.
 */
#include "convert/units.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <kalder/Kalder.h>

#include "cli/cli.h"

namespace kalder_tool {
namespace {

// As a limit, infinity lets every finite value through the comparisons in ValueProblem.
constexpr double kAll = std::numeric_limits<double>::infinity();
constexpr const char* kPercent = "a cosine percentage lies within -100 to 100";

// Null conversion functions mark the base unit of a family: m, rad, hpa and c. A unit with a
// finite limit must also give the reason text, because ValueProblem appends it to its message. The
// entry with the null name must stay last, as loops over the table stop there.
constexpr Unit kUnits[] = {
    {"m", "metres", Family::Length, nullptr, nullptr, -kAll, kAll, nullptr, false},
    {"ftus", "US survey feet (1200/3937 m)", Family::Length, ConvFeetToMeter, ConvMeterToFeet,
     -kAll, kAll, nullptr, false},
    {"ft", "international feet (0.3048 m)", Family::Length, ConvIntFeetToMeter,
     ConvMeterToIntFeet, -kAll, kAll, nullptr, false},
    {"rad", "radians", Family::Angle, nullptr, nullptr, -kAll, kAll, nullptr, false},
    {"deg", "degrees", Family::Angle, ConvDegToRad, ConvRadToDeg, -kAll, kAll, nullptr, false},
    {"gon", "gon, 400 to the turn", Family::Angle, ConvGonToRad, ConvRadToGon, -kAll, kAll,
     nullptr, false},
    {"mil", "mils, 6400 to the turn", Family::Angle, ConvMilToRad, ConvRadToMil, -kAll, kAll,
     nullptr, false},
    {"dms", "packed degrees-minutes-seconds D.MMSSs", Family::Angle, ConvDMSToRad, ConvRadToDMS,
     -kAll, kAll, nullptr, true},
    {"perc", "cosine percentage (100 is 0 rad, 0 is pi/2)", Family::Angle, ConvPercToRad,
     ConvRadToPerc, -100.0, 100.0, kPercent, false},
    {"hpa", "hectopascals", Family::Pressure, nullptr, nullptr, -kAll, kAll, nullptr, false},
    {"torr", "Torr (760 to 1013.25 hPa)", Family::Pressure, ConvTorrToHPa, ConvHPaToTorr, -kAll,
     kAll, nullptr, false},
    {"inhg", "inches of mercury", Family::Pressure, ConvInHgToHPa, ConvHPaToInHg, -kAll, kAll,
     nullptr, false},
    {"c", "degrees Celsius", Family::Temperature, nullptr, nullptr, -273.15, kAll,
     "absolute zero is -273.15 c", false},
    {"f", "degrees Fahrenheit", Family::Temperature, ConvFahrToCels, ConvCelsToFahr, -459.67, kAll,
     "absolute zero is -459.67 f", false},
    {nullptr, nullptr, Family::Length, nullptr, nullptr, 0.0, 0.0, nullptr, false},
};

// Up to this many whole degrees a packed DMS value is the double nearest its
// digits (ConvRadToDMS's contract); beyond, its last digits are noise.
constexpr double kDmsWholeDegrees = 900718.0;

// Only whole degrees count, whatever the sign: 900718.5959 is held, 900719 is not.
bool DmsDegreesHeld(double value) { return std::trunc(std::fabs(value)) <= kDmsWholeDegrees; }

// The minutes or the seconds of a packed DMS value that reach 60 ("60 minutes"),
// or "", read from the shortest fixed-point text of the double as the library
// reads them: the first two digits after the point are the minutes, the next
// two the seconds (a digit left out is a 0: 12.346 has 60 seconds).
std::string DmsFieldProblem(double value) {
  char text[512];  // below the degree limit the longest text is some 330 bytes
  const auto [end, problem] =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed);
  if (problem != std::errc()) return "";
  const std::string digits(text, end);
  const auto point = digits.find('.');
  std::string after = point == std::string::npos ? "" : digits.substr(point + 1);
  // Pads or cuts to exactly four digits, so the indexing below is always valid. 12.6 gives "6000",
  // which is 60 minutes and refused; a whole number gives "0000". Digits past the fourth are
  // fractions of a second and don't matter here.
  after.resize(4, '0');
  const int minutes = (after[0] - '0') * 10 + (after[1] - '0');
  const int seconds = (after[2] - '0') * 10 + (after[3] - '0');
  if (minutes >= 60) return std::to_string(minutes) + " minutes";
  if (seconds >= 60) return std::to_string(seconds) + " seconds";
  return "";
}

}  // namespace

// The match is exact, case included. The pointer is into the static table, so it stays valid and
// nobody frees it.
const Unit* FindUnit(const std::string& name) {
  for (const Unit* u = kUnits; u->name != nullptr; ++u) {
    if (name == u->name) return u;
  }
  return nullptr;
}

const Unit* AllUnits() { return kUnits; }

const char* FamilyName(Family family) {
  switch (family) {
    case Family::Length: return "length";
    case Family::Angle: return "angle";
    case Family::Pressure: return "pressure";
    case Family::Temperature: return "temperature";
  }
  return "?";
}

double Convert(const Unit& from, const Unit& to, double value) {
  // Units are compared by address, which works for entries of this table. Returning early spares
  // the value the rounding of a trip to the base and back.
  if (&from == &to) return value;
  // From deg to dms, for example, toBase gives radians and fromBase packs them; a base unit on
  // either side skips its step.
  const double base = from.toBase != nullptr ? from.toBase(value) : value;
  return to.fromBase != nullptr ? to.fromBase(base) : base;
}

std::string ValueProblem(const Unit& unit, double value, const std::string& text) {
  const std::string quoted = "'" + Quoted(text) + "'";
  if (value < unit.lowest || value > unit.highest) {
    return quoted + " is out of range for " + unit.name + ": " + unit.why;
  }
  if (unit.packedDms) {
    // This must come before DmsFieldProblem, whose text buffer is sized for values within the
    // degree limit.
    if (!DmsDegreesHeld(value)) return quoted + " is out of range for dms: more than 900718 degrees";
    const std::string field = DmsFieldProblem(value);
    if (!field.empty()) {
      return quoted + " is not a packed DMS angle: " + field +
             " (D.MMSSs has minutes and seconds below 60)";
    }
  }
  return "";
}

// Tests finiteness first, so an overflowed DMS result is reported as beyond a double and not as
// too many degrees. The text is only the reason; the caller adds the value and the units.
std::string ResultProblem(const Unit& unit, double result) {
  if (!std::isfinite(result)) return "the result is beyond what a double holds";
  if (unit.packedDms && !DmsDegreesHeld(result)) return "more than 900718 degrees";
  return "";
}

}  // namespace kalder_tool
