// monitor's samples read by a real chronyd (-x: the clock is never touched): the
// SOCK refclock selected with the offset monitor measured, a daemon that starts
// after the feed and again under it, and a receiver whose week counter wrapped
// never reaching the clock. Every wait is a number of chronyd's polls (poll 2:
// 4 s) or of the receiver's epochs.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chronyd.h"
#include "monitor_rows.h"
#include "ntp_shm_reader.h"
#include "replay_reader.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

constexpr int kPollMs = 4000;                 // poll 2
constexpr int kSelectMs = 12 * kPollMs;       // chronyd selects a refclock within a few polls
constexpr const char* kPoll = " poll 2 filter 4 precision 1e-3";

// "  offset SOCK      45, median 0.6 ms, ..." of the summary: the median.
double Median(const std::string& err, const std::string& feed) {
  const auto summary = ParseSummary(err);
  const auto line = summary.find("offset " + feed);
  if (line == summary.end()) return NAN;
  const auto at = line->second.find("median ");
  return at == std::string::npos ? NAN : std::stod(line->second.substr(at + 7));
}

TEST(KalderChronydFeed, SockIsSelectedWhenChronydStartsAfterTheFeedAndAgainWhenItRestarts) {
  const std::string dir = TempDir("chronyd_sock");
  const std::string path = dir + "/kald.sock";
  ToolProcess replay({"replay", "--retime", "--loop", "forever", MillisecondCapture(dir)});
  const std::string link = Address(replay);
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--sock", path, link});
  // The feed first: nobody reads its samples yet.
  ASSERT_TRUE(monitor.WaitForOutput([](const std::string& out) { return Lines(out).size() >= 3; }, 20000))
      << monitor.Err();
  std::string skip;
  Chronyd chronyd(dir, {"refclock SOCK " + path + " refid KSCK" + kPoll}, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::vector<std::string> selected;
  auto waitSelected = [&] {
    selected.clear();
    return WaitFor([&] {
      monitor.Drain();
      selected = chronyd.Selected("KSCK");
      return !selected.empty();
    }, kSelectMs);
  };
  ASSERT_TRUE(waitSelected()) << "never selected: " << chronyd.Log() << monitor.Err();
  // Restarted under the feed: its new socket is found at the next epoch.
  std::string why;
  chronyd.Stop();
  ASSERT_TRUE(chronyd.Start(why)) << why;
  ASSERT_TRUE(waitSelected()) << "never selected after the restart: " << chronyd.Log() << monitor.Err();
  monitor.Signal(SIGTERM);
  const RunResult m = monitor.Finish(20000);
  replay.Signal(SIGTERM);
  replay.Finish(20000);
  EXPECT_EQ(m.status, 0) << m.err;
  auto summary = ParseSummary(m.err);
  EXPECT_NE(summary["sock samples"].find("), reconnects 1, dropped "), std::string::npos) << m.err;
  // chronyd's measured offset of its last sample and monitor's median, in ms.
  EXPECT_NEAR(std::stod(selected[8]) * 1000.0, Median(m.err, "SOCK"), 5.0) << m.err;
}

TEST(KalderChronydFeed, AReceiverWhoseWeekCounterWrappedNeverReachesTheClock) {
  // replay's receiver sends dates 1024 weeks early, monitor feeds chronyd
  // through SHM and SOCK at once. Left as they are, its rows are rollovers and
  // give no sample: chronyd hears nothing for three polls. Fixed, every sample
  // is right: chronyd selects the sources and its tracking stays within a
  // second of the host's clock, at every poll.
  const ScratchUnit scratch;
  const int unit = scratch.unit;
  ASSERT_GE(unit, 0) << "no free SHM unit from 100 to 255";
  for (const bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "--fix-rollover" : "no fix");
    const std::string dir = TempDir(fix ? "chronyd_rollover_fixed" : "chronyd_rollover");
    const std::string path = dir + "/kald.sock";
    std::string skip;
    Chronyd chronyd(dir,
                    {"refclock SHM " + std::to_string(unit) + " refid KSHM" + kPoll,
                     "refclock SOCK " + path + " refid KSCK" + kPoll},
                    skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ToolProcess replay({"replay", "--retime", "--week-offset", "-1024", "--loop", "forever", MillisecondCapture(dir)});
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--shm",
                                     std::to_string(unit), "--sock", path};
    if (fix) args.push_back("--fix-rollover");
    args.push_back(Address(replay));
    ToolProcess monitor(args);
    std::vector<std::string> worst;  // the tracking with the largest last offset seen
    double largest = 0.0;
    auto watch = [&] {
      monitor.Drain();
      const auto tracking = chronyd.Tracking();
      if (tracking.size() >= 6 && std::fabs(std::stod(tracking[5])) >= largest) {
        largest = std::fabs(std::stod(tracking[5]));
        worst = tracking;
      }
    };
    if (fix) {
      const bool both = WaitFor([&] {
        watch();
        return !chronyd.Selected("KSHM").empty() || !chronyd.Selected("KSCK").empty();
      }, kSelectMs);
      EXPECT_TRUE(both) << chronyd.Log() << monitor.Err();
      // Three polls more on the source.
      WaitFor([&] {
        watch();
        return false;
      }, 3 * kPollMs);
    } else {
      WaitFor([&] {
        watch();
        return false;
      }, 3 * kPollMs);
      for (const char* refid : {"KSHM", "KSCK"}) {
        const auto source = chronyd.Source(refid);
        ASSERT_GE(source.size(), 10u) << refid;
        EXPECT_EQ(source[5], "0") << refid << ": chronyd heard from it";
      }
    }
    monitor.Signal(SIGTERM);
    const RunResult m = monitor.Finish(20000);
    replay.Signal(SIGTERM);
    replay.Finish(20000);
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_LT(largest, 1.0) << "chronyd's last offset reached " << largest << " s: " << chronyd.Log();
    if (fix && worst.size() >= 6) {
      // The reference time chronyd took is now, not 19.6 years ago.
      EXPECT_NEAR(std::stod(worst[3]), static_cast<double>(std::time(nullptr)), 3600.0) << worst[3];
      EXPECT_LT(std::fabs(std::stod(worst[4])), 1.0) << "system time " << worst[4];
    }
    auto summary = ParseSummary(m.err);
    EXPECT_EQ(summary["far samples"], "0 (more than a day from the host's clock, not sent)") << m.err;
    for (const Row& row : ParseRows(m.out)) {
      if (row.sentence.find("RMC") == std::string::npos) continue;
      EXPECT_EQ(row.suspect, fix ? "fixed +1\xC3\x97" "1024w" : "rollover") << row.line << " " << row.utc;
    }
  }
}

}  // namespace
}  // namespace kalder_test
