// The host's sentence model on its own: the scanner whatever the blocks it is
// fed, the calendar over two centuries, and the rewriting of --retime.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/calendar.h"
#include "gps/retime.h"
#include "gps/scanner.h"

namespace kalder_test {
namespace {

using namespace kalder_tool;

// Keeps its own copy of the text, so the results of one run can still be compared with another's
// after the scan is over. Equality covers all five fields: two scans that agree on text and status
// but differ in a line number or an offset count as different.
struct Found {
  std::string text;
  std::int64_t line;
  std::uint64_t begin, lineBegin;
  SentenceStatus status;
  bool operator==(const Found& o) const {
    return text == o.text && line == o.line && begin == o.begin && lineBegin == o.lineBegin && status == o.status;
  }
};

struct Collector {
  std::vector<Found> found;
  void OnSentence(const ScannedSentence& s) {
    found.push_back({std::string(s.text), s.line, s.begin, s.lineBegin, s.status});
  }
  void OnFrame(const ScannedFrame&) {}
};

TEST(SentenceScanner, FindsEverySentenceWhateverTheBlocks) {
  const std::string rmc = "$GPRMC,120000.00,A,4722.7,N,00832.9,E,0.0,,100314,,,A*70";
  const std::string gga = "$GPGGA,120000.00,4722.7,N,00832.9,E,1,08,0.9,450.0,M,48.0,M,,*67";
  const std::string bad = "$GPGLL,4722.7,N,00832.9,E,120000.00,A,A*6F";  // its checksum is 6E
  const std::string overlong = "$GPTXT," + std::string(300, 'x');
  const std::string stream = "# a comment\n" + rmc + gga + "\r\n" +  // glued: the GGA begins mid-line
                             "$POLYN,TIME,RESTART\r" +                 // no checksum, bare CR
                             bad + "\n" +                              // a wrong checksum
                             "$GPGGA,1200" + std::string(1, '\0') + "00\n" +  // cut by a NUL
                             overlong + "$" + rmc.substr(1) + "\r\n" + "$GPZDA,1200*4";  // cut at the end
  Collector whole;
  SentenceScanner<Collector> one(whole);
  one.Feed(stream.data(), stream.size());
  one.Finish();
  const std::vector<std::pair<std::string, SentenceStatus>> expected = {
      {rmc, SentenceStatus::Good},
      {gga, SentenceStatus::Good},
      {"$POLYN,TIME,RESTART", SentenceStatus::NoChecksum},
      {bad, SentenceStatus::BadChecksum},
      {"$GPGGA,1200", SentenceStatus::Truncated},
      {overlong.substr(0, SentenceScanner<Collector>::kMaxSentence), SentenceStatus::Truncated},
      {rmc, SentenceStatus::Good},
      {"$GPZDA,1200*4", SentenceStatus::Truncated},
  };
  ASSERT_EQ(whole.found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(whole.found[i].text, expected[i].first);
    EXPECT_EQ(whole.found[i].status, expected[i].second);
  }
  EXPECT_EQ(whole.found[1].line, 2);
  EXPECT_EQ(whole.found[1].lineBegin, whole.found[0].begin);  // the same line as the RMC
  EXPECT_EQ(whole.found[1].begin, whole.found[0].begin + rmc.size());
  EXPECT_EQ(whole.found[2].line, 3);
  EXPECT_EQ(whole.found[3].line, 4);  // after a bare CR
  EXPECT_EQ(stream.substr(whole.found[6].begin, rmc.size()), rmc);

  for (std::size_t block = 1; block <= 67; ++block) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Collector pieces;
    SentenceScanner<Collector> scanner(pieces);
    for (std::size_t at = 0; at < stream.size(); at += block) {
      scanner.Feed(stream.data() + at, std::min(block, stream.size() - at));
    }
    scanner.Finish();
    EXPECT_TRUE(pieces.found == whole.found);
    EXPECT_EQ(scanner.IgnoredBytes(), one.IgnoredBytes());
  }
}

TEST(Calendar, EveryDayOfTwoCenturiesToItsCountAndBack) {
  std::int64_t days = DaysFromCivil({1900, 1, 1});
  EXPECT_EQ(days, -25567);
  EXPECT_EQ(DaysFromCivil({1980, 1, 6}), 3657);
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        const CivilDate d{year, month, day};
        ASSERT_EQ(DaysFromCivil(d), days) << year << "-" << month << "-" << day;
        ASSERT_TRUE(CivilFromDays(days) == d) << days;
        ++days;
      }
    }
  }
  EXPECT_TRUE(CivilFromDays(-1) == (CivilDate{1969, 12, 31}));
  // Far from 1970, where CENTime's weeks end (week 2147483647 ends on
  // 41159253-09-13, week -2147483648 begins on -41155294-04-29), and at the
  // edges of the 400-year cycles: counts from Hinnant's days_from_civil.
  const struct {
    CivilDate date;
    std::int64_t days;
  } kFar[] = {
      {{41159253, 9, 13}, 15032389192}, {{-41155294, 4, 28}, -15032381880}, {{2369, 12, 31}, 146096},
      {{2370, 1, 1}, 146097},           {{1600, 2, 29}, -135081},           {{0, 2, 29}, -719469},
      {{-1, 12, 31}, -719529},          {{2147483647, 12, 31}, 784351576776}, {{-2147483648, 1, 1}, -784353015833},
  };
  for (const auto& c : kFar) {
    EXPECT_EQ(DaysFromCivil(c.date), c.days) << c.date.year;
    EXPECT_TRUE(CivilFromDays(c.days) == c.date) << c.days;
  }
  EXPECT_TRUE(AddDays({2016, 12, 31}, 1) == (CivilDate{2017, 1, 1}));
  EXPECT_TRUE(AddDays({2024, 3, 1}, -1) == (CivilDate{2024, 2, 29}));
  for (const auto& [year, leap] : std::vector<std::pair<int, bool>>{
           {1900, false}, {1980, true}, {2000, true}, {2023, false}, {2024, true}, {2100, false}}) {
    EXPECT_EQ(IsLeapYear(year), leap) << year;
  }
  EXPECT_FALSE(IsRealDate({2023, 2, 29}));
  EXPECT_EQ(YearOfTwoDigits(80), 1980);
  EXPECT_EQ(YearOfTwoDigits(79), 2079);
  EXPECT_EQ(YearOfTwoDigits(0), 2000);
  EXPECT_EQ(YearOfTwoDigits(100), -1);
}

TEST(Retime, TimeAndDateToTheFieldsPrecisionWithTheChecksumMadeAgain) {
  // 2026-12-26 04:05:06.789 UTC.
  const RetimedUtc utc{{2026, 12, 26}, ((4 * 60 + 5) * 60 + 6) * 1000 + 789};
  struct Case {
    std::string in;
    bool checksum;
    std::string out;
  } cases[] = {
      {"$GPRMC,235959.25,A,4722.7,N,00832.9,E,0.0,,311299,,,A*73", true,
       "$GPRMC,040506.78,A,4722.7,N,00832.9,E,0.0,,261226,,,A*7F"},
      {"$GPRMC,235959,V,,,,,,,,,,N*52", true, "$GPRMC,040506,V,,,,,,,,,,N*54"},  // no date stays none
      {"$GPGGA,235959.1,4722.7,N,00832.9,E,1,08,0.9,450.0,M,48.0,M,,*54", true,
       "$GPGGA,040506.7,4722.7,N,00832.9,E,1,08,0.9,450.0,M,48.0,M,,*54"},
      {"$GNGLL,4722.7,N,00832.9,E,235959.0000,A,A*72", true, "$GNGLL,4722.7,N,00832.9,E,040506.7890,A,A*72"},
      {"$GPZDA,235959.00,31,12,1999,00,00*6E", true, "$GPZDA,040506.78,26,12,2026,00,00*6F"},
      {"$GPZDA,235959.00,,,,00,00*67", true, "$GPZDA,040506.78,,,,00,00*6E"},
      {"$GPRMC,235959.000,A,4722.7,N,00832.9,E,0.0,,311299,,,A", false,
       "$GPRMC,040506.789,A,4722.7,N,00832.9,E,0.0,,261226,,,A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const SentenceKind* kind = TimeKindOf(c.in);
    ASSERT_NE(kind, nullptr);
    std::string out;
    AppendRetimed(out, c.in, *kind, c.checksum, utc);
    EXPECT_EQ(out, c.out);
    if (c.checksum) {
      EXPECT_EQ(CheckSentence(out, true), SentenceStatus::Good);
    }
  }
}

TEST(Retime, ALeapSecondAndAWeekOffsetAreWrittenAsAReceiverWritesThem) {
  // The host's clock (ms since 1970) through each rule, into an RMC and a ZDA.
  const RetimeRule none;
  RetimeRule leap;
  leap.leap = true;
  leap.leapDay = {2016, 12, 31};
  RetimeRule wrapped;
  wrapped.weekOffset = -1024;
  RetimeRule both = leap;
  both.weekOffset = -1024;
  const struct {
    const char* what;
    std::int64_t hostMs;
    const RetimeRule& rule;
    const char* rmc;
    const char* zda;
  } cases[] = {
      {"no rule", 1483228800500, none, "$GPRMC,000000.50,A,4722.7,N,00832.9,E,0.0,,010117,,,A*77",
       "$GPZDA,000000.50,01,01,2017,00,00*67"},
      {"the leap day's last second", 1483228799500, leap, "$GPRMC,235959.50,A,4722.7,N,00832.9,E,0.0,,311216,,,A*76",
       "$GPZDA,235959.50,31,12,2016,00,00*66"},
      {"the inserted second", 1483228800500, leap, "$GPRMC,235960.50,A,4722.7,N,00832.9,E,0.0,,311216,,,A*7C",
       "$GPZDA,235960.50,31,12,2016,00,00*6C"},
      {"its end", 1483228800999, leap, "$GPRMC,235960.99,A,4722.7,N,00832.9,E,0.0,,311216,,,A*79",
       "$GPZDA,235960.99,31,12,2016,00,00*69"},
      {"a second behind from then on", 1483228801500, leap,
       "$GPRMC,000000.50,A,4722.7,N,00832.9,E,0.0,,010117,,,A*77", "$GPZDA,000000.50,01,01,2017,00,00*67"},
      {"a day later, still a second behind", 1483315200000, leap,
       "$GPRMC,235959.00,A,4722.7,N,00832.9,E,0.0,,010117,,,A*73", "$GPZDA,235959.00,01,01,2017,00,00*63"},
      {"a day before: nothing", 1483142400500, leap, "$GPRMC,000000.50,A,4722.7,N,00832.9,E,0.0,,311216,,,A*77",
       "$GPZDA,000000.50,31,12,2016,00,00*67"},
      {"1024 weeks back", 1554595351420, wrapped, "$GPRMC,000231.42,A,4722.7,N,00832.9,E,0.0,,220899,,,A*7A",
       "$GPZDA,000231.42,22,08,1999,00,00*60"},
      {"both: the leap second 1024 weeks back", 1483228800250, both,
       "$GPRMC,235960.25,A,4722.7,N,00832.9,E,0.0,,170597,,,A*75", "$GPZDA,235960.25,17,05,1997,00,00*6F"},
  };
  const std::string rmc = "$GPRMC,120000.00,A,4722.7,N,00832.9,E,0.0,,010100,,,A*77";
  const std::string zda = "$GPZDA,120000.00,01,01,2000,00,00*67";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RetimedUtc utc = RetimedUtcOf(c.hostMs, c.rule);
    std::string out;
    AppendRetimed(out, rmc, *TimeKindOf(rmc), true, utc);
    EXPECT_EQ(out, c.rmc);
    out.clear();
    AppendRetimed(out, zda, *TimeKindOf(zda), true, utc);
    EXPECT_EQ(out, c.zda);
  }
}

}  // namespace
}  // namespace kalder_test
