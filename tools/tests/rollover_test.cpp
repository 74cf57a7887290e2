// Week rollovers: a date whole 1024-week cycles before the reference, to within
// a day, is one, on every row. Live, the reference is the host's clock when each
// row is read, and --fix-rollover's dates reach the clock; with --reference it is
// that day; the built-in capture and the shared cold-boot capture are judged
// against their own days. No sample more than a day from the host's clock is
// written, fixed or not.
#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "gps/rollover.h"
#include "monitor_rows.h"
#include "ntp_shm_reader.h"
#include "receiver_clock.h"
#include "receiver_port.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr double kWeek = 604800.0;
constexpr double kCycle = 1024 * kWeek;

TEST(KalderRollover, CyclesAreCountedOnlyWhenTheyLandWithinADay) {
  // GPS seconds. The reference: a point (the host's clock) or a day.
  const kalder_tool::RolloverReference point{2048 * kWeek + 100.0, 2048 * kWeek + 100.0};
  const kalder_tool::RolloverReference day{2048 * kWeek, 2048 * kWeek + 86400.0};
  const struct {
    const char* what;
    double gps;
    const kalder_tool::RolloverReference& reference;
    int cycles;
  } cases[] = {
      {"exactly one cycle behind", 1024 * kWeek + 100.0, point, 1},
      {"one cycle and the leap offsets' 4 s: the week counter's own fault", 1024 * kWeek + 96.0, point, 1},
      {"one cycle less 4 s", 1024 * kWeek + 104.0, point, 1},
      {"a day off the cycle", 1024 * kWeek + 100.0 - 86400.0, point, 1},
      {"a day and a second off", 1024 * kWeek + 100.0 - 86401.0, point, 0},
      {"two cycles", 100.0, point, 2},
      {"the reference itself", 2048 * kWeek + 100.0, point, 0},
      {"a cycle ahead", 3072 * kWeek + 100.0, point, 0},
      {"half a cycle behind", 1536 * kWeek, point, 0},
      {"the day's last second, a cycle back", 1024 * kWeek + 86399.0, day, 1},
      {"a day after the day's end", 1024 * kWeek + 2 * 86400.0, day, 1},
      {"more than a day after it", 1024 * kWeek + 2 * 86400.0 + 1.0, day, 0},
      {"a day before its start", 1024 * kWeek - 86400.0, day, 1},
      {"not a number", std::nan(""), point, 0},
      {"beyond any week", -1e300, point, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kalder_tool::RolloverCycles(c.gps, c.reference), c.cycles) << c.what;
  }
}

struct LiveCase {
  const char* what;
  int cycles;            // the receiver's date this many cycles early,
  std::int64_t aheadMs;  // and this much ahead of the host's clock besides
  const char* suspect;   // with --fix-rollover
};

TEST(KalderRollover, EveryLiveRowIsCheckedAgainstTheHostClockWhenRead) {
  // Receivers whose week counter wrapped, on a serial line, one epoch each. With
  // --fix-rollover every rollover row is moved on and its sample written; the
  // others are more than a day from the host's clock and reach no sample.
  const LiveCase cases[] = {
      {"a cycle behind, on time", 1, 0, "fixed +1\xC3\x97" "1024w"},
      {"a cycle behind, 5 s ahead: past the leap offsets' 4 s", 1, 5000, "fixed +1\xC3\x97" "1024w"},
      {"a cycle behind, 23 h behind", 1, -23 * kHourMs, "fixed +1\xC3\x97" "1024w"},
      {"a cycle behind, 23 h ahead", 1, 23 * kHourMs, "fixed +1\xC3\x97" "1024w"},
      {"two cycles behind", 2, 2000, "fixed +2\xC3\x97" "1024w"},
      {"a cycle and a day and an hour behind", 1, -25 * kHourMs, ""},
      {"a cycle behind, 25 h ahead", 1, 25 * kHourMs, ""},
      {"three days behind, no cycle", 0, -3 * kDayMs, ""},
  };
  const ScratchUnit scratch;
  const int unit = scratch.unit;
  ASSERT_GE(unit, 0) << "no free SHM unit from 100 to 255";
  for (const bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "--fix-rollover" : "no fix");
    ReceiverPort port;
    ASSERT_FALSE(port.name.empty()) << "openpty failed";
    SampleCollector collector(unit);
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--shm",
                                     std::to_string(unit)};
    if (fix) args.push_back("--fix-rollover");
    args.push_back(port.name);
    ToolProcess monitor(args);
    ASSERT_TRUE(WaitFor([&] { return port.Raw(); }, 20000)) << monitor.Err();
    std::vector<std::int64_t> sentMs;  // each case's true time, as the fix makes it
    std::size_t expected = 0;          // samples the collector must have seen
    // An epoch goes out when the next one comes (the last when the line has
    // been idle): its sample first, then its two rows. Each is waited for, so
    // that the collector sees every sample.
    auto epochOut = [&](std::size_t i) {
      const bool rows = monitor.WaitForOutput(
          [i](const std::string& out) { return Lines(out).size() >= 2 * (i + 1) + 1; }, 20000);
      if (fix && *cases[i].suspect != '\0') ++expected;
      return rows && WaitFor([&] { return collector.Samples().size() >= expected; }, 20000);
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const LiveCase& c = cases[i];
      const std::int64_t now = UtcNowMs() + c.aheadMs;
      sentMs.push_back(now - now % 10);  // the hundredths the time field has
      const ReceiverStamp s = StampOf(now - c.cycles * kRolloverMs);
      port.Write(Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A") +
                 Checked("GPGGA," + s.time + ",4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,,"));
      if (i > 0) {
        ASSERT_TRUE(epochOut(i - 1)) << c.what << ": " << monitor.Err();
      }
    }
    ASSERT_TRUE(epochOut(std::size(cases) - 1)) << monitor.Err();
    monitor.Signal(SIGTERM);
    const RunResult r = monitor.Finish(20000);
    collector.Stop();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = ParseRows(r.out);
    ASSERT_EQ(rows.size(), 2 * std::size(cases)) << r.out;
    std::size_t fixedCases = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const LiveCase& c = cases[i];
      const bool rollover = *c.suspect != '\0';
      for (const Row& row : {rows[2 * i], rows[2 * i + 1]}) {
        EXPECT_EQ(row.suspect, fix ? c.suspect : rollover ? "rollover" : "") << c.what << ", " << row.sentence;
      }
      if (!fix || !rollover) continue;
      // The fixed sample: the receiver's true time, to the nanosecond.
      const auto samples = collector.Samples();
      ASSERT_GT(samples.size(), fixedCases) << c.what;
      const kalder_tool::NtpShmTime& t = samples[fixedCases++];
      EXPECT_EQ(t.clockTimeStampSec, sentMs[i] / 1000) << c.what;
      EXPECT_EQ(t.clockTimeStampNSec, static_cast<std::uint32_t>(sentMs[i] % 1000) * 1000000u) << c.what;
    }
    auto summary = ParseSummary(r.err);
    EXPECT_EQ(summary["shm samples"], std::to_string(fixedCases) + " (NTP SHM unit " + std::to_string(unit) + ")");
    // A rollover row left as it is reaches no sample; the three others are
    // samples too far to write, counted, and said once, with the first one's
    // distance.
    EXPECT_EQ(fixedCases, fix ? 5u : 0u);
    EXPECT_EQ(summary["far samples"], "3 (more than a day from the host's clock, not sent)");
    EXPECT_EQ(collector.Samples().size(), fixedCases);
    const std::string said = ": the receiver's time is 7169.0 days behind the host's clock: no such sample goes to the clock";
    ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, r.err.find(said) + 1), std::string::npos) << r.err;
  }
}

TEST(KalderRollover, AReferenceDayTakesDatesWithinADayOfIt) {
  // --reference 2019-04-07: its cycles back are 1999-08-22 and 1980-01-06.
  const struct {
    const char* rmc;  // time and date
    const char* suspect;
    const char* fixed;  // UTC with --fix-rollover
  } cases[] = {
      {"120000.00,A,,,,,,,220899", "rollover", "2019-04-07T12:00:00.000Z"},
      {"003000.00,A,,,,,,,210899", "rollover", "2019-04-06T00:30:00.000Z"},
      {"230000.00,A,,,,,,,200899", "", "1999-08-20T23:00:00.000Z"},
      {"233000.00,A,,,,,,,230899", "rollover", "2019-04-08T23:30:00.000Z"},
      {"010000.00,A,,,,,,,240899", "", "1999-08-24T01:00:00.000Z"},
      {"120000.00,A,,,,,,,060180", "rollover", "2019-04-07T12:00:00.000Z"},
      {"120000.00,A,,,,,,,070419", "", "2019-04-07T12:00:00.000Z"},
      {"120000.00,A,,,,,,,211138", "", "2038-11-21T12:00:00.000Z"},
  };
  const std::string dir = TempDir("rollover_reference");
  std::string capture;
  for (const auto& c : cases) capture += Checked(std::string("GPRMC,") + c.rmc + ",,,A");
  WriteFile(dir + "/in.nmea", capture);
  for (const bool fix : {false, true}) {
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--reference",
                                     "2019-04-07"};
    if (fix) args.push_back("--fix-rollover");
    args.push_back(dir + "/in.nmea");
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ParseRows(r.out);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool rollover = *cases[i].suspect != '\0';
      EXPECT_EQ(rows[i].suspect, !rollover ? "" : !fix ? "rollover"
                                 : i == 5  ? "fixed +2\xC3\x97" "1024w"
                                           : "fixed +1\xC3\x97" "1024w")
          << cases[i].rmc;
      if (fix) {
        EXPECT_EQ(rows[i].utc, cases[i].fixed) << cases[i].rmc;
      }
    }
  }
  // Without --reference a recording is checked against nothing.
  const RunResult plain = RunTool({"monitor", "--no-log", "--format", "tsv", dir + "/in.nmea"});
  for (const Row& row : ParseRows(plain.out)) EXPECT_EQ(row.suspect, "") << row.line;
}

TEST(KalderRollover, CapturesAreJudgedAgainstTheirOwnDays) {
  // The built-in capture against the day it was made (2026-11-28), on any
  // host's day: its two epochs of 2007-04-14 only. Each of its RMC and GGA
  // rows is one line of the table.
  const RunResult sample = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18"});
  ASSERT_EQ(sample.status, 0) << sample.err;
  std::vector<long> flagged;
  for (const Row& row : ParseRows(sample.out)) {
    if (row.suspect == "rollover") flagged.push_back(row.line);
  }
  EXPECT_EQ(flagged, (std::vector<long>{13, 14, 15, 16}));

  const std::string shared = SharedDir() + "/nmea/";
  struct stat st {};
  if (::stat(shared.c_str(), &st) != 0) GTEST_SKIP() << "no receiver captures at " << shared;
  // The cold boot after the 2019 rollover: 1999-08-22 is 2019-04-07 a cycle
  // back. The simulator's capture of the same night has true dates: none.
  const struct {
    const char* capture;
    const char* reference;
    std::size_t rollovers;
  } cases[] = {
      {"april6_2019.log", "2019-04-07", 1},
      {"april6_2019.log", "2019-04-06", 1},
      {"april6_2019.log", "2019-04-10", 0},
      {"gp-320fw-2019-04-06-overflow.log", "2019-04-07", 0},
  };
  for (const auto& c : cases) {
    const RunResult r =
        RunTool({"monitor", "--no-log", "--format", "tsv", "--reference", c.reference, shared + c.capture});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t rollovers = 0;
    for (const Row& row : ParseRows(r.out)) {
      if (row.suspect == "rollover") {
        ++rollovers;
        EXPECT_EQ(row.utc, "1999-08-22T00:02:31.420Z");
      }
    }
    EXPECT_EQ(rollovers, c.rollovers) << c.capture << " --reference " << c.reference;
  }
}

}  // namespace
}  // namespace kalder_test
