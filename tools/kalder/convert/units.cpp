#include "convert/units.h"

#include <kalder/Kalder.h>

namespace kalder_tool {
namespace {

constexpr Unit kUnits[] = {
    {"m", "metres", Family::Length, nullptr, nullptr},
    {"ftus", "US survey feet (1200/3937 m)", Family::Length, ConvFeetToMeter, ConvMeterToFeet},
    {"ft", "international feet (0.3048 m)", Family::Length, ConvIntFeetToMeter, ConvMeterToIntFeet},
    {"rad", "radians", Family::Angle, nullptr, nullptr},
    {"deg", "degrees", Family::Angle, ConvDegToRad, ConvRadToDeg},
    {"gon", "gon, 400 to the turn", Family::Angle, ConvGonToRad, ConvRadToGon},
    {"mil", "mils, 6400 to the turn", Family::Angle, ConvMilToRad, ConvRadToMil},
    {"dms", "packed degrees-minutes-seconds D.MMSSs", Family::Angle, ConvDMSToRad, ConvRadToDMS},
    {"perc", "cosine percentage (100 is 0 rad, 0 is pi/2)", Family::Angle, ConvPercToRad,
     ConvRadToPerc},
    {"hpa", "hectopascals", Family::Pressure, nullptr, nullptr},
    {"torr", "Torr (760 to 1013.25 hPa)", Family::Pressure, ConvTorrToHPa, ConvHPaToTorr},
    {"inhg", "inches of mercury", Family::Pressure, ConvInHgToHPa, ConvHPaToInHg},
    {"c", "degrees Celsius", Family::Temperature, nullptr, nullptr},
    {"f", "degrees Fahrenheit", Family::Temperature, ConvFahrToCels, ConvCelsToFahr},
    {nullptr, nullptr, Family::Length, nullptr, nullptr},
};

}  // namespace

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
  if (&from == &to) return value;
  const double base = from.toBase != nullptr ? from.toBase(value) : value;
  return to.fromBase != nullptr ? to.fromBase(base) : base;
}

}  // namespace kalder_tool
