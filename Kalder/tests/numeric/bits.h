// Exact comparison of doubles for the numeric tests: same bit pattern, so that
// -0.0 differs from 0.0, and any NaN matches any NaN.
#ifndef KALDER_TESTS_NUMERIC_BITS_H
#define KALDER_TESTS_NUMERIC_BITS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kalder_test {

inline std::uint64_t Bits(double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline std::string Show(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g (%a)", d, d);
  return buf;
}

inline ::testing::AssertionResult SameDouble(double actual, double expected) {
  if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
  if (Bits(actual) == Bits(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Show(actual) << ", want " << Show(expected);
}

}  // namespace kalder_test

#endif
