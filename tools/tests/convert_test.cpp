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

// Each command line with its exit status and the one line it prints: the result
// on standard output, or the reason on standard error.
TEST(KalderConvert, InputsWithTheirStatusAndLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* line;
  } kCases[] = {
      {{"deg", "rad", "180"}, 0, "3.141592653589793"},
      {{"rad", "deg", "3.141592653589793"}, 0, "180"},
      {{"m", "ftus", "1200"}, 0, "3937"},
      {{"ftus", "m", "3937"}, 0, "1200"},
      {{"ft", "m", "1"}, 0, "0.3048"},
      {{"m", "ft", "0.3048"}, 0, "1"},
      {{"rad", "mil", "3.141592653589793"}, 0, "3200"},
      {{"gon", "deg", "100"}, 0, "90"},
      {{"dms", "rad", "12.34567"}, 0, "0.21960459869114318"},
      {{"dms", "deg", "-30.3"}, 0, "-30.5"},
      {{"rad", "dms", "3.141592653589793"}, 0, "180"},
      {{"hpa", "torr", "1013.25"}, 0, "760"},
      {{"torr", "hpa", "760"}, 0, "1013.25"},
      {{"c", "f", "100"}, 0, "212"},
      {{"c", "f", "-40"}, 0, "-40"},
      {{"f", "c", "32"}, 0, "0"},
      {{"m", "m", "0.1"}, 0, "0.1"},
      // Decimal numbers in every spelling a person uses.
      {{"m", "m", "+5"}, 0, "5"},
      {{"m", "m", ".5"}, 0, "0.5"},
      {{"m", "m", "5."}, 0, "5"},
      {{"m", "m", "-2.5E-3"}, 0, "-0.0025"},
      {{"m", "m", "1e-310"}, 0, "1e-310"},
      // The edges of each range are in it.
      {{"perc", "rad", "100"}, 0, "0"},
      {{"perc", "rad", "-100"}, 0, "3.141592653589793"},
      {{"c", "f", "-273.15"}, 0, "-459.66999999999996"},
      {{"f", "c", "-459.67"}, 0, "-273.15"},
      {{"dms", "deg", "12.5959"}, 0, "12.999722222222223"},
      {{"dms", "deg", "0.0059"}, 0, "0.016388888888888887"},
      {{"dms", "deg", "-900718.5959"}, 0, "-900718.9997222222"},
      // What strtod would read as some number, and text after one.
      {{"deg", "rad", "0x10"}, 2, "kalder: convert: not a decimal number: '0x10' (see 'kalder convert --help')"},
      {{"deg", "rad", "inf"}, 2, "kalder: convert: not a decimal number: 'inf' (see 'kalder convert --help')"},
      {{"deg", "rad", "-nan"}, 2, "kalder: convert: not a decimal number: '-nan' (see 'kalder convert --help')"},
      {{"deg", "rad", "12x"}, 2, "kalder: convert: not a decimal number: '12x' (see 'kalder convert --help')"},
      {{"deg", "rad", "1,5"}, 2, "kalder: convert: not a decimal number: '1,5' (see 'kalder convert --help')"},
      {{"deg", "rad", " 5"}, 2, "kalder: convert: not a decimal number: ' 5' (see 'kalder convert --help')"},
      {{"deg", "rad", "1e"}, 2, "kalder: convert: not a decimal number: '1e' (see 'kalder convert --help')"},
      {{"deg", "rad", "."}, 2, "kalder: convert: not a decimal number: '.' (see 'kalder convert --help')"},
      {{"deg", "rad", ""}, 2, "kalder: convert: not a decimal number: '' (see 'kalder convert --help')"},
      {{"deg", "rad", "1e400"}, 2, "kalder: convert: '1e400' is beyond what a double holds (see 'kalder convert --help')"},
      {{"deg", "rad", "1e-400"}, 2, "kalder: convert: '1e-400' is beyond what a double holds (see 'kalder convert --help')"},
      // Packed DMS: minutes and seconds of 60 read as the next degree or minute.
      {{"dms", "deg", "12.6"}, 2, "kalder: convert: '12.6' is not a packed DMS angle: 60 minutes (D.MMSSs has minutes and seconds below 60) (see 'kalder convert --help')"},
      {{"dms", "deg", "12.3460"}, 2, "kalder: convert: '12.3460' is not a packed DMS angle: 60 seconds (D.MMSSs has minutes and seconds below 60) (see 'kalder convert --help')"},
      {{"dms", "deg", "10.006"}, 2, "kalder: convert: '10.006' is not a packed DMS angle: 60 seconds (D.MMSSs has minutes and seconds below 60) (see 'kalder convert --help')"},
      {{"dms", "rad", "--", "-0.99"}, 2, "kalder: convert: '-0.99' is not a packed DMS angle: 99 minutes (D.MMSSs has minutes and seconds below 60) (see 'kalder convert --help')"},
      {{"dms", "deg", "900719"}, 2, "kalder: convert: '900719' is out of range for dms: more than 900718 degrees (see 'kalder convert --help')"},
      {{"rad", "dms", "1e10"}, 2, "kalder: convert: '1e10' rad is out of range for dms: more than 900718 degrees (see 'kalder convert --help')"},
      // Beyond the domain of the library's arc cosine, below absolute zero, and
      // a result beyond the doubles.
      {{"perc", "rad", "101"}, 2, "kalder: convert: '101' is out of range for perc: a cosine percentage lies within -100 to 100 (see 'kalder convert --help')"},
      {{"perc", "deg", "--", "-100.5"}, 2, "kalder: convert: '-100.5' is out of range for perc: a cosine percentage lies within -100 to 100 (see 'kalder convert --help')"},
      {{"c", "f", "--", "-273.16"}, 2, "kalder: convert: '-273.16' is out of range for c: absolute zero is -273.15 c (see 'kalder convert --help')"},
      {{"f", "c", "--", "-500"}, 2, "kalder: convert: '-500' is out of range for f: absolute zero is -459.67 f (see 'kalder convert --help')"},
      {{"m", "ft", "1e308"}, 2, "kalder: convert: '1e308' m is out of range for ft: the result is beyond what a double holds (see 'kalder convert --help')"},
      // One bad value refuses the command line before anything is printed.
      {{"deg", "rad", "90", "nan", "180"}, 2, "kalder: convert: not a decimal number: 'nan' (see 'kalder convert --help')"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(CommandLine(c.args));
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, std::string(c.line) + "\n");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string(c.line) + "\n");
    }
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
  // Values every unit holds (12.34567 and 99.5959 are packed DMS angles too).
  const std::vector<std::string> kValues = {"0.1", "-7.25", "12.34567", "1e-300", "99.5959"};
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
    const RunResult there = RunTool({"convert", base, unit, "1.2345678901234", "-198.7654321"});
    ASSERT_EQ(there.status, 0) << there.err;
    const auto mid = Lines(there.out);
    ASSERT_EQ(mid.size(), 2u);
    const RunResult back = RunTool({"convert", unit, base, mid[0], mid[1]});
    const auto end = Lines(back.out);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_NEAR(Read(end[0]), 1.2345678901234, 1e-14) << unit;
    EXPECT_NEAR(Read(end[1]), -198.7654321, 1e-12) << unit;
  }
}

TEST(KalderConvert, ValuesFromStandardInput) {
  RunResult r = RunTool({"convert", "hpa", "torr"}, "1013.25\n  0 \r\n\n-1013.25\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "760\n0\n-760\n");
  // A bad line is named and skipped; the others are still converted.
  r = RunTool({"convert", "c", "f"}, "100\nwarm\n0\n-300\n0x10\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "212\n32\n");
  EXPECT_EQ(r.err,
            "kalder: standard input line 2: not a decimal number: 'warm'\n"
            "kalder: standard input line 4: '-300' is out of range for c: absolute zero is -273.15 c\n"
            "kalder: standard input line 5: not a decimal number: '0x10'\n");
  // No input, no output.
  r = RunTool({"convert", "m", "ft"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace kalder_test
