// Packed degrees-minutes-seconds (D.MMSSs), read and written by its digits.
#include <kalder/Kalder.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <system_error>

#include "bits.h"

namespace {

using kalder_test::SameDouble;
using kalder_test::Show;

constexpr double kDegPerRad = 57.29577951308232;

// Radians of D deg M' S.s", evaluated as the packed reading defines it: seconds
// into minutes into degrees, then to radians, one rounding per statement.
double Radians(int d, int m, int s, double fraction, double sign = 1.0) {
  volatile double r = fraction + s;
  r = r / 60.0;
  r = r + m;
  r = r / 60.0;
  r = r + d;
  r = r * sign;
  r = r / kDegPerRad;
  return r;
}

// The double a person means by the text: the nearest one, by from_chars, which
// is the same code on every platform (strtod is the C runtime's).
double Parse(const char* text) {
  double d = 0.0;
  const char* const end = text + std::char_traits<char>::length(text);
  const auto res = std::from_chars(text, end, d);
  EXPECT_TRUE(res.ec == std::errc{} && res.ptr == end) << text;
  return d;
}

// Minutes and seconds fields of a packed number, by its shortest digits.
void Fields(double packed, int& minutes, int& seconds) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(packed), std::chars_format::fixed);
  const std::string text(buf, res.ptr);
  const auto dot = text.find('.');
  const std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1) + "0000";
  minutes = frac.empty() ? 0 : std::stoi(frac.substr(0, 2));
  seconds = frac.empty() ? 0 : std::stoi(frac.substr(2, 2));
}

TEST(PackedDms, ReadsTheDigitsAPersonWrote) {
  struct Row {
    double packed;
    double want;
  };
  const Row rows[] = {
      {12.34567, 0.21960459869114318},       // 12 deg 34' 56.7"
      {12.34567, Radians(12, 34, 56, 0.7)},  //
      {45.3, Radians(45, 30, 0, 0.0)},       // not 45 deg 29' 99.99..." (45.5111 deg)
      {0.29, Radians(0, 29, 0, 0.0)},        // not 0 deg 29' 40"
      {1.01, Radians(1, 1, 0, 0.0)},
      {-30.3, -30.5 / kDegPerRad},           // sign outside all fields
      {-0.0001, Radians(0, 0, 1, 0.0, -1.0)},
      {359.5959, Radians(359, 59, 59, 0.0)},
      {0.00001, Radians(0, 0, 0, 0.1)},
      {7.000012345, Radians(7, 0, 0, 0.12345)},
      {90.0, 90.0 / kDegPerRad},
      {0.0, 0.0},
      {-0.0, 0.0},  // -0.0 counts as positive
      // Minutes and seconds of 60 and more simply add.
      {12.75, 13.25 / kDegPerRad},
      {10.006, Radians(10, 1, 0, 0.0)},
      {0.9999, Radians(0, 99, 99, 0.0)},
      {-5.6075, Radians(5, 60, 75, 0.0, -1.0)},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(ConvDMSToRad(r.packed), r.want)) << "ConvDMSToRad(" << Show(r.packed) << ")";
  }
}

TEST(PackedDms, WritesFieldsWithoutSixty) {
  struct Row {
    double rad;
    double want;
  };
  const Row rows[] = {
      {3.141592653589793, 180.0},
      {-1.5707963267948966, -90.0},
      {0.0, 0.0},
      {-0.0, 0.0},
      {12.5824166666667 / kDegPerRad, 12.34567},
      {0.21960459869114318, 12.34567},
      {Radians(1, 1, 0, 0.0), 1.01},  // not 1.0060 (a seconds field of 60)
      {Radians(45, 30, 0, 0.0), 45.3},
      {Radians(0, 29, 0, 0.0), 0.29},
      {Radians(30, 30, 0, 0.0, -1.0), -30.3},
      {Radians(10, 0, 60, 0.0), 10.01},                  // carried
      {Radians(0, 59, 59, 0.9999999), 1.0},              // rounds to the next degree
      {Radians(359, 59, 59, 0.99999996), 360.0},         //
      {Radians(359, 59, 59, 0.999999), 359.5959999999},  // one microsecond below
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(SameDouble(ConvRadToDMS(r.rad), r.want)) << "ConvRadToDMS(" << Show(r.rad) << ")";
  }
}

// Every whole minute of a turn, and for each a few seconds, whole and with
// fractions: the packed text parsed as a double reads as exactly the stated
// radians, and those radians write back to exactly the same double. Negative
// angles mirror.
TEST(PackedDms, WholeGridBothWaysAndBack) {
  static const char* const kFractions[] = {"", "5", "25", "125", "999", "0001", "123456"};
  int failures = 0;
  for (int d = 0; d < 360 && failures < 20; ++d) {
    for (int m = 0; m < 60; ++m) {
      const int samples[][2] = {{0, 0}, {(d * 7 + m * 13) % 60, 0}, {59, 1 + (d + m) % 6}, {(d + m) % 60, 1 + (d * m) % 6}};
      for (const auto& sample : samples) {
        const int s = sample[0];
        const char* frac_digits = kFractions[sample[1]];
        char text[64];
        std::snprintf(text, sizeof text, "%d.%02d%02d%s", d, m, s, frac_digits);
        char frac_text[32];
        std::snprintf(frac_text, sizeof frac_text, "0.%s", frac_digits);
        const double packed = Parse(text);
        const double rad = Radians(d, m, s, Parse(frac_text));

        const bool ok = SameDouble(ConvDMSToRad(packed), rad) && SameDouble(ConvRadToDMS(rad), packed) &&
                        SameDouble(ConvDMSToRad(-packed), packed == 0.0 ? rad : -rad) &&
                        SameDouble(ConvRadToDMS(-rad), packed == 0.0 ? packed : -packed) &&
                        SameDouble(ConvRadToDMS(ConvDMSToRad(packed)), packed);
        if (!ok) {
          ++failures;
          ADD_FAILURE() << text << ": to rad " << Show(ConvDMSToRad(packed)) << " want " << Show(rad)
                        << "; back " << Show(ConvRadToDMS(rad));
        }
      }
    }
  }
}

// Arbitrary angles over several turns either way: no field of the written
// number holds 60 or more, and reading it back lands within a microsecond of
// arc (5e-12 rad) of the angle.
TEST(PackedDms, ArbitraryAnglesRoundTripWithinAMicrosecond) {
  std::mt19937_64 gen(20261223);
  std::uniform_real_distribution<double> angle(-4.0 * 3.141592653589793, 4.0 * 3.141592653589793);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const double rad = angle(gen);
    const double packed = ConvRadToDMS(rad);
    int minutes = 0;
    int seconds = 0;
    Fields(packed, minutes, seconds);
    const double back = ConvDMSToRad(packed);
    if (minutes >= 60 || seconds >= 60 || !(std::fabs(back - rad) < 3e-12)) {
      ++failures;
      ADD_FAILURE() << "ConvRadToDMS(" << Show(rad) << ") = " << Show(packed) << ", back " << Show(back);
    }
  }
}

TEST(PackedDms, ExtremeInputsStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();

  EXPECT_TRUE(std::isnan(ConvDMSToRad(nan)));
  EXPECT_TRUE(std::isnan(ConvRadToDMS(nan)));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(inf), inf));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(-inf), -inf));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(inf), inf));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(-inf), -inf));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(big), inf));  // the degrees overflow

  // Whole numbers far beyond a turn have no minute digits.
  EXPECT_TRUE(SameDouble(ConvDMSToRad(big), big / kDegPerRad));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(-1e300), -1e300 / kDegPerRad));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(9007199254740993.0), 9007199254740993.0 / kDegPerRad));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(1e300), 1e300 * kDegPerRad));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(-1e20), -1e20 * kDegPerRad));
  // Hundreds of turns keep their minutes and seconds exactly; thousands still
  // to well under a thousandth of a second.
  EXPECT_TRUE(SameDouble(ConvRadToDMS(Radians(100000, 12, 34, 0.5)), 100000.12345));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(100000.12345), Radians(100000, 12, 34, 0.5)));
  EXPECT_NEAR(ConvRadToDMS(Radians(2000000, 12, 34, 0.0)), 2000000.1234, 1e-7);
  EXPECT_NEAR(ConvRadToDMS(-Radians(2000000, 12, 34, 0.0)), -2000000.1234, 1e-7);

  // The longest digit strings: subnormals.
  // The shortest form of the smallest subnormal is 5e-324: the fraction of a
  // second is the digits after the first four, 5e-320.
  EXPECT_TRUE(SameDouble(ConvDMSToRad(tiny), Radians(0, 0, 0, Parse("5e-320"))));
  EXPECT_TRUE(SameDouble(ConvDMSToRad(-tiny), Radians(0, 0, 0, Parse("5e-320"), -1.0)));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(tiny), 0.0));
  EXPECT_TRUE(SameDouble(ConvRadToDMS(-tiny), -0.0));
}

}  // namespace
