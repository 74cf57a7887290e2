// The NMEA field readers against the C library's strtod and strtol, which in the
// test's "C" locale are what they must match.
#include "time/leading_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using kalder::time_detail::LeadingDouble;
using kalder::time_detail::LeadingInteger;
using kalder::time_detail::PlainDecimal;
using kalder::time_detail::PlainNumber;

std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

void ExpectSameAsStrtod(const char* text) {
  const double want = std::strtod(text, nullptr);
  const double got = LeadingDouble(text);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
  } else {
    EXPECT_EQ(Bits(got), Bits(want)) << '"' << text << "\": " << got << " vs " << want;
  }
}

TEST(LeadingDouble, ReadsAsStrtodInTheCLocale) {
  const char* const texts[] = {
      "123519.25", "123519", "235959.999", "000231.42\r\n", "081433.591,A,", "1235",
      "", " ", "abc", ",", ".", "-", "+", "+.5", "-.5e1", ".e1", "5.", "1e", "1e+",
      "1e-", "1E5", "1e5x", " \t\n\v\f\r42", "--5", "+-5", "-+5", "++5",
      "0x", "0x.", "0xg", "0x1p4", "0X1.8P1", "-0x.8", "0x1p", "0x1p-1074", "0x1p-1080",
      "0x1p1024", "0x1p1023", "0xffffffffffffffffffffp1000",
      "inf", "-inf", "INF", "infinity", "Infinityx", "infin", "nan", "-nan", "NaN(123)",
      "nan(", "nanx",
      "1e300", "1e308", "1.8e308", "1e309", "-1e400", "1e-300", "1e-310", "4e-324",
      "2e-324", "1e-400", "-1e-400", "0e999999999999999999", "1e-99999999999999999999",
      "0.000000000000000000000000000000000000000000001e360",
      "123456789012345678901234567890e-29", "99999999999", "21474836470000",
      "0.1", "0.30000000000000004", "9007199254740993", "2.2250738585072011e-308",
      "-0", "-0.0", "+0",
  };
  for (const char* text : texts) ExpectSameAsStrtod(text);
}

// Random texts over the characters a number can hold, and a few it cannot.
TEST(LeadingDouble, RandomTextsReadAsStrtod) {
  static const char kAlphabet[] = "0123456789012345678901234567890.....eE+-+-xXpPaAfFnNiItyY( ),";
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    text.clear();
    const int n = length(rng);
    for (int k = 0; k < n; ++k) text += kAlphabet[pick(rng)];
    ExpectSameAsStrtod(text.c_str());
    if (HasFailure()) return;
  }
}

// The plain-digits reading (digits, an optional fraction, then nothing that could
// continue a number) takes its own road: where it says yes it must give strtod's
// bits and the digits before the point; around its limits it must say no and
// leave the text to the general reading.
TEST(PlainDecimal, ReadsAsStrtodOrDeclines) {
  struct Case {
    const char* text;
    bool plain;
    std::int64_t whole;
  };
  const Case cases[] = {
      {"123519.25", true, 123519},
      {"123519.25,A,4807.038,N", true, 123519},
      {"000231.42\r\n", true, 231},
      {"123519", true, 123519},
      {"123519.", true, 123519},
      {".5", true, 0},
      {"1.2.3", true, 1},
      {"1p5", true, 1},
      {"12x", false, 0},
      {"0x1p4", false, 0},
      {"1e5", false, 0},
      {"1.5E-3", false, 0},
      {"5.e3", false, 0},
      {"", false, 0},
      {".", false, 0},
      {" 1", false, 0},
      {"+1", false, 0},
      {"-1", false, 0},
      {"nan", false, 0},
      // 18 digits in all read; 19 are left to strtod, as is a value above 2^53.
      {"123456789012345678", false, 0},
      {"9007199254740992", true, 9007199254740992},
      {"9007199254740993", false, 0},
      {"900719925474099.2", true, 900719925474099},
      {"900719925474099.3", false, 0},
      {"0.00000000000000001", true, 0},
      {"0.000000000000000001", false, 0},
      {"0.0000000000000000001", false, 0},
      {"000000000000000001", true, 1},
      {"0000000000000000001", false, 0},
      {"235959.9999999999", true, 235959},
      {"235959.99999999999", false, 0},
      {"129999.9999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PlainNumber n{-1.0, -1};
    ASSERT_EQ(PlainDecimal(c.text, n), c.plain);
    if (c.plain) {
      EXPECT_EQ(Bits(n.value), Bits(std::strtod(c.text, nullptr)));
      EXPECT_EQ(n.whole, c.whole);
    } else {
      EXPECT_EQ(n.value, -1.0);
    }
    ExpectSameAsStrtod(c.text);
  }
}

// NMEA-shaped times with 0 to 17 digits after the point, many of them nines that
// round up, and leading zeros.
TEST(PlainDecimal, RandomTimeFieldsReadAsStrtod) {
  std::mt19937_64 rng(183);
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    text = std::string(rng() % 3, '0') + std::to_string(rng() % 240000);
    if (rng() % 4 != 0) {
      text += '.';
      const int n = static_cast<int>(rng() % 18);
      for (int k = 0; k < n; ++k) text += rng() % 3 == 0 ? static_cast<char>('0' + rng() % 10) : '9';
    }
    PlainNumber n{};
    if (PlainDecimal(text.c_str(), n)) {
      ASSERT_EQ(Bits(n.value), Bits(std::strtod(text.c_str(), nullptr))) << text;
      ASSERT_EQ(n.whole, std::strtoll(text.c_str(), nullptr, 10)) << text;
    }
    ExpectSameAsStrtod(text.c_str());
    if (HasFailure()) return;
  }
}

TEST(LeadingInteger, ReadsAsStrtolInBase10) {
  static_assert(sizeof(long) == sizeof(std::int64_t));
  const char* const texts[] = {
      "230394", "230394,003.1", "2208-1", "0101", "", "x", " -10180", "+42", "+-5", "--5",
      "- 5", "0x10", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
      "-9223372036854775809", "99999999999999999999", "-99999999999999999999999",
      "\t\r\n 7", "1e5", "12.7",
      // The ends of the plain-digits road (18 digits) and the general one.
      "999999999999999999", "9999999999999999999", "000000000000000000123", "311299,",
  };
  for (const char* text : texts) {
    EXPECT_EQ(LeadingInteger(text), std::strtol(text, nullptr, 10)) << '"' << text << '"';
  }
}

}  // namespace
