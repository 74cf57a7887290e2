// Cosine and arc cosine in plain double arithmetic, the same bits on every
// platform (see trig.h for why).
//
// Every expression below relies on IEEE double semantics, one rounding per
// operation: the library is compiled with -ffp-contract=off and without
// fast-math, so no multiply-add is fused and no error term such as
// (a - s) + b is simplified away. The error-free transformations used:
//   TwoSum(a, b):  s + e == a + b exactly, s = fl(a + b)      (any a, b)
//   FastTwoSum:    the same when |a| >= |b|
//   TwoProduct:    p + e == a * b exactly (Dekker's product, without FMA)
//
// The polynomial coefficients were fitted offline (Chebyshev fits in 60-digit
// arithmetic, the leading coefficient held at the nearest double of the Taylor
// one); the relative approximation errors are below 2^-59 (cos), 2^-57 (sin)
// and 2^-59 (asin) on the intervals used.
#include "numeric/trig.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/exact.h"

namespace kalder::numeric {
namespace {

// ---- error-free transformations ---------------------------------------------

struct DoubleDouble {
  double hi;
  double lo;
};

DoubleDouble TwoSum(double a, double b) noexcept {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

DoubleDouble FastTwoSum(double a, double b) noexcept {  // needs |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

// Veltkamp's split: a == hi + lo with each half of at most 26 significant
// bits, so that products of halves are exact. |a| must stay below 2^995.
DoubleDouble Split(double a) noexcept {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double c = kSplitter * a;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

DoubleDouble TwoProduct(double a, double b) noexcept {
  const double p = a * b;
  const DoubleDouble x = Split(a);
  const DoubleDouble y = Split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

// ---- constants --------------------------------------------------------------

// pi/2 as the nearest double plus the nearest double of the rest.
constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio4 = 0x1.921fb54442d18p-1;

// pi/2 in three pieces of 33 significant bits (n * piece is exact for n below
// 2^20), each followed by the nearest double of what remains after it.
constexpr double kPio2Part1 = 0x1.921fb544p+0;
constexpr double kPio2Rest1 = 0x1.0b4611a626331p-34;
constexpr double kPio2Part2 = 0x1.0b4611a6p-34;
constexpr double kPio2Rest2 = 0x1.3198a2e037073p-69;
constexpr double kPio2Part3 = 0x1.3198a2ep-69;
constexpr double kPio2Rest3 = 0x1.b839a252049c1p-104;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Below 2^19 * pi/2 the quotient by pi/2 stays below 2^20 and the three-piece
// reduction applies; above it the reduction works on the bits of 2/pi.
constexpr double kMediumLimit = 0x1.921fb54442d18p+19;

// The binary digits of 2/pi: word k holds bits 32k + 1 .. 32k + 32 after the
// point. The largest double is 2^1024 - 2^971, so its reduction needs bits up
// to 970 + 192; the table goes a little further.
constexpr std::uint32_t kTwoOverPiBits[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,  //
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,  //
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,  //
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,  //
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,  //
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,  //
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08,  //
};

// cos(r) = 1 - r^2/2 + r^4 * C(r^2), sin(r) = r + r^3 * S(r^2) for |r| <= 0.79,
// asin(x) = x + x^3 * A(x^2) for |x| <= 0.5; lowest order first.
constexpr double kCos[] = {0x1.5555555555555p-5,  -0x1.6c16c16c16898p-10, 0x1.a01a019f3c149p-16,
                           -0x1.27e4fa14d7468p-22, 0x1.1eeb7206d8f20p-29,  -0x1.90892c289bdf0p-37};
constexpr double kSin[] = {-0x1.5555555555555p-3, 0x1.1111111110eaap-7,  -0x1.a01a019f66349p-13,
                           0x1.71de3921df41dp-19,  -0x1.ae627a9216996p-26, 0x1.5fd056815619dp-33,
                           -0x1.ee10d4de52961p-42};
constexpr double kAsin[] = {0x1.5555555555555p-3, 0x1.33333333336b9p-4, 0x1.6db6db6d53c52p-5,
                            0x1.f1c71cb66eab2p-6, 0x1.6e8b968193948p-6, 0x1.1c501bb4f774dp-6,
                            0x1.c969dc7ccbef2p-7, 0x1.7cc533e2bde73p-7, 0x1.2d4afa43f6e5dp-7,
                            0x1.7dc6f823a2d53p-7, -0x1.6b8ccca756d73p-8, 0x1.478f75b6868b6p-5,
                            -0x1.856d5ecc362cdp-5, 0x1.809f5b8027ea3p-5};

// c[first] + c[first + 1] z + ... + c[N - 1] z^(N - 1 - first).
template <std::size_t N>
double Horner(const double (&c)[N], double z, std::size_t first = 0) noexcept {
  double p = c[N - 1];
  for (std::size_t i = N - 1; i-- > first;) p = p * z + c[i];
  return p;
}

// ---- argument reduction: x = n * pi/2 + (y.hi + y.lo), |y| <= ~pi/4 ----------

struct Reduced {
  int quadrant;  // n mod 4
  DoubleDouble y;
};

// For pi/4 < x < kMediumLimit: n is below 2^20, so n times a 33-bit piece of
// pi/2 is exact and x - n * piece is exact (the two are within a factor of 2).
// One piece leaves the remainder good to about 85 bits; when the remainder
// has cancelled more than 16 bits against x the next piece is taken, and after
// 49 bits the third (x this close to a multiple of pi/2 needs all of them).
Reduced ReduceMedium(double x) noexcept {
  const double fn = RoundHalfAway(x * kTwoOverPi);
  const int n = static_cast<int>(fn);  // [1, 2^19]
  double r = x - fn * kPio2Part1;
  double w = fn * kPio2Rest1;
  double y0 = r - w;
  const int ex = ExponentOf(x);
  if (ex - ExponentOf(y0) > 16) {
    double t = r;
    w = fn * kPio2Part2;
    r = t - w;
    w = fn * kPio2Rest2 - ((t - r) - w);
    y0 = r - w;
    if (ex - ExponentOf(y0) > 49) {
      t = r;
      w = fn * kPio2Part3;
      r = t - w;
      w = fn * kPio2Rest3 - ((t - r) - w);
      y0 = r - w;
    }
  }
  const double y1 = (r - y0) - w;
  return {n & 3, {y0, y1}};
}

// 64 bits of the little-endian 32-bit-limb number p, from bit `pos` up; bits
// beyond the top limb read as zero. pos >= 0.
template <std::size_t N>
std::uint64_t BitsFrom(const std::uint32_t (&p)[N], int pos) noexcept {
  std::uint64_t out = 0;
  for (int i = 0; i < 64; i += 32) {
    // 32 bits starting at pos + i, from two neighbouring limbs.
    const int bit = pos + i;
    const auto limb = static_cast<std::size_t>(bit / 32);
    const int shift = bit % 32;
    std::uint64_t v = limb < N ? p[limb] >> shift : 0;
    if (shift != 0 && limb + 1 < N) v |= static_cast<std::uint64_t>(p[limb + 1]) << (32 - shift);
    out |= (v & 0xffffffffu) << i;
  }
  return out;
}

int LeadingZeros(std::uint64_t v) noexcept {  // v != 0
  int n = 0;
  for (int step = 32; step > 0; step /= 2) {
    if ((v >> (64 - step)) == 0) {
      n += step;
      v <<= step;
    }
  }
  return n;
}

// For x >= kMediumLimit (finite), by the bits of 2/pi (Payne and Hanek).
// x = m * 2^q with m a 53-bit integer. In x * 2/pi = sum of m * b_i * 2^(q-i)
// over the bits b_i of 2/pi, the terms with i <= q - 2 are multiples of 4 and
// drop out of n mod 4; 192 bits from i0 = max(1, q - 1) on give the quadrant
// and a fraction whose error, from the bits left out, is below 2^-135. The
// closest a double comes to a multiple of pi/2 is about 2^-61 (relative to the
// result's scale, well inside that), so the remainder is good to far more than
// 106 bits.
Reduced ReduceLarge(double x) noexcept {
  constexpr int kWindowBits = 192;
  constexpr int kWindowWords = kWindowBits / 32;
  const std::uint64_t u = BitsOf(x);
  const int q = ExponentOf(x) - kMantissaBits;  // >= -33
  const std::uint64_t m = (u & ((std::uint64_t{1} << kMantissaBits) - 1)) | (std::uint64_t{1} << kMantissaBits);
  const int i0 = q - 1 < 1 ? 1 : q - 1;

  // The window of 2/pi as a 192-bit integer, little-endian limbs.
  std::uint32_t w[kWindowWords];
  const int first = (i0 - 1) / 32;
  const int shift = (i0 - 1) % 32;
  for (int j = 0; j < kWindowWords; ++j) {
    const std::uint32_t a = kTwoOverPiBits[first + j];
    const std::uint32_t b = kTwoOverPiBits[first + j + 1];
    w[kWindowWords - 1 - j] = shift == 0 ? a : (a << shift) | (b >> (32 - shift));
  }

  // p = m * window: 245 bits in eight limbs.
  std::uint32_t p[kWindowWords + 2] = {};
  const std::uint64_t mlo = m & 0xffffffffu;
  const std::uint64_t mhi = m >> 32;  // < 2^21
  std::uint64_t carry = 0;
  for (int i = 0; i < kWindowWords; ++i) {
    const std::uint64_t t = w[i] * mlo + carry;  // < 2^64
    p[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  p[kWindowWords] = static_cast<std::uint32_t>(carry);
  carry = 0;
  for (int i = 0; i < kWindowWords; ++i) {
    const std::uint64_t t = w[i] * mhi + p[i + 1] + carry;  // < 2^54
    p[i + 1] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  p[kWindowWords + 1] = static_cast<std::uint32_t>(carry);

  // x * 2/pi (mod 4) is p / 2^s: two bits of quadrant, then the fraction.
  const int s = i0 + kWindowBits - 1 - q;  // [190, 225]
  int n = static_cast<int>(BitsFrom(p, s) & 3);
  std::uint64_t fhi = BitsFrom(p, s - 64);
  std::uint64_t flo = BitsFrom(p, s - 128);
  bool negative = false;
  if ((fhi >> 63) != 0) {  // fraction >= 1/2: the nearer multiple is the next one
    n += 1;
    negative = true;
    // 2^128 - fraction, as the two's complement of the 128-bit pair.
    const std::uint64_t borrow = flo != 0 ? 1 : 0;
    flo = 0 - flo;
    fhi = 0 - fhi - borrow;
  }
  if (fhi == 0 && flo == 0) return {n & 3, {0.0, 0.0}};  // no double gets here

  // The fraction (fhi * 2^64 + flo) * 2^-128, normalised, as a double-double.
  int lz = 0;
  if (fhi == 0) {
    fhi = flo;
    flo = 0;
    lz = 64;
  }
  const int z = LeadingZeros(fhi);
  if (z != 0) {
    fhi = (fhi << z) | (flo >> (64 - z));
    flo <<= z;
  }
  lz += z;
  const double f0 = static_cast<double>(fhi >> 11) * PowerOfTwo(-53 - lz);  // exact
  const double f1 = static_cast<double>(((fhi & 0x7ff) << 53) | (flo >> 11)) * PowerOfTwo(-117 - lz);

  // times pi/2.
  const DoubleDouble prod = TwoProduct(f0, kPio2Hi);
  const double tail = prod.lo + (f0 * kPio2Lo + f1 * kPio2Hi);
  DoubleDouble y = FastTwoSum(prod.hi, tail);
  if (negative) y = {-y.hi, -y.lo};
  return {n & 3, y};
}

// ---- kernels on |x + y| <= ~pi/4, y a correction far below x ----------------

// cos(x + y) = 1 - x^2/2 + x^4 C(x^2) - x y. The square is taken exactly and
// 1 - x^2/2 as an exact pair, so that only the final addition and the small
// terms round.
double KernelCos(double x, double y) noexcept {
  const DoubleDouble z = TwoProduct(x, x);
  const double r = z.hi * z.hi * Horner(kCos, z.hi);
  const double hz = 0.5 * z.hi;                // exact
  const DoubleDouble w = FastTwoSum(1.0, -hz);  // hz <= 0.32
  return w.hi + (w.lo + ((r - 0.5 * z.lo) - x * y));
}

// sin(x + y) = x + x^3 S(0) + x^5 (S(x^2) - S(0)) / x^2 + y (1 - x^2/2). The
// x^3 term, up to a tenth of x, is formed as an exact pair and added to x
// exactly, so that its roundings do not reach the result.
double KernelSin(double x, double y) noexcept {
  const DoubleDouble z = TwoProduct(x, x);
  DoubleDouble v = TwoProduct(z.hi, x);  // x^3
  v.lo += z.lo * x;
  DoubleDouble t = TwoProduct(v.hi, kSin[0]);  // x^3 S(0)
  t.lo += v.lo * kSin[0];
  const DoubleDouble s = FastTwoSum(x, t.hi);
  const double rest = v.hi * z.hi * Horner(kSin, z.hi, 1) + y * (1.0 - 0.5 * z.hi);
  return s.hi + (s.lo + (t.lo + rest));
}

}  // namespace

double Cos(double x) noexcept {
  const double ax = FromBits(BitsOf(x) & ~kSignBit);  // cos is even
  if (!(ax <= std::numeric_limits<double>::max())) return x - x;  // NaN, +-inf: NaN
  if (ax < 0x1p-27) return 1.0;  // 1 - x^2/2 is within a quarter ulp of 1
  if (ax <= kPio4) return KernelCos(ax, 0.0);
  const Reduced red = ax < kMediumLimit ? ReduceMedium(ax) : ReduceLarge(ax);
  switch (red.quadrant) {
    case 0:
      return KernelCos(red.y.hi, red.y.lo);
    case 1:
      return -KernelSin(red.y.hi, red.y.lo);
    case 2:
      return -KernelCos(red.y.hi, red.y.lo);
    default:
      return KernelSin(red.y.hi, red.y.lo);
  }
}

double Acos(double x) noexcept {
  const double ax = FromBits(BitsOf(x) & ~kSignBit);
  if (!(ax < 1.0)) {
    if (ax == 1.0) return x > 0.0 ? 0.0 : kPiHi;
    return x != x ? x + x : std::numeric_limits<double>::quiet_NaN();
  }
  if (ax < 0.5) {
    // pi/2 - asin(x): every step after the polynomial is carried as an exact
    // pair, so the one rounding that matters is the last.
    if (ax < 0x1p-57) return kPio2Hi;  // pi/2 - x rounds to the double pi/2
    const double z = x * x;
    const double a = x * (z * Horner(kAsin, z));  // asin(x) - x
    const DoubleDouble s = TwoSum(x, a - kPio2Lo);  // asin(x) - pio2_lo
    const DoubleDouble h = FastTwoSum(kPio2Hi, -s.hi);
    return h.hi + (h.lo - s.lo);
  }
  // acos(x) = 2 asin(sqrt((1 - x) / 2)) for x > 0.5, pi - 2 asin(sqrt((1 + x) / 2))
  // for x < -0.5. 1 -+ x and the halving are exact; the square root is
  // corrected by (z - s^2) / (2 s), with s^2 taken exactly.
  const double z = (1.0 - ax) * 0.5;
  const double s = std::sqrt(z);
  const DoubleDouble ss = TwoProduct(s, s);
  const double c = ((z - ss.hi) - ss.lo) / (s + s);
  const double t = c + s * (z * Horner(kAsin, z));  // asin(sqrt(z)) - s
  if (x > 0.0) return 2.0 * s + 2.0 * t;
  const DoubleDouble h = FastTwoSum(kPiHi, -2.0 * s);
  return h.hi + (h.lo + (kPiLo - 2.0 * t));
}

}  // namespace kalder::numeric
