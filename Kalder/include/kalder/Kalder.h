/* Kalder C-linkage helpers: survey and positioning units, angles, rounding.
 *
 * Plain C: every function takes and returns doubles (or a pointer to one), keeps
 * no state, never fails and never raises. Inputs outside a function's domain give
 * what IEEE arithmetic gives (NaN, infinities). Angles are radians unless the
 * name says otherwise; a direction is normalised to [0, 2*pi).
 *
 * The results are bit-exact: each function evaluates its stated expression left
 * to right, every operation rounded to double, and the library is built so that
 * the compiler can neither fuse nor reorder them.
 */
#ifndef KALDER_KALDER_H
#define KALDER_KALDER_H

#include <kalder/kalder_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- lengths -------------------------------------------------------------- */
/* US survey foot: 1 m = 3937/1200 ft. x * 3937.0 / 1200.0. */
KALDER_EXPORT double ConvMeterToFeet(double x);
/* x * 1200.0 / 3937.0. */
KALDER_EXPORT double ConvFeetToMeter(double x);
/* International foot, 0.3048 m exactly. x / 0.3048. */
KALDER_EXPORT double ConvMeterToIntFeet(double x);
/* x * 0.3048. */
KALDER_EXPORT double ConvIntFeetToMeter(double x);

/* ---- angles --------------------------------------------------------------- */
/* Gon (grad): 400 to the turn. x * 63.66197723675813. */
KALDER_EXPORT double ConvRadToGon(double x);
/* x / 63.66197723675813. */
KALDER_EXPORT double ConvGonToRad(double x);
/* x * 57.29577951308232. */
KALDER_EXPORT double ConvRadToDeg(double x);
/* x / 57.29577951308232. */
KALDER_EXPORT double ConvDegToRad(double x);
/* Mils, 6400 to the turn: pi is 3200.0. x * 63.66197723675813 * 16.0. */
KALDER_EXPORT double ConvRadToMil(double x);
/* x / 63.66197723675813 / 16.0. */
KALDER_EXPORT double ConvMilToRad(double x);
/* Cosine percentage: 100 is 0 rad, 0 is pi/2; beyond +-100 gives NaN.
 * acos(x / 100.0). */
KALDER_EXPORT double ConvPercToRad(double x);
/* cos(x) * 100.0. */
KALDER_EXPORT double ConvRadToPerc(double x);
/* Packed degrees-minutes-seconds D.MMSSs (12 deg 34' 56.7" is 12.34567), sign in
 * front. See the numeric sources for how digits are read and written. */
KALDER_EXPORT double ConvRadToDMS(double x);
KALDER_EXPORT double ConvDMSToRad(double x);

/* ---- pressure and temperature --------------------------------------------- */
/* 1013.25 hPa is 760 Torr. x * 76000.0 / 101325.0. */
KALDER_EXPORT double ConvHPaToTorr(double x);
/* x * 101325.0 / 76000.0. */
KALDER_EXPORT double ConvTorrToHPa(double x);
/* x * 76000.0 / 101325.0 / 25.4. */
KALDER_EXPORT double ConvHPaToInHg(double x);
/* x * 101325.0 * 25.4 / 76000.0. */
KALDER_EXPORT double ConvInHgToHPa(double x);
/* x * 9.0 / 5.0 + 32.0. */
KALDER_EXPORT double ConvCelsToFahr(double x);
/* (x - 32.0) * 5.0 / 9.0. */
KALDER_EXPORT double ConvFahrToCels(double x);

/* ---- angle helpers and rounding ------------------------------------------- */
/* Brings *angle into [0, 2*pi) in place, by whole turns, at most 20 each way. */
KALDER_EXPORT void ControlAngle(double* angle);
/* Folds an angle difference into [-pi, pi] by one turn, in place. */
KALDER_EXPORT void TestAngleDif(double* diff);
/* Mean direction of count angles, across north when they straddle it. */
KALDER_EXPORT double dAngleMean(int count, const double* angles);
/* value rounded to decimals places, halves away from zero. */
KALDER_EXPORT double Rnd(double value, int decimals);

/* ---- trace ---------------------------------------------------------------- */
/* Accepts a format and any arguments and does nothing at all. */
KALDER_EXPORT void _dbg_trace(const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
