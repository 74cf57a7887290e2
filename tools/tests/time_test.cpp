// kalder time: known instants in every form, the leap offset at its steps, the
// inputs it refuses, and round trips from every form an instant is shown in.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <sys/wait.h>
#include <map>

#include <gtest/gtest.h>

#include "tool_process.h"

namespace kalder_test {
namespace {

// "GPS week  1930" ... into {"GPS week": "1930", ...}.
std::map<std::string, std::string> Parse(const std::string& out) {
  // A label may hold single spaces, as "seconds of week" does, so only two spaces in a row end it.
  // The value runs to the end of the line: "leap offset      18 (list)" gives "18 (list)", source
  // included.
  std::map<std::string, std::string> fields;
  for (const auto& line : Lines(out)) {
    const auto gap = line.find("  ");
    // A line without such a gap is no label and value, and is left out of the map.
    if (gap == std::string::npos) continue;
    const auto value = line.find_first_not_of(' ', gap);
    fields[line.substr(0, gap)] = line.substr(value);
  }
  return fields;
}

// kalder time with args, the leap offsets from the test's own IERS list (the
// built-in table agrees).
RunResult RunTime(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"time"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("--leap-file");
  all.push_back(KALDER_TEST_LEAP_LIST);
  return RunTool(all);
}

TEST(KalderTime, KnownInstants) {
  const struct {
    std::vector<std::string> args;
    const char* week;
    const char* sow;
    const char* gps;
    const char* utc;
    const char* leap;
  } kCases[] = {
      // The GPS epoch itself, and the first second of 2017 (offset 18 from then).
      {{"--utc", "1980-01-06T00:00:00"}, "0", "0.000", "0.000", "1980-01-06T00:00:00.000Z", "0 (list)"},
      {{"--utc", "2017-01-01T00:00:00.25Z"}, "1930", "18.250", "1167264018.250", "2017-01-01T00:00:00.250Z", "18 (list)"},
      {{"--gps", "1930", "18.25"}, "1930", "18.250", "1167264018.250", "2017-01-01T00:00:00.250Z", "18 (list)"},
      // The last UTC second before the 2017 leap second still has 17.
      {{"--utc", "2016-12-31T23:59:59.5"}, "1930", "16.500", "1167264016.500", "2016-12-31T23:59:59.500Z", "17 (list)"},
      {{"--gps", "1930", "16.5"}, "1930", "16.500", "1167264016.500", "2016-12-31T23:59:59.500Z", "17 (list)"},
      {{"--utc", "1994-03-23 12:35:19.25"}, "741", "304528.250", "448461328.250", "1994-03-23T12:35:19.250Z", "9 (list)"},
      {{"--nmea", "123519.25", "230394", "--leap", "0"}, "741", "304519.250", "448461319.250", "1994-03-23T12:35:19.250Z", "0 (fixed)"},
      {{"--nmea", "123519.25", "230394"}, "741", "304528.250", "448461328.250", "1994-03-23T12:35:19.250Z", "9 (list)"},
      // The 2019 rollover of the 10-bit week: week 2048 began 2019-04-06 23:59:42 UTC.
      {{"--gps", "2048", "0"}, "2048", "0.000", "1238630400.000", "2019-04-06T23:59:42.000Z", "18 (list)"},
      // Seconds beyond the week carry into the week; negative weeks are before 1980.
      {{"--gps", "2047", "604800"}, "2048", "0.000", "1238630400.000", "2019-04-06T23:59:42.000Z", "18 (list)"},
      {{"--gps", "-1", "604786.005", "--leap", "0"}, "-1", "604786.005", "-13.995", "1980-01-05T23:59:46.005Z", "0 (fixed)"},
      {{"--utc", "2017-01-01T00:00:00", "--leap", "auto"}, "1930", "18.000", "1167264018.000", "2017-01-01T00:00:00.000Z", "18 (list)"},
      {{"--utc", "2017-01-01T00:00:00", "--leap", "-3"}, "1929", "604797.000", "1167263997.000", "2017-01-01T00:00:00.000Z", "-3 (fixed)"},
      // Milliseconds are rounded, and a rounding that reaches the next minute carries,
      // or the next week.
      {{"--gps", "1930", "77.9996"}, "1930", "78.000", "1167264078.000", "2017-01-01T00:01:00.000Z", "18 (list)"},
      {{"--gps", "1930", "604799.9999"}, "1931", "0.000", "1167868800.000", "2017-01-07T23:59:42.000Z", "18 (list)"},
      // The leap second 2016-12-31 23:59:60 is GPS 1167264017 with offset 17, from
      // every form; the seconds either side keep their own names.
      {{"--gps", "1930", "17.5"}, "1930", "17.500", "1167264017.500", "2016-12-31T23:59:60.500Z", "17 (list)"},
      {{"--utc", "2016-12-31T23:59:60.5"}, "1930", "17.500", "1167264017.500", "2016-12-31T23:59:60.500Z", "17 (list)"},
      {{"--nmea", "235960.5", "311216"}, "1930", "17.500", "1167264017.500", "2016-12-31T23:59:60.500Z", "17 (list)"},
      {{"--gps", "1930", "17.9996"}, "1930", "18.000", "1167264018.000", "2017-01-01T00:00:00.000Z", "18 (list)"},
      {{"--gps", "1930", "18.5"}, "1930", "18.500", "1167264018.500", "2017-01-01T00:00:00.500Z", "18 (list)"},
      // A fixed offset knows no leap seconds: the table's second 60 is read as the
      // next minute's first.
      {{"--utc", "2016-12-31T23:59:60.5", "--leap", "17"}, "1930", "17.500", "1167264017.500", "2017-01-01T00:00:00.500Z", "17 (fixed)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(CommandLine(c.args));
    const RunResult r = RunTime(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = Parse(r.out);
    EXPECT_EQ(f["GPS week"], c.week);
    EXPECT_EQ(f["seconds of week"], c.sow);
    EXPECT_EQ(f["GPS seconds"], c.gps);
    EXPECT_EQ(f["UTC"], c.utc);
    EXPECT_EQ(f["leap offset"], c.leap);
  }
}

// The other scales, worked out by hand. TAI - UTC was 29 s in 1995, 32 s in 1999, 33 s from
// 2006, 37 s from 2017. GST week 0 is GPS week 1024; BDT week 0 begins at GPS
// week 1356 and 14 s (2006-01-01 00:00:00 UTC). GLONASS counts Moscow days
// (UTC + 3 h) in the four-year intervals from 1996-01-01: 2016-01-01 begins N4 6
// (1996 + 4 x 5), and 2017-01-01 is its day 366 + 1.
TEST(KalderTime, OtherTimeScales) {
  const struct {
    std::vector<std::string> args;
    const char* gps;  // week and seconds of week
    const char* tai;
    const char* gst;
    const char* bdt;
    const char* glonass;
  } kCases[] = {
      {{"--utc", "2017-01-01T00:00:00.25"}, "1930 18.250", "2017-01-01T00:00:37.250", "906 18.250", "574 4.250",
       "N4 6, day 367, 03:00:00.250"},
      {{"--gst", "906", "18.25"}, "1930 18.250", "2017-01-01T00:00:37.250", "906 18.250", "574 4.250",
       "N4 6, day 367, 03:00:00.250"},
      {{"--bdt", "574", "4.25"}, "1930 18.250", "2017-01-01T00:00:37.250", "906 18.250", "574 4.250",
       "N4 6, day 367, 03:00:00.250"},
      // The leap second: 23:59:60 UTC is 02:59:60 in Moscow; TAI has none.
      {{"--gps", "1930", "17.5"}, "1930 17.500", "2017-01-01T00:00:36.500", "906 17.500", "574 3.500",
       "N4 6, day 367, 02:59:60.500"},
      // The first GST week begins with GPS week 1024, 1999-08-21 23:59:47 UTC
      // (GPS - UTC 13 s), Moscow's 1999-08-22, day 366 + 365 + 365 + 234 of N4 1.
      {{"--gst", "0", "0"}, "1024 0.000", "1999-08-22T00:00:19.000", "0 0.000", "-333 604786.000",
       "N4 1, day 1330, 02:59:47.000"},
      {{"--gst", "905", "604799.9996"}, "1930 0.000", "2017-01-01T00:00:19.000", "906 0.000", "573 604786.000",
       "N4 6, day 367, 02:59:43.000"},
      // The first BDT week, and the end of one as seen from both sides.
      {{"--bdt", "0", "0"}, "1356 14.000", "2006-01-01T00:00:33.000", "332 14.000", "0 0.000",
       "N4 3, day 732, 03:00:00.000"},
      {{"--bdt", "573", "604799.999"}, "1930 13.999", "2017-01-01T00:00:32.999", "906 13.999", "573 604799.999",
       "N4 6, day 367, 02:59:56.999"},
      {{"--gps", "1930", "14"}, "1930 14.000", "2017-01-01T00:00:33.000", "906 14.000", "574 0.000",
       "N4 6, day 367, 02:59:57.000"},
      // GLONASS intervals: Moscow's midnight of 1996-01-01 begins N4 1; the day
      // before is the last, 1461st, of N4 0.
      // (GPS - UTC 10 s, TAI - UTC 29 s; GPS week 834 began 1995-12-31.)
      {{"--utc", "1995-12-31T21:00:00"}, "834 75610.000", "1995-12-31T21:00:29.000", "-190 75610.000",
       "-522 75596.000", "N4 1, day 1, 00:00:00.000"},
      {{"--utc", "1995-12-31T20:59:59.5"}, "834 75609.500", "1995-12-31T21:00:28.500", "-190 75609.500",
       "-522 75595.500", "N4 0, day 1461, 23:59:59.500"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(CommandLine(c.args));
    const RunResult r = RunTime(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = Parse(r.out);
    EXPECT_EQ(f["GPS week"] + " " + f["seconds of week"], c.gps);
    EXPECT_EQ(f["TAI"], c.tai);
    EXPECT_EQ(f["GST week, TOW"], c.gst);
    EXPECT_EQ(f["BDT week, SOW"], c.bdt);
    EXPECT_EQ(f["GLONASS time"], c.glonass);
  }
}

// The last week CENTime holds and the first, where the day's forms once took
// the calendar's days from the weeks alone and ended a week short: every form
// names the same day. Worked out with Hinnant's civil_from_days on the day
// counts (week x 7 + 3657 from 1970, the offset 18 s back): week 2147483647
// begins on GPS 41159253-09-07, a Sunday; week -2147483648 on -41155294-04-29.
TEST(KalderTime, TheFirstAndLastWeeksAgreeInEveryForm) {
  const struct {
    std::vector<std::string> args;
    const char* utc;
    const char* ordinal;
    const char* weekday;
    const char* tai;
    const char* glonass;
  } kCases[] = {
      {{"--gps", "2147483647", "0"}, "41159253-09-06T23:59:42.000Z", "41159253-249", "Saturday",
       "41159253-09-07T00:00:19.000", "N4 10289315, day 616, 02:59:42.000"},
      {{"--gps", "2147483647", "604799"}, "41159253-09-13T23:59:41.000Z", "41159253-256", "Saturday",
       "41159253-09-14T00:00:18.000", "N4 10289315, day 623, 02:59:41.000"},
      {{"--gps", "-2147483648", "0"}, "-41155294-04-28T23:59:42.000Z", "-41155294-118", "Saturday",
       "-41155294-04-29T00:00:19.000", "N4 -10289322, day 850, 02:59:42.000"},
      {{"--gps", "-2147483648", "604799"}, "-41155294-05-05T23:59:41.000Z", "-41155294-125", "Saturday",
       "-41155294-05-06T00:00:18.000", "N4 -10289322, day 857, 02:59:41.000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(CommandLine(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--leap", "18"});
    const RunResult r = RunTime(args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = Parse(r.out);
    EXPECT_EQ(f["UTC"], c.utc);
    EXPECT_EQ(f["day of year"], c.ordinal);
    EXPECT_EQ(f["day of week"], c.weekday);
    EXPECT_EQ(f["TAI"], c.tai);
    EXPECT_EQ(f["GLONASS time"], c.glonass);
  }
}

// Each command line with its exit status and one line it prints: a line of the
// standard output, or the one line of standard error.
TEST(KalderTime, InputsWithTheirStatusAndLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* line;
  } kCases[] = {
      // A date alone is its midnight; the forms shown of one instant.
      {{"--utc", "2017-01-01"}, 0, "UTC              2017-01-01T00:00:00.000Z"},
      {{"--gps", "1930", "18.25"}, 0, "week mod 1024    906 (rollover 1)"},
      {{"--gps", "1930", "18.25"}, 0, "day of year      2017-001"},
      {{"--gps", "1930", "18.25"}, 0, "day of week      Sunday"},
      {{"--gps", "1930", "18.25"}, 0, "Unix seconds     1483228800.250"},
      {{"--gps", "1930", "18.25"}, 0, "MJD              57754.000002894"},
      {{"--gps", "-1", "604786.005", "--leap", "0"}, 0, "week mod 1024    1023 (rollover -1)"},
      {{"--utc", "2016-02-29T12:00:00"}, 0, "day of year      2016-060"},
      {{"--utc", "2000-12-31"}, 0, "day of year      2000-366"},
      {{"--utc", "1970-01-01"}, 0, "day of week      Thursday"},
      {{"--utc", "1970-01-01"}, 0, "MJD              40587.000000000"},
      {{"--utc", "1969-12-31T23:59:59.5"}, 0, "Unix seconds     -0.500"},
      {{"--utc", "1969-12-31T23:59:59.5"}, 0, "MJD              40586.999994213"},
      // A leap second: its day's ordinal and weekday, the next second's number.
      {{"--gps", "1930", "17.5"}, 0, "day of year      2016-366"},
      {{"--gps", "1930", "17.5"}, 0, "day of week      Saturday"},
      {{"--gps", "1930", "17.5"}, 0, "Unix seconds     1483228800.500"},
      {{"--gps", "1930", "17.5"}, 0, "MJD              57754.000005787"},
      // Second 60 only where the table has a leap second, also under --leap N.
      {{"--utc", "2016-12-31T23:59:60.5"}, 0, "UTC              2016-12-31T23:59:60.500Z"},
      {{"--utc", "2015-06-30T23:59:60"}, 0, "UTC              2015-06-30T23:59:60.000Z"},
      {{"--nmea", "235960", "300615"}, 0, "UTC              2015-06-30T23:59:60.000Z"},
      {{"--doy", "2016-366T23:59:60.5"}, 0, "UTC              2016-12-31T23:59:60.500Z"},
      {{"--utc", "2016-12-31T12:00:60"}, 2, "kalder: time: --utc: no leap second at '2016-12-31T12:00:60' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--utc", "2017-06-30T23:59:60"}, 2, "kalder: time: --utc: no leap second at '2017-06-30T23:59:60' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--utc", "2017-06-30T23:59:60", "--leap", "18"}, 2, "kalder: time: --utc: no leap second at '2017-06-30T23:59:60' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--nmea", "235960.5", "300617"}, 2, "kalder: time: --nmea: no leap second at '235960.5 300617' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--nmea", "120060", "311216"}, 2, "kalder: time: --nmea: no leap second at '120060 311216' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--doy", "2017-181T23:59:60"}, 2, "kalder: time: --doy: no leap second at '2017-181T23:59:60' in the leap-second list: second 60 is only 23:59:60 of a day that ends with one (see 'kalder time --help')"},
      {{"--utc", "2016-12-31T23:59:61"}, 2, "kalder: time: --utc: expected YYYY-MM-DD[THH:MM:SS[.fff]], not '2016-12-31T23:59:61' (see 'kalder time --help')"},
      {{"--utc", "2017-01-01T12:00"}, 2, "kalder: time: --utc: expected YYYY-MM-DD[THH:MM:SS[.fff]], not '2017-01-01T12:00' (see 'kalder time --help')"},
      // The day of the year.
      {{"--doy", "2016-366"}, 0, "UTC              2016-12-31T00:00:00.000Z"},
      {{"--doy", "2017-001T12:00:00.25Z"}, 0, "UTC              2017-01-01T12:00:00.250Z"},
      {{"--doy", "2017-366"}, 2, "kalder: time: --doy: no such day: '2017-366' (2017 has 365 days) (see 'kalder time --help')"},
      {{"--doy", "2017-000"}, 2, "kalder: time: --doy: no such day: '2017-000' (the days of a year count from 001) (see 'kalder time --help')"},
      {{"--doy", "2017-01-01"}, 2, "kalder: time: --doy: expected YYYY-DDD[THH:MM:SS[.fff]], not '2017-01-01' (see 'kalder time --help')"},
      // Unix seconds and MJD, decimal numbers within the weeks CENTime holds.
      {{"--unix", "1483228800.25"}, 0, "UTC              2017-01-01T00:00:00.250Z"},
      {{"--unix", "-0.5"}, 0, "UTC              1969-12-31T23:59:59.500Z"},
      {{"--mjd", "57754.000002894"}, 0, "UTC              2017-01-01T00:00:00.250Z"},
      {{"--mjd", "44244"}, 0, "UTC              1980-01-06T00:00:00.000Z"},
      {{"--mjd", "-1.5"}, 0, "UTC              1858-11-15T12:00:00.000Z"},
      {{"--unix", "0x10"}, 2, "kalder: time: --unix: not a decimal number: '0x10' (see 'kalder time --help')"},
      {{"--unix", "-1e20"}, 2, "kalder: time: --unix: '-1e20' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--mjd", "nan"}, 2, "kalder: time: --mjd: not a decimal number: 'nan' (see 'kalder time --help')"},
      {{"--gps", "1930", "inf"}, 2, "kalder: time: --gps SOW: not a decimal number: 'inf' (see 'kalder time --help')"},
      // The week modulo 1024: the latest full week that begins before the
      // reference date ends (2016-12-31 is in week 1929, 2017-01-01 begins 1930;
      // 2019-04-06, the Saturday before the 2019 rollover, ends 18 s into 2048).
      {{"--gps1024", "906", "18.25", "--reference", "2017-06-01"}, 0, "GPS week         1930"},
      {{"--gps1024", "906", "18.25", "--reference", "2017-01-01"}, 0, "GPS week         1930"},
      {{"--gps1024", "906", "18.25", "--reference", "2016-12-30"}, 0, "GPS week         906"},
      {{"--gps1024", "0", "5", "--reference", "2019-04-06"}, 0, "GPS week         2048"},
      {{"--gps1024", "1023", "0", "--reference", "2019-04-07"}, 0, "GPS week         2047"},
      {{"--gps1024", "1024", "0"}, 2, "kalder: time: --gps1024 WEEK: 1024 is out of range [0, 1023] (see 'kalder time --help')"},
      {{"--gps1024", "906"}, 2, "kalder: time: --gps1024: needs WEEK and SOW (see 'kalder time --help')"},
      {{"--gps1024", "1", "0", "--reference", "2017-02-30"}, 2, "kalder: time: --reference: no such day: '2017-02-30' (February 2017 has 28 days) (see 'kalder time --help')"},
      {{"--gps1024", "1", "0", "--reference", "2017-2-30"}, 2, "kalder: time: --reference: expected a date YYYY-MM-DD, not '2017-2-30' (see 'kalder time --help')"},
      {{"--utc", "2017-01-01", "--reference", "2017-01-01"}, 2, "kalder: time: --reference: only with --gps1024 (see 'kalder time --help')"},
      {{"--unix", "0", "--mjd", "0"}, 2, "kalder: time: give only one of --gps, --gps1024, --gst, --bdt, --utc, --doy, --nmea, --unix and --mjd (see 'kalder time --help')"},
      // A form that is right for a day that does not exist says so.
      {{"--utc", "2017-02-29"}, 2, "kalder: time: --utc: no such day: '2017-02-29' (February 2017 has 28 days) (see 'kalder time --help')"},
      {{"--utc", "2017-13-01T00:00:00"}, 2, "kalder: time: --utc: no such day: '2017-13-01T00:00:00' (there is no month 13) (see 'kalder time --help')"},
      {{"--utc", "2017-01-00"}, 2, "kalder: time: --utc: no such day: '2017-01-00' (the days of a month count from 01) (see 'kalder time --help')"},
      {{"--utc", "2016-02-29"}, 0, "UTC              2016-02-29T00:00:00.000Z"},
      {{"--nmea", "123519.25", "290226"}, 2, "kalder: time: --nmea: no such day: '290226' (February 2026 has 28 days) (see 'kalder time --help')"},
      {{"--nmea", "123519.25", "011326"}, 2, "kalder: time: --nmea: no such day: '011326' (there is no month 13) (see 'kalder time --help')"},
      {{"--nmea", "123519.25", "0102"}, 2, "kalder: time: --nmea: expected a date DDMMYY, not '0102' (see 'kalder time --help')"},
      // Every input whose GPS week would not fit 32 bits is refused, as --unix's
      // are; the last week and the first still are instants.
      {{"--gps", "1930", "1e20"}, 2, "kalder: time: --gps: '1930 1e20' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--gps", "2147483647", "604800"}, 2, "kalder: time: --gps: '2147483647 604800' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--gps", "2147483647", "604799.9996"}, 2, "kalder: time: --gps: '2147483647 604799.9996' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--gps", "2147483647", "604799.999"}, 0, "GPS week         2147483647"},
      {{"--gps", "-2147483648", "0"}, 0, "GPS week         -2147483648"},
      {{"--gps1024", "1023", "1e300"}, 2, "kalder: time: --gps1024: '1023 1e300' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--gst", "2147482624", "0"}, 2, "kalder: time: --gst: '2147482624 0' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--gst", "2147482623", "0"}, 0, "GPS week         2147483647"},
      {{"--bdt", "2147482291", "604786"}, 2, "kalder: time: --bdt: '2147482291 604786' is out of range (its GPS week would not fit 32 bits) (see 'kalder time --help')"},
      {{"--bdt", "2147482291", "604785.999"}, 0, "GPS week         2147483647"},
      {{"--gst", "906"}, 2, "kalder: time: --gst: needs WEEK and TOW (see 'kalder time --help')"},
      {{"--bdt", "x", "0"}, 2, "kalder: time: --bdt WEEK: not an integer: 'x' (see 'kalder time --help')"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(CommandLine(c.args));
    const RunResult r = RunTime(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      const auto lines = Lines(r.out);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string(c.line) + "\n");
    }
  }
}

// With no form given the tool takes the present instant. The offset is fixed at 18, so the
// expected value does not depend on a leap-second list.
TEST(KalderTime, NowIsTheSystemClock) {
  const std::time_t before = std::time(nullptr);
  const RunResult r = RunTool({"time", "--leap", "18"});
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  auto f = Parse(r.out);
  const double gps = std::stod(f["GPS seconds"]);
  // 315964800 is the Unix time of the GPS epoch, 3657 days of 86400 s. Taking it off and adding
  // the 18 s of offset turns Unix seconds into GPS seconds.
  EXPECT_GE(gps, static_cast<double>(before) - 315964800.0 + 18.0);
  EXPECT_LE(gps, static_cast<double>(after) - 315964800.0 + 18.0);
  EXPECT_EQ(f["leap offset"], "18 (fixed)");
}

// A time of day without a date is placed on the current UTC day. Midnight is asked for because it
// makes the expected text just the date and zeros.
TEST(KalderTime, NmeaWithoutDateIsToday) {
  const RunResult r = RunTool({"time", "--nmea", "000000", "--leap", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Read after the tool has finished, so a midnight between the two gives different dates, which
  // the check below turns into a skip.
  const std::time_t now = std::time(nullptr);
  std::tm utc {};
  // The day must be the UTC one; local time would give another date for part of the day in most
  // time zones.
  gmtime_r(&now, &utc);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &utc);
  auto f = Parse(r.out);
  // Unless the test runs across midnight.
  if (f["UTC"].substr(0, 10) != today) GTEST_SKIP() << "ran across UTC midnight";
  EXPECT_EQ(f["UTC"], std::string(today) + "T00:00:00.000Z");
}

// One run prints an instant in all its forms; each form that can be given back is fed to a second
// run, which must arrive at the same instant. No list is passed, so both runs use the tool's own
// default for the leap offset.
TEST(KalderTime, EveryFormNamesTheSameInstant) {
  // The instants sit close to edges: 1999-08-21T23:59:47 and 2019-04-06T23:59:42 are the first
  // seconds of weeks 1024 and 2048, 2008-12-31T23:59:59.999 is the last millisecond before a leap
  // second, and 2079 is the last year of the two-digit window.
  for (const char* utc : {"1980-01-06T00:00:00.001", "1999-08-21T23:59:47.000",
                          "2008-12-31T23:59:59.999", "2012-06-30T12:00:00.500",
                          "2019-04-06T23:59:42.000", "2026-11-28T23:59:41.250",
                          "2079-12-31T23:59:59.000"}) {
    SCOPED_TRACE(utc);
    const RunResult there = RunTool({"time", "--utc", utc});
    ASSERT_EQ(there.status, 0) << there.err;
    auto a = Parse(there.out);
    EXPECT_EQ(a["UTC"], std::string(utc) + "Z");
    // Every form that names an instant names this one.
    const std::vector<std::vector<std::string>> kBack = {
        {"--gps", a["GPS week"], a["seconds of week"]},
        {"--unix", a["Unix seconds"]},
        {"--mjd", a["MJD"]},
        {"--doy", a["day of year"] + a["UTC"].substr(10)},
        {"--gps1024", a["week mod 1024"].substr(0, a["week mod 1024"].find(' ')), a["seconds of week"],
         "--reference", a["UTC"].substr(0, 10)},
    };
    // The MJD survives the trip because its nine decimals are steps of 86.4 microseconds, finer
    // than the millisecond shown. The week modulo 1024 needs the instant's own UTC date as
    // reference: week 1024 begins 13 s before the end of 1999-08-21, so that date must already
    // give 1024 and not 0.
    for (const auto& form : kBack) {
      std::vector<std::string> args = {"time"};
      args.insert(args.end(), form.begin(), form.end());
      SCOPED_TRACE(form[0] + " " + form[1]);
      const RunResult back = RunTool(args);
      ASSERT_EQ(back.status, 0) << back.err;
      auto b = Parse(back.out);
      EXPECT_EQ(b["UTC"], a["UTC"]);
      // Compared besides the UTC text, since two runs could agree on UTC and still apply different
      // offsets on the way to GPS time.
      EXPECT_EQ(b["GPS seconds"], a["GPS seconds"]);
      // The text includes the source in brackets, so both runs must also name the same origin for
      // the offset.
      EXPECT_EQ(b["leap offset"], a["leap offset"]);
    }
  }
}

TEST(KalderTime, AnExpiredListIsNamedAndWarnedOnce) {
  const std::string dir = TempDir("time_expired");
  // Expires 2030-01-01 (NTP 4102444800).
  WriteFile(dir + "/old.list", "#@\t4102444800\n2272060800\t10\n3692217600\t37\n");
  RunResult r = RunTool({"time", "--utc", "2040-01-01T00:00:00", "--leap-file", dir + "/old.list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Parse(r.out)["leap offset"], "18 (expired)");
  EXPECT_EQ(r.err, "kalder: warning: " + dir +
                       "/old.list expired on 2030-01-01;\n"
                       "kalder: GPS-UTC after that is its last offset, a guess (marked 'expired')\n");
  r = RunTool({"time", "--utc", "2029-12-31T23:59:59.999", "--leap-file", dir + "/old.list"});
  EXPECT_EQ(Parse(r.out)["leap offset"], "18 (list)");
  EXPECT_EQ(r.err, "");
  // The built-in table has an expiry too.
  r = RunTool({"time", "--gps", "3000", "0", "--leap-file", dir + "/old.list"});
  EXPECT_EQ(Parse(r.out)["leap offset"], "18 (expired)");

  // In monitor: every row after the expiry says so, and the warning comes once.
  const std::string rows =
      "$GPRMC,120000.00,A,,,,,,,311229,,,A*6C\r\n$GPRMC,120000.00,A,,,,,,,010130,,,A*65\r\n"
      "$GPRMC,120001.00,A,,,,,,,010130,,,A*64\r\n";
  r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file", dir + "/old.list", "-"}, rows);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> sources;
  for (const auto& line : Lines(r.out)) sources.push_back(line.substr(0, line.find('\t')) + " " + Tabs(line).at(7));
  EXPECT_EQ(sources, (std::vector<std::string>{"line leap_source", "1 list", "2 expired", "3 expired"}));
  std::size_t warnings = 0;
  for (std::size_t at = 0; (at = r.err.find("expired on 2030-01-01", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_EQ(warnings, 1u) << r.err;
}

// Writing to /dev/full fails for want of space, as a full disk would. The tool must report that in
// its exit status, or a script would take the missing output for success.
TEST(KalderTime, OutputThatCannotBeWrittenFails) {
  // A shell is needed for the redirections, and the quotes keep a tool path with spaces in one
  // piece.
  const int status = std::system((std::string("'") + ToolPath() + "' time --leap 18 > /dev/full 2>/dev/null").c_str());
  // The exit status has a meaning only if the shell ended normally, so this is checked before it
  // is taken out.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// First two lookups in a short but valid list, then files that must be refused: some for their
// text, others for what they are or how large they are.
TEST(KalderTime, LeapListIsReadAndChecked) {
  const std::string dir = TempDir("time_leap_list");
  // A list that stops in 2009 (TAI-UTC 34, GPS-UTC 15): later instants keep 15.
  WriteFile(dir + "/short.list",
            "#@\t3913697664\n"
            "2272060800\t10\t# 1 Jan 1972\n"
            "3345062400\t33\t# 1 Jan 2006\n"
            "3439756800\t34\t# 1 Jan 2009\n");
  // 2020 lies after the last entry but before the list's expiry in January 2024, so the offset is
  // 34 - 19 = 15 and is still marked as coming from the list.
  RunResult r = RunTool({"time", "--utc", "2020-01-01T00:00:00", "--leap-file", dir + "/short.list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Parse(r.out)["leap offset"], "15 (list)");
  // One second before the 2009 entry takes effect, the 2006 entry still holds: 33 - 19 = 14.
  r = RunTool({"time", "--utc", "2008-12-31T23:59:59", "--leap-file", dir + "/short.list"});
  EXPECT_EQ(Parse(r.out)["leap offset"], "14 (list)");

  // Each text breaks one rule and names its message. Lines count from 1. Text after the two
  // numbers is refused unless it is a '#' comment, as in the list above, and entries must go
  // forward in time.
  const struct {
    const char* text;
    const char* error;
  } kBad[] = {
      {"", "no leap-second entries"},
      {"# only comments\n", "no leap-second entries"},
      {"2272060800 ten\n", "line 1 is not 'NTP-seconds TAI-UTC'"},
      {"2272060800 10 extra\n", "line 1 has text after TAI-UTC"},
      {"3439756800 34\n3345062400 33\n", "line 2 is not later than the line before"},
      {"12 10\n", "line 1 is out of range"},
      {"#@ soon\n2272060800 10\n", "line 1 is not '#@ NTP-seconds'"},
  };
  for (const auto& b : kBad) {
    SCOPED_TRACE(b.text);
    WriteFile(dir + "/bad.list", b.text);
    // No instant is given, so the present one would be shown; the list must be refused all the
    // same.
    r = RunTool({"time", "--leap-file", dir + "/bad.list"});
    // A file that cannot be used gives status 1, where arguments that are refused give 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalder: " + dir + "/bad.list: " + b.error + "\n");
  }
  // Only a regular file of at most 1 MiB is read: no device, FIFO or huge file.
  WriteFile(dir + "/huge.list", std::string((1 << 20) + 1, '#'));
  // Reading /dev/zero would never come to an end, so it has to be turned down for its type. A
  // directory gets the same message.
  for (const auto& [path, error] : std::vector<std::pair<std::string, std::string>>{
           {"/dev/zero", "not a regular file"},
           {dir, "not a regular file"},
           {dir + "/huge.list", "larger than 1 MiB, not a leap-second list"}}) {
    r = RunTool({"time", "--leap-file", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalder: " + path + ": " + error + "\n");
  }
}

}  // namespace
}  // namespace kalder_test
