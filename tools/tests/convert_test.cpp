// kalder convert: every printed result reads back as exactly the double the
// library computes, conversions go both ways, and input comes from arguments or
// standard input.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <kalder/Kalder.h>

#include "tool_process.h"

namespace kalder_test {
namespace {

double Read(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(KalderConvert, KnownValues) {
  const struct {
    const char* from;
    const char* to;
    const char* value;
    const char* result;
  } kCases[] = {
      {"deg", "rad", "180", "3.141592653589793"},
      {"rad", "deg", "3.141592653589793", "180"},
      {"m", "ftus", "1200", "3937"},
      {"ftus", "m", "3937", "1200"},
      {"ft", "m", "1", "0.3048"},
      {"m", "ft", "0.3048", "1"},
      {"rad", "mil", "3.141592653589793", "3200"},
      {"gon", "deg", "100", "90"},
      {"perc", "rad", "100", "0"},
      {"dms", "rad", "12.34567", "0.21960459869114318"},
      {"dms", "deg", "-30.3", "-30.5"},
      {"rad", "dms", "3.141592653589793", "180"},
      {"hpa", "torr", "1013.25", "760"},
      {"torr", "hpa", "760", "1013.25"},
      {"c", "f", "100", "212"},
      {"c", "f", "-40", "-40"},
      {"f", "c", "32", "0"},
      {"m", "m", "0.1", "0.1"},
      {"perc", "rad", "101", "nan"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.value);
    const RunResult r = RunTool({"convert", c.from, c.to, c.value});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.result) + "\n");
  }
}

// Each unit's way to its family's base unit, by the library's own functions.
struct UnitFns {
  const char* name;
  double (*toBase)(double);
  double (*fromBase)(double);
};
double Same(double x) { return x; }

TEST(KalderConvert, PrintsTheLibraryResultExactly) {
  const UnitFns kLength[] = {{"m", Same, Same},
                             {"ftus", ConvFeetToMeter, ConvMeterToFeet},
                             {"ft", ConvIntFeetToMeter, ConvMeterToIntFeet}};
  const UnitFns kAngle[] = {{"rad", Same, Same},
                            {"deg", ConvDegToRad, ConvRadToDeg},
                            {"gon", ConvGonToRad, ConvRadToGon},
                            {"mil", ConvMilToRad, ConvRadToMil},
                            {"dms", ConvDMSToRad, ConvRadToDMS},
                            {"perc", ConvPercToRad, ConvRadToPerc}};
  const UnitFns kPressure[] = {{"hpa", Same, Same},
                               {"torr", ConvTorrToHPa, ConvHPaToTorr},
                               {"inhg", ConvInHgToHPa, ConvHPaToInHg}};
  const UnitFns kTemperature[] = {{"c", Same, Same}, {"f", ConvFahrToCels, ConvCelsToFahr}};
  const std::vector<std::pair<const UnitFns*, std::size_t>> kFamilies = {
      {kLength, 3}, {kAngle, 6}, {kPressure, 3}, {kTemperature, 2}};
  const std::vector<std::string> kValues = {"0.1", "-7.25", "12.34567", "1e-300", "99.999999"};
  for (const auto& [units, count] : kFamilies) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < count; ++j) {
        const UnitFns& from = units[i];
        const UnitFns& to = units[j];
        std::vector<std::string> args = {"convert", from.name, to.name};
        args.insert(args.end(), kValues.begin(), kValues.end());
        const RunResult r = RunTool(args);
        SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), kValues.size());
        for (std::size_t k = 0; k < kValues.size(); ++k) {
          const double x = Read(kValues[k]);
          const double want = i == j ? x : to.fromBase(from.toBase(x));
          const double got = Read(lines[k]);
          if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << lines[k];
          } else {
            // Bit for bit: the shortest text still names the same double.
            EXPECT_EQ(got, want) << kValues[k] << " printed as " << lines[k];
          }
        }
      }
    }
  }
}

TEST(KalderConvert, ThereAndBack) {
  // Linear units come back to within rounding; the text form loses nothing.
  const std::pair<const char*, const char*> kPairs[] = {
      {"m", "ftus"}, {"m", "ft"}, {"rad", "deg"}, {"rad", "gon"},
      {"rad", "mil"}, {"hpa", "torr"}, {"hpa", "inhg"}, {"c", "f"}};
  for (const auto& [base, unit] : kPairs) {
    const RunResult there = RunTool({"convert", base, unit, "1.2345678901234", "-98765.4321"});
    ASSERT_EQ(there.status, 0) << there.err;
    const auto mid = Lines(there.out);
    ASSERT_EQ(mid.size(), 2u);
    const RunResult back = RunTool({"convert", unit, base, mid[0], mid[1]});
    const auto end = Lines(back.out);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_NEAR(Read(end[0]), 1.2345678901234, 1e-14) << unit;
    EXPECT_NEAR(Read(end[1]), -98765.4321, 1e-9) << unit;
  }
}

TEST(KalderConvert, ValuesFromStandardInput) {
  RunResult r = RunTool({"convert", "hpa", "torr"}, "1013.25\n  0 \r\n\n-1013.25\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "760\n0\n-760\n");
  // A bad line is named and skipped; the others are still converted.
  r = RunTool({"convert", "c", "f"}, "100\nwarm\n0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "212\n32\n");
  EXPECT_EQ(r.err, "kalder: standard input line 2: not a number: 'warm'\n");
  // No input, no output.
  r = RunTool({"convert", "m", "ft"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace kalder_test
