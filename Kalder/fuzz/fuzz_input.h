// Helpers shared by the fuzz targets: turning input bytes into the awkward values
// a host may pass (every bit pattern of a double, the ends of int), and a check
// that stops the run with a message when a property does not hold.
#ifndef KALDER_FUZZ_INPUT_H
#define KALDER_FUZZ_INPUT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace kalder_fuzz {

// The log targets run with -close_fd_mask=2, which sends standard error (where
// the status log echoes its lines) to /dev/null once libFuzzer starts. This copy
// of it, taken before main, still reaches the terminal.
inline const int g_reportFd = dup(STDERR_FILENO);

// A failed property is a finding like a sanitizer report: print and abort, so
// that libFuzzer saves the input.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  dprintf(g_reportFd >= 0 ? g_reportFd : STDERR_FILENO, "property failed at %s:%d: %s\n",
          file, line, what);
  std::abort();
}

#define KALDER_FUZZ_CHECK(cond) \
  do { \
    if (!(cond)) ::kalder_fuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)

// A double: mostly the raw bits of 8 input bytes (NaNs, infinities, subnormals and
// huge magnitudes included), sometimes one of the values at the edges of the
// library's ranges, so that they are hit without luck.
inline double TakeDouble(FuzzedDataProvider& in) {
  static const double kSpecial[] = {
      0.0, -0.0, 1.0, -1.0, 0.5, -0.5,
      604800.0, -604800.0, 604799.99999999988, 1209600.5,
      315964800.0, 86400.0, 60.0, 59.999999999,
      3.141592653589793, -3.141592653589793, 6.283185307179586, -6.283185307179586,
      6.283185307179585, 4.71238898038469, 1.5707963267948966,
      100.0, -100.0, 100.00000000000001, 2.345, 1.005,
      2147483647.0 * 604800.0, -2147483648.0 * 604800.0, 2147483648.0 * 604800.0,
      9007199254740992.0, 1e300, -1e300,
      DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
  if (mode < 64) return kSpecial[mode % (sizeof kSpecial / sizeof kSpecial[0])];
  if (mode < 128) return in.ConsumeFloatingPointInRange<double>(-1e7, 1e7);
  std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An int: the raw bits of 4 bytes, or one of the edges.
inline int TakeInt(FuzzedDataProvider& in) {
  static const int kSpecial[] = {0, 1, -1, 2, 7, 9, 10, 12, 13, 31, 32, 59, 60, 61,
                                 99, 100, 1980, 2017, 2079, 2080, INT_MAX, INT_MIN,
                                 INT_MAX - 1, INT_MIN + 1, 1930, -1930};
  const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
  if (mode < 96) return kSpecial[mode % (sizeof kSpecial / sizeof kSpecial[0])];
  return in.ConsumeIntegral<int>();
}

// The UTC fields GetTimeUTC promises for every value.
inline void CheckUtcFields(int day, int month, int hour, int minute, double second) {
  KALDER_FUZZ_CHECK(month >= 1 && month <= 12);
  KALDER_FUZZ_CHECK(day >= 1 && day <= 31);
  KALDER_FUZZ_CHECK(hour >= 0 && hour <= 23);
  KALDER_FUZZ_CHECK(minute >= 0 && minute <= 59);
  KALDER_FUZZ_CHECK(second >= 0.0 && second < 60.0);
}

}  // namespace kalder_fuzz

#endif
