/** @file
 * Kalder C-linkage helpers: survey and positioning units, angles, rounding.
 *
 * Plain C: the functions take and return doubles (a pointer to one, or a count
 * and an array, for the angle helpers), keep no state, never fail and raise no
 * C++ exception or signal of their own. Inputs outside a function's domain give
 * what IEEE arithmetic gives (NaN, infinities). Angles are radians unless the
 * name says otherwise; a direction is normalised to [0, 2*pi).
 *
 * Floating-point exceptions: no helper divides by zero, and a finite input
 * whose every intermediate result is finite raises no invalid-operation or
 * overflow flag. The flags IEEE arithmetic does raise are left raised, as the
 * operations raise them: overflow where a value near +-DBL_MAX is scaled past
 * it, also where the result would not be (the unit conversions, e.g.
 * ConvMeterToFeet(1e305), which multiplies by 3937.0 before dividing; Rnd when
 * value * 10^decimals overflows, e.g. Rnd(1e300, 15), whose result is the value
 * unchanged); invalid for a NaN given to the helpers that compare their input
 * (ConvPercToRad, ConvRadToPerc, ConvRadToDMS, ConvDMSToRad, ControlAngle,
 * TestAngleDif, dAngleMean of two angles or more, Rnd) and for an infinity
 * given to ConvRadToPerc. A host that unmasks these exceptions, as Delphi does
 * (its default MXCSR 0x1900 unmasks invalid operation, division by zero and
 * overflow), gets a trap from such a call (EXCEPTION_FLT_OVERFLOW or
 * EXCEPTION_FLT_INVALID_OPERATION on Windows, SIGFPE elsewhere) instead of the
 * result described here. On x86-64 and on 32-bit x86 alike the library
 * computes in SSE2, so the masks that count are the MXCSR's, not the x87
 * control word's (32-bit x86 uses the x87 unit only to hand a double back and
 * to convert ConvRadToDMS's integers, all in range, which raises at most
 * inexact, or invalid for a signalling NaN handed back). To get the results,
 * mask the exceptions in the MXCSR around the calls: in Delphi
 * SetMXCSR($1F80), or SetExceptionMask(exAllArithmeticExceptions) where it
 * sets the MXCSR (64-bit Delphi; Set8087CW alone masks nothing of this), in C
 * _controlfp_s or feholdexcept and feupdateenv.
 *
 * The results are bit-exact: each function evaluates its stated expression left
 * to right, every operation rounded to double, and the library is built so that
 * the compiler can neither fuse nor reorder them. Nothing is left to the
 * platform's math library (its rounding, powers of ten, cos and acos differ
 * between platforms): a given input gives the same bits on every platform.
 */
#ifndef KALDER_KALDER_H
#define KALDER_KALDER_H

#include <kalder/kalder_export.h>

/** C++ hosts see the guarantee in the type: none of these functions throws. */
#ifdef __cplusplus
#define KALDER_NOEXCEPT noexcept
#else
#define KALDER_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- lengths -------------------------------------------------------------- */
/** US survey foot: 1 m = 3937/1200 ft. x * 3937.0 / 1200.0; 1200 m is 3937 ft. */
KALDER_EXPORT double ConvMeterToFeet(double x) KALDER_NOEXCEPT;
/** x * 1200.0 / 3937.0. */
KALDER_EXPORT double ConvFeetToMeter(double x) KALDER_NOEXCEPT;
/** International foot, 0.3048 m exactly. x / 0.3048. */
KALDER_EXPORT double ConvMeterToIntFeet(double x) KALDER_NOEXCEPT;
/** x * 0.3048. */
KALDER_EXPORT double ConvIntFeetToMeter(double x) KALDER_NOEXCEPT;

/* ---- angles --------------------------------------------------------------- */
/** Gon (grad): 400 to the turn. x * 63.66197723675813. */
KALDER_EXPORT double ConvRadToGon(double x) KALDER_NOEXCEPT;
/** x / 63.66197723675813. */
KALDER_EXPORT double ConvGonToRad(double x) KALDER_NOEXCEPT;
/** x * 57.29577951308232. */
KALDER_EXPORT double ConvRadToDeg(double x) KALDER_NOEXCEPT;
/** x / 57.29577951308232. */
KALDER_EXPORT double ConvDegToRad(double x) KALDER_NOEXCEPT;
/** Mils, 6400 to the turn: pi is 3200.0. x * 63.66197723675813 * 16.0. */
KALDER_EXPORT double ConvRadToMil(double x) KALDER_NOEXCEPT;
/** x / 63.66197723675813 / 16.0. */
KALDER_EXPORT double ConvMilToRad(double x) KALDER_NOEXCEPT;
/** Cosine percentage (not a slope): 100 is 0 rad, 0 is pi/2; beyond +-100 gives
 * NaN. acos(x / 100.0), where acos is the library's own and lies within 1 ulp
 * of the correctly rounded arc cosine (mostly it is that value): 100.0 gives
 * 0.0, 0.0 gives 1.5707963267948966, -100.0 gives 3.141592653589793. */
KALDER_EXPORT double ConvPercToRad(double x) KALDER_NOEXCEPT;
/** cos(x) * 100.0, where cos is the library's own and lies within 1 ulp of the
 * correctly rounded cosine for every finite x (mostly it is that value), the
 * angle being reduced exactly however large it is; NaN and infinities give
 * NaN. */
KALDER_EXPORT double ConvRadToPerc(double x) KALDER_NOEXCEPT;

/** Packed degrees-minutes-seconds, sign * (D + MM/100 + SS.s/10000), written
 * D.MMSSs: 12 deg 34' 56.7" is 12.34567, -30 deg 30' is -30.3.
 *
 * Radians to packed DMS. The angle is rounded to whole microseconds of arc, so
 * no field ever holds 60 (1 deg 01' gives 1.01, not 1.0060; 359 deg 59' 59.9999996"
 * gives 360.0), and up to 900718 degrees the result is the double nearest its
 * decimal digits: pi gives 180.0, -pi/2 gives -90.0, 0 and -0.0 give 0.0.
 * NaN and infinities pass through. */
KALDER_EXPORT double ConvRadToDMS(double x) KALDER_NOEXCEPT;
/** Packed DMS to radians, read by its decimal digits: the shortest decimal form
 * that reads back to x gives the whole degrees, the first two digits after the
 * point the minutes, the next two the seconds and the rest the fraction of a
 * second (45.3 is 45 deg 30', 0.29 is 0 deg 29'). Minutes or seconds of 60 or
 * more are not rejected, they simply add: 12.75 is 13.25 deg, 10.006 is
 * 10 deg 01'. Computed as ((frac + SS) / 60 + MM) / 60 + D, times the sign,
 * divided by 57.29577951308232. NaN and infinities pass through. */
KALDER_EXPORT double ConvDMSToRad(double x) KALDER_NOEXCEPT;

/* ---- pressure and temperature --------------------------------------------- */
/** 1013.25 hPa is 760 Torr. x * 76000.0 / 101325.0. */
KALDER_EXPORT double ConvHPaToTorr(double x) KALDER_NOEXCEPT;
/** x * 101325.0 / 76000.0. */
KALDER_EXPORT double ConvTorrToHPa(double x) KALDER_NOEXCEPT;
/** x * 76000.0 / 101325.0 / 25.4. */
KALDER_EXPORT double ConvHPaToInHg(double x) KALDER_NOEXCEPT;
/** x * 101325.0 * 25.4 / 76000.0. */
KALDER_EXPORT double ConvInHgToHPa(double x) KALDER_NOEXCEPT;
/** x * 9.0 / 5.0 + 32.0. */
KALDER_EXPORT double ConvCelsToFahr(double x) KALDER_NOEXCEPT;
/** (x - 32.0) * 5.0 / 9.0. */
KALDER_EXPORT double ConvFahrToCels(double x) KALDER_NOEXCEPT;

/* ---- angle helpers and rounding ------------------------------------------- */
/** Brings *angle into [0, 2*pi) in place: subtracts 2*pi while >= 2*pi, then adds
 * it while < 0, at most 20 turns each way (an angle further out stays outside,
 * e.g. 200.0 gives 74.33629385640813); a result within 1e-15 of 2*pi becomes
 * 0.0. -1.0 gives 5.283185307179586. NaN stays NaN; a null pointer is ignored. */
KALDER_EXPORT void ControlAngle(double* angle) KALDER_NOEXCEPT;
/** Folds an angle difference into [-pi, pi] by one turn, in place: beyond +pi
 * (strictly) subtracts 2*pi, beyond -pi adds it; +-pi stay. Only one turn is
 * ever removed. A null pointer is ignored. */
KALDER_EXPORT void TestAngleDif(double* diff) KALDER_NOEXCEPT;
/** Mean direction of count angles, read from angles[0..count-1]. When the set
 * straddles north (an angle below pi/2 and one above 3*pi/2), every angle below
 * pi is taken a turn up before summing: 0.1 and 2*pi - 0.1 give 0.0. The mean
 * then gets one turn added if negative, then one removed if >= 2*pi; angles
 * outside [0, 2*pi) are summed as they are. A single angle is returned as
 * given (7.0 gives 7.0); count < 1 or a null array gives 0.0. */
KALDER_EXPORT double dAngleMean(int count, const double* angles) KALDER_NOEXCEPT;
/** value rounded to decimals places, halves away from zero, correctly rounded
 * from the double value * 10^decimals: Rnd(2.345, 2) is 2.35, but Rnd(1.005, 2)
 * is 1.0 as 1.005 is stored just below itself; Rnd(-0.4, 0) is -0.0 and -0.0
 * gives +0.0. A scaled magnitude of 2^52 or more is already whole and the value
 * is returned unchanged, as are NaN and infinities.
 * Negative decimals round to tens (-1), hundreds (-2), ...: Rnd(1250.0, -2) is
 * 1300.0 (a result beyond the largest double is an infinity); from -309 down
 * every finite value gives a signed zero. Decimals of 10 or more scale by the
 * double nearest 10^decimals (exact up to 22); from 309 up the value is
 * returned unchanged. */
KALDER_EXPORT double Rnd(double value, int decimals) KALDER_NOEXCEPT;

/* ---- trace ---------------------------------------------------------------- */
/** Accepts a format and any arguments and does nothing at all. */
KALDER_EXPORT void _dbg_trace(const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
