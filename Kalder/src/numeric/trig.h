// The cosine and arc cosine behind the cosine percentage, computed here rather
// than by the platform's math library so that every build gives the same bits:
// mingw-w64's cos of large arguments is plainly wrong (its argument reduction
// loses the angle above a million radians), and glibc's and mingw-w64's agree
// on few last bits elsewhere.
//
// Both are plain IEEE double arithmetic (plus the correctly rounded square
// root) and both stay within 1 ulp of the correctly rounded result; most
// results are the correctly rounded value itself.
#ifndef KALDER_NUMERIC_TRIG_H
#define KALDER_NUMERIC_TRIG_H

namespace kalder::numeric {

// cos(x) for every finite x, with the angle reduced exactly (to well beyond
// the 53 bits of the result) however large it is. NaN and infinities give NaN.
double Cos(double x) noexcept;

// acos(x) in [0, pi] for x in [-1, 1]: acos(1) is 0.0, acos(-1) is the double
// pi, acos(0) the double pi/2. Outside [-1, 1] and for NaN, NaN.
double Acos(double x) noexcept;

}  // namespace kalder::numeric

#endif
