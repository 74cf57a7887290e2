// The unit names of kalder convert, how each reaches its family's base unit
// (metres, radians, hectopascals, degrees Celsius) through the library's
// functions, and which values each holds.
#ifndef KALDER_TOOL_UNITS_H
#define KALDER_TOOL_UNITS_H

#include <string>

namespace kalder_tool {

enum class Family { Length, Angle, Pressure, Temperature };

struct Unit {
  const char* name;         // as typed on the command line
  const char* description;  // for --help
  Family family;
  double (*toBase)(double);    // null for the base unit itself
  double (*fromBase)(double);  // null for the base unit itself
  // The values the unit holds, lowest to highest, and why (for the message);
  // a null why: every finite value.
  double lowest;
  double highest;
  const char* why;
  // Packed D.MMSSs (see ValueProblem).
  bool packedDms;
};

// The unit called name, or null.
const Unit* FindUnit(const std::string& name);
// Every unit, ending with a null name.
const Unit* AllUnits();
const char* FamilyName(Family family);

// from -> base -> to: one library call when either end is the base unit, two
// otherwise, none when from and to are the same unit.
double Convert(const Unit& from, const Unit& to, double value);

// Why a finite value is no value of unit, or "" when it is one. The library
// computes something for every input but gives it a meaning only within these:
//   perc   a cosine percentage, -100 to 100 (beyond, the arc cosine is NaN);
//   c, f   absolute temperatures, from absolute zero (-273.15 c, -459.67 f);
//   dms    packed D.MMSSs read by its decimal digits (the shortest text of the
//          double): minutes and seconds below 60 (12.6 would be 12 deg 60',
//          12.346 12 deg 34' 60"), and at most 900718 whole degrees, up to which
//          a packed value is the double nearest its digits.
// Every other unit takes any finite value. text is the value as typed, for the
// message: "'12.6' is not a packed DMS angle: 60 minutes (...)".
std::string ValueProblem(const Unit& unit, double value, const std::string& text);

// Why a result is no value of unit: not finite, or a packed DMS angle beyond
// 900718 degrees; "" when it is one.
std::string ResultProblem(const Unit& unit, double result);

}  // namespace kalder_tool

#endif
