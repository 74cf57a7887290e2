// The unit names of kalder convert and how each reaches its family's base unit
// (metres, radians, hectopascals, degrees Celsius) through the library's functions.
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
};

// The unit called name, or null.
const Unit* FindUnit(const std::string& name);
// Every unit, ending with a null name.
const Unit* AllUnits();
const char* FamilyName(Family family);

// from -> base -> to: one library call when either end is the base unit, two
// otherwise, none when from and to are the same unit.
double Convert(const Unit& from, const Unit& to, double value);

}  // namespace kalder_tool

#endif
