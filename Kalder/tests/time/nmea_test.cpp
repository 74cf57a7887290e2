// CENTime from NMEA 0183 time (hhmmss.sss) and date (ddmmyy) fields.
#include <kalder/CENTime.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::uint64_t Bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

CENTime FromNmea(const char* time, const char* date) {
  CENTime t(1, 1.0, 18);
  t.SetTimeUTC_NMEA0183(time, date);
  return t;
}

// What the texts must read as: the fields handed to SetTimeUTC, before any carry.
struct NmeaCase {
  const char* time;
  const char* date;
  int day, month, year, hour, minute;
  double second;
};

std::ostream& operator<<(std::ostream& os, const NmeaCase& c) {
  return os << "time \"" << c.time << "\" date \"" << c.date << "\"";
}

TEST(CENTimeNmea, TimeAndDateTexts) {
  const NmeaCase cases[] = {
      {"123519.25", "230394", 23, 3, 1994, 12, 35, 19.25},
      {"123519", "230394", 23, 3, 1994, 12, 35, 19.0},
      {"081433.591", "120180", 12, 1, 1980, 8, 14, 33.591},
      {"235959.999", "311279", 31, 12, 2079, 23, 59, 59.999},
      {"000000", "010180", 1, 1, 1980, 0, 0, 0.0},
      {"000000", "311299", 31, 12, 1999, 0, 0, 0.0},
      {"000000", "010100", 1, 1, 2000, 0, 0, 0.0},
      {"000000", "311279", 31, 12, 2079, 0, 0, 0.0},
      // Fields with the rest of the sentence after them, as pointers into it.
      {"123519.25,A,4807.038,N", "230394,003.1,W*6A", 23, 3, 1994, 12, 35, 19.25},
      {"000231.42\r\n", "220899\r\n", 22, 8, 1999, 0, 2, 31.42},
      // Short, signed and spaced fields read as the C library reads numbers.
      {"1235", "0101", 0, 1, 2001, 0, 12, 35.0},
      {" +123519.5", " 230394", 23, 3, 1994, 12, 35, 19.5},
      {"-123519", "-10180", -1, -1, 1920, -12, -35, -19.0},
      {"0x1p4", "230394", 23, 3, 1994, 0, 0, 16.0},
      // No number: 0, so midnight and day 0 of month 0 of 2000.
      {"", "", 0, 0, 2000, 0, 0, 0.0},
      {"abc", "xyz", 0, 0, 2000, 0, 0, 0.0},
      {",,V", ",", 0, 0, 2000, 0, 0, 0.0},
      {".", "-", 0, 0, 2000, 0, 0, 0.0},
      {"--5", "+-5", 0, 0, 2000, 0, 0, 0.0},
      // The capture with the receiver's broken year.
      {"000231.099", "2208-1", 0, 22, 2008, 0, 2, 31.099},
      // Numbers too large for the fields: an hour that fits an int carries into
      // the days; beyond it, and infinities and NaN, read as no number.
      {"99999999999", "99999999999", 9999999, 99, 1999, 9999999, 99, 99.0},
      {"1e300", "99999999999999999999", 0, 0, 2000, 0, 0, 0.0},
      {"-1e300", "-99999999999999999999", 0, 0, 2000, 0, 0, 0.0},
      {"inf", "21474836480000", 0, 0, 2000, 0, 0, 0.0},
      {"-infinity", "-21474836490000", 0, 0, 2000, 0, 0, 0.0},
      {"nan", "230394", 23, 3, 1994, 0, 0, 0.0},
      {"21474836480000", "230394", 23, 3, 1994, 0, 0, 0.0},
      {"21474836470000", "21474836479999", INT_MAX, 99, 1999, INT_MAX, 0, 0.0},
      {"-21474836480000", "-21474836489999", INT_MIN, -99, 1901, INT_MIN, 0, 0.0},
      {"1e400", "230394", 23, 3, 1994, 0, 0, 0.0},
      {"1e-400", "230394", 23, 3, 1994, 0, 0, 0.0},
  };
  for (const NmeaCase& c : cases) {
    SCOPED_TRACE(c);
    CENTime want(0, 0.0, 0);
    want.SetTimeUTC(c.day, c.month, c.year, c.hour, c.minute, c.second, 0);
    const CENTime got = FromNmea(c.time, c.date);
    EXPECT_EQ(got.m_nWeek, want.m_nWeek);
    // The second of the texts is t - h * 10000 - m * 100, rounded each time.
    EXPECT_NEAR(got.m_dSecOfWeek, want.m_dSecOfWeek, 1e-6);
    EXPECT_EQ(got.m_nLeapSeconds, 0);
  }
}

// The time text's fields in the documented order of operations, each difference
// rounded on its own, then SetTimeUTC: the value must have these bits exactly.
CENTime ByTheArithmetic(const char* time, int day, int month, int year) {
  double t = std::strtod(time, nullptr);
  double h = std::trunc(t / 10000.0);
  if (!(h >= INT_MIN && h <= INT_MAX)) t = h = 0.0;
  t = t - static_cast<double>(static_cast<std::int64_t>(h) * 10000);
  const double m = std::trunc(t / 100.0);
  const double second = t - static_cast<double>(static_cast<std::int64_t>(m) * 100);
  CENTime want(0, 0.0, 0);
  want.SetTimeUTC(day, month, year, static_cast<int>(h), static_cast<int>(m), second, 0);
  return want;
}

// Times with fractions of every length, nines that round up to the next second,
// minute or hour, values one ulp either side of whole hours and minutes, and
// signed, exponent and out-of-range forms.
TEST(CENTimeNmea, TimeTextsGiveTheBitsOfTheirArithmetic) {
  std::mt19937_64 rng(2026);
  std::vector<std::string> texts = {"235959.999999999999", "235959.9999999999999", "129999.99999999999",
                                    "005959.99999999999", "000059.99999999999", "1e5", "-123519.25",
                                    "21474836479999.99", "-21474836489999.99", "0x1.8p10"};
  char buf[40];
  for (int i = 0; i < 100000; ++i) {
    std::string t = std::to_string(rng() % 240000);
    if (rng() % 4 != 0) {
      t += '.';
      const int n = static_cast<int>(rng() % 17);
      for (int k = 0; k < n; ++k) t += rng() % 2 ? '9' : static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(t);
    double near = static_cast<double>(rng() % 2400) * (rng() % 2 ? 100.0 : 10000.0);
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) near = std::nextafter(near, rng() % 2 ? 1e9 : -1e9);
    std::snprintf(buf, sizeof buf, "%.17g", near);
    texts.push_back(buf);
  }
  for (const std::string& text : texts) {
    const CENTime got = FromNmea(text.c_str(), "311299");
    const CENTime want = ByTheArithmetic(text.c_str(), 31, 12, 1999);
    ASSERT_EQ(got.m_nWeek, want.m_nWeek) << text;
    ASSERT_EQ(Bits(got.m_dSecOfWeek), Bits(want.m_dSecOfWeek)) << text;
  }
}

TEST(CENTimeNmea, KnownInstants) {
  const CENTime a = FromNmea("123519.25", "230394");
  EXPECT_EQ(a.m_nWeek, 741);
  EXPECT_EQ(a.m_dSecOfWeek, 304519.25);
  EXPECT_EQ(a.m_nLeapSeconds, 0);

  int day, month, year, hour, minute;
  double second;
  FromNmea("235959.999", "311279").GetTimeUTC(day, month, year, hour, minute, second);
  EXPECT_EQ(year, 2079);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 31);
  EXPECT_EQ(hour, 23);
  EXPECT_EQ(minute, 59);
  EXPECT_NEAR(second, 59.999, 1e-6);

  // The seconds of the time text in their order of operations, to the bit.
  const double rest = 235959.999 - 230000.0;
  CENTime want(0, 0.0, 0);
  want.SetTimeUTC(31, 12, 2079, 23, 59, rest - 5900.0, 0);
  const CENTime late = FromNmea("235959.999", "311279");
  EXPECT_EQ(late.m_nWeek, want.m_nWeek);
  EXPECT_EQ(Bits(late.m_dSecOfWeek), Bits(want.m_dSecOfWeek));

  FromNmea("000000", "").GetTimeUTC(day, month, year, hour, minute, second);
  EXPECT_EQ(year * 10000 + month * 100 + day, 19991130);
}

// Both texts' defaults come from the system clock's UTC date and time of day.
TEST(CENTimeNmea, NullTextsKeepTheCurrentDateOrTimeOfDay) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CENTime before;
    const CENTime nullDate = FromNmea("123519.25", nullptr);
    const CENTime nullTime = FromNmea(nullptr, "230394");
    const CENTime bothNull = FromNmea(nullptr, nullptr);
    const CENTime after;
    int d0, mo0, y0, h0, mi0, d1, mo1, y1, h1, mi1;
    double s0, s1;
    before.GetTimeUTC(d0, mo0, y0, h0, mi0, s0);
    after.GetTimeUTC(d1, mo1, y1, h1, mi1, s1);
    if (d0 != d1) continue;  // midnight passed: try again

    CENTime want(0, 0.0, 0);
    want.SetTimeUTC(d0, mo0, y0, 12, 35, 19.25, 0);
    EXPECT_EQ(nullDate.m_nWeek, want.m_nWeek);
    EXPECT_EQ(nullDate.m_dSecOfWeek, want.m_dSecOfWeek);
    EXPECT_EQ(nullDate.m_nLeapSeconds, 0);

    // 1994-03-23 at the current time of day, in whole seconds.
    CENTime lo(0, 0.0, 0), hi(0, 0.0, 0);
    lo.SetTimeUTC(23, 3, 1994, h0, mi0, s0, 0);
    hi.SetTimeUTC(23, 3, 1994, h1, mi1, s1, 0);
    EXPECT_GE(nullTime.GetGPSTime(), lo.GetGPSTime());
    EXPECT_LE(nullTime.GetGPSTime(), hi.GetGPSTime());
    EXPECT_EQ(nullTime.m_dSecOfWeek, std::floor(nullTime.m_dSecOfWeek));
    EXPECT_EQ(nullTime.m_nLeapSeconds, 0);

    EXPECT_GE(bothNull.GetGPSTime(), before.GetGPSTime());
    EXPECT_LE(bothNull.GetGPSTime(), after.GetGPSTime());
    return;
  }
  FAIL() << "the UTC date changed on every attempt";
}

// The decimal point is '.' whatever LC_NUMERIC the host has set.
TEST(CENTimeNmea, DecimalPointIgnoresTheHostLocale) {
#ifdef _WIN32
  const bool set = std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr;
#else
  char dir[] = "/tmp/kalder-locale-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string make =
      std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  const bool made = std::system(make.c_str()) == 0;
  setenv("LOCPATH", dir, 1);
  const bool set = made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  std::system((std::string("rm -rf ") + dir).c_str());
#endif
  if (!set) GTEST_SKIP() << "no German locale could be made here";
  EXPECT_EQ(std::atof("0.5"), 0.0);  // the C library now stops at '.'

  const CENTime t = FromNmea("123519.25", "230394");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(t.m_nWeek, 741);
  EXPECT_EQ(t.m_dSecOfWeek, 304519.25);
}

TEST(CENTimeNmea, LeapOffsetBecomesZero) {
  CENTime t(2000, 5.0, 18);
  int day, month, year, hour, minute;
  double second;
  t.GetTimeUTC(day, month, year, hour, minute, second);
  EXPECT_EQ(t.m_nLeapSeconds, 18);
  t.SetTimeUTC_NMEA0183("000000", "010120");
  EXPECT_EQ(t.m_nLeapSeconds, 0);
}

// ---- real receiver captures ---------------------------------------------------

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, sep)) out.push_back(field);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The expected time of every RMC sentence in the captures, from its .expected.tsv.
TEST(CENTimeNmea, RealCapturesGiveTheExpectedTimes) {
  // The captures live beside the clone, not in it: a clone alone skips this.
  const char* shared = std::getenv("KALDER_SHARED_DIR");
  if (shared == nullptr || *shared == '\0') GTEST_SKIP() << "KALDER_SHARED_DIR is not set";
  const std::string dir = std::string(shared) + "/nmea/";
  if (!std::ifstream(dir + "README.md")) GTEST_SKIP() << "no receiver captures in " << dir;
  const std::map<std::string, int> captures = {
      {"april6_2019", 2},   {"gp-320fw-2019-04-06-overflow", 20},
      {"mtk-3301", 11},     {"garmin48", 7},
      {"bu353-glonass", 19}, {"neo-m8n", 23},
      {"furuno_gl_ga", 16}, {"quectel-eg25-g", 23},
  };
  int checked = 0;
  for (const auto& [name, wantRows] : captures) {
    SCOPED_TRACE(name);
    const std::vector<std::string> log = ReadLines(dir + name + ".log");
    const std::vector<std::string> tsv = ReadLines(dir + name + ".log.expected.tsv");
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(static_cast<int>(tsv.size()), wantRows + 1);
    const std::vector<std::string> header = Split(tsv[0], '\t');
    std::map<std::string, size_t> col;
    for (size_t i = 0; i < header.size(); ++i) col[header[i]] = i;

    for (size_t r = 1; r < tsv.size(); ++r) {
      const std::vector<std::string> row = Split(tsv[r], '\t');
      const size_t lineNo = std::stoul(row.at(col.at("line_number")));
      SCOPED_TRACE(testing::Message() << "line " << lineNo);
      ASSERT_LE(lineNo, log.size());
      std::string sentence = log[lineNo - 1];
      if (!sentence.empty() && sentence.back() == '\r') sentence.pop_back();
      const std::vector<std::string> fields = Split(sentence, ',');
      ASSERT_GT(fields.size(), 9u);
      ASSERT_EQ(fields[1], row.at(col.at("time_field")));
      ASSERT_EQ(fields[9], row.at(col.at("date_field")));

      // As separate texts, and as pointers into the sentence.
      const CENTime t = FromNmea(fields[1].c_str(), fields[9].c_str());
      const size_t timeAt = sentence.find(',') + 1;
      size_t dateAt = timeAt;
      for (int i = 1; i < 9; ++i) dateAt = sentence.find(',', dateAt) + 1;
      const CENTime inPlace = FromNmea(sentence.c_str() + timeAt, sentence.c_str() + dateAt);
      EXPECT_EQ(inPlace.m_nWeek, t.m_nWeek);
      EXPECT_EQ(Bits(inPlace.m_dSecOfWeek), Bits(t.m_dSecOfWeek));

      const std::string& week = row.at(col.at("gps_week"));
      if (week.empty()) continue;  // a malformed date: any value, but a defined one
      EXPECT_EQ(t.m_nWeek, std::stoi(week));
      EXPECT_NEAR(t.m_dSecOfWeek, std::stod(row.at(col.at("seconds_of_week"))), 0.0005);
      EXPECT_EQ(t.m_nLeapSeconds, 0);

      int day, month, year, hour, minute;
      double second;
      t.GetTimeUTC(day, month, year, hour, minute, second);
      char iso[40];
      std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%06.3fZ", year, month, day,
                    hour, minute, second);
      EXPECT_EQ(iso, row.at(col.at("utc_iso8601")));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 120);  // every row but the one with a broken date
}

}  // namespace
