// Constants shared by the numeric helpers, as the double literals the results
// are defined with. The angle constants equal the double results of 180/pi,
// 200/pi, 2*pi, pi, pi/2 and 3*pi/2; they are written out so that no library or
// compile-time evaluation can change a last bit.
#ifndef KALDER_NUMERIC_CONSTANTS_H
#define KALDER_NUMERIC_CONSTANTS_H

namespace kalder::numeric {

inline constexpr double kDegPerRad = 57.29577951308232;
inline constexpr double kGonPerRad = 63.66197723675813;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kThreeHalfPi = 4.71238898038469;

// 2^52: from here on every double is a whole number.
inline constexpr double kTwoPow52 = 4503599627370496.0;

}  // namespace kalder::numeric

#endif
