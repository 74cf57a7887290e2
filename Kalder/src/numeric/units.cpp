// Linear unit conversions and the cosine percentage.
//
// Every expression is written in the order its result is defined by, one
// operation at a time: x * 3937.0 / 1200.0 is (x * 3937.0) / 1200.0, each step
// rounded to double. The library is compiled with -ffp-contract=off and without
// fast-math, so the compiler may neither fuse these multiplications and
// additions nor fold the constants into one factor; hosts rely on the last bits.
#include <kalder/Kalder.h>

#include "numeric/constants.h"
#include "numeric/trig.h"

namespace c = kalder::numeric;

extern "C" {

// ---- lengths ---------------------------------------------------------------
double ConvMeterToFeet(double x) KALDER_NOEXCEPT { return x * 3937.0 / 1200.0; }
double ConvFeetToMeter(double x) KALDER_NOEXCEPT { return x * 1200.0 / 3937.0; }
double ConvMeterToIntFeet(double x) KALDER_NOEXCEPT { return x / 0.3048; }
double ConvIntFeetToMeter(double x) KALDER_NOEXCEPT { return x * 0.3048; }

// ---- angles ----------------------------------------------------------------
double ConvRadToGon(double x) KALDER_NOEXCEPT { return x * c::kGonPerRad; }
double ConvGonToRad(double x) KALDER_NOEXCEPT { return x / c::kGonPerRad; }
double ConvRadToDeg(double x) KALDER_NOEXCEPT { return x * c::kDegPerRad; }
double ConvDegToRad(double x) KALDER_NOEXCEPT { return x / c::kDegPerRad; }
// Through gon, not through one mils-per-radian factor: the two roundings are
// part of the result.
double ConvRadToMil(double x) KALDER_NOEXCEPT { return x * c::kGonPerRad * 16.0; }
double ConvMilToRad(double x) KALDER_NOEXCEPT { return x / c::kGonPerRad / 16.0; }
// A cosine percentage, not a slope: 100 % is 0 rad, 0 % is pi/2. Outside
// [-100, 100] acos gives NaN, which is the answer. The library's own acos and
// cos, not the platform's: the same bits on every build.
double ConvPercToRad(double x) KALDER_NOEXCEPT { return c::Acos(x / 100.0); }
double ConvRadToPerc(double x) KALDER_NOEXCEPT { return c::Cos(x) * 100.0; }

// ---- pressure --------------------------------------------------------------
// 760 Torr are 1013.25 hPa, applied as the integer pair 76000 / 101325.
double ConvHPaToTorr(double x) KALDER_NOEXCEPT { return x * 76000.0 / 101325.0; }
double ConvTorrToHPa(double x) KALDER_NOEXCEPT { return x * 101325.0 / 76000.0; }
// Torr are millimetres of mercury; 25.4 of them make an inch.
double ConvHPaToInHg(double x) KALDER_NOEXCEPT { return x * 76000.0 / 101325.0 / 25.4; }
double ConvInHgToHPa(double x) KALDER_NOEXCEPT { return x * 101325.0 * 25.4 / 76000.0; }

// ---- temperature -----------------------------------------------------------
double ConvCelsToFahr(double x) KALDER_NOEXCEPT { return x * 9.0 / 5.0 + 32.0; }
double ConvFahrToCels(double x) KALDER_NOEXCEPT { return (x - 32.0) * 5.0 / 9.0; }

}  // extern "C"
