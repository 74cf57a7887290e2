// Rehearsals with replay alone: a leap second (--leap-at) and a receiver whose
// week counter wrapped (--week-offset -1024), played retimed into monitor as a
// receiver on a serial line, read back by its rows and its clock samples.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "monitor_rows.h"
#include "ntp_shm_reader.h"
#include "receiver_clock.h"
#include "replay_reader.h"
#include "sock_server.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

constexpr std::int64_t kDayMs = 86400 * 1000;

// n epochs of a 1 Hz receiver with a fix, RMC and GGA, on any date (retimed).
std::string OneHertz(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "12%02d%02d.000", i / 60, i % 60);
    text += Checked(std::string("GPRMC,") + t + ",A,4722.72991,N,00832.91006,E,0.0,,260516,,,A");
    text += Checked(std::string("GPGGA,") + t + ",4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,,");
  }
  return text;
}

TEST(KalderRehearsal, ALeapSecondPlayedIsReadBackAsOneWithTheLeapFieldSetThatDay) {
  // The midnight nearest the host's clock, so that every epoch played is
  // within a day of it: its day ends with an inserted second, in the list
  // monitor reads and in replay's --leap-at.
  const std::int64_t now = UtcNowMs();
  const std::int64_t midnight = (now + kDayMs / 2) / kDayMs * kDayMs;
  const std::int64_t leapDay = midnight - kDayMs;
  const std::string dir = TempDir("rehearsal_leap");
  WriteFile(dir + "/leap-seconds.list", LeapListEndingWithASecond(leapDay));
  WriteFile(dir + "/capture.nmea", OneHertz(30));
  const ScratchUnit scratch;
  const int unit = scratch.unit;
  ASSERT_GE(unit, 0) << "no free SHM unit from 100 to 255";
  // The daemon reads each sample as it comes, as chronyd does (one that does
  // not loses those its socket's queue has no room for: the sender never waits).
  SockServer daemon(dir + "/kald.sock");
  std::vector<ChronySockSample> samples;
  std::atomic<bool> done {false};
  std::thread reading([&] {
    while (!done) {
      for (const ChronySockSample& s : daemon.Take()) samples.push_back(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // At the line rate of 19200 baud, 74 ms an epoch: from 15 s before the
  // inserted second on, whatever the moments until the first epoch goes (its
  // time is the host's clock then), the 30 epochs cross it.
  ToolProcess replay({"replay", "--pace", "baud", "--baud", "19200", "--retime", "--shift",
                      std::to_string(midnight - 15000 - now), "--leap-at", StampOf(leapDay).date,
                      dir + "/capture.nmea"});
  const RunResult monitor = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file",
                                     dir + "/leap-seconds.list", "--shm", std::to_string(unit), "--sock",
                                     daemon.Path(), Address(replay)});
  const RunResult played = replay.Finish(60000);
  done = true;
  reading.join();
  for (const ChronySockSample& s : daemon.Take()) samples.push_back(s);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(monitor.status, 1) << monitor.err;  // replay's end hung its terminal up

  // The rows: 23:59:59, 23:59:60 (leap offset still the old one), then the new day.
  const std::vector<Row> rows = ParseRows(monitor.out);
  ASSERT_EQ(rows.size(), 60u) << monitor.err;
  const std::string day = StampOf(leapDay).date, next = StampOf(midnight).date;
  std::size_t sixty = rows.size();
  for (std::size_t i = 0; i < rows.size(); i += 2) {
    if (rows[i].utc.compare(0, 19, day + "T23:59:60") == 0) sixty = i;
  }
  ASSERT_LT(sixty, rows.size()) << monitor.out;
  ASSERT_GE(sixty, 2u) << monitor.out;
  ASSERT_LT(sixty + 2, rows.size()) << monitor.out;
  EXPECT_EQ(rows[sixty - 2].utc.substr(0, 19), day + "T23:59:59");
  EXPECT_EQ(rows[sixty + 1].utc, rows[sixty].utc);  // the GGA of the same epoch
  EXPECT_EQ(rows[sixty + 2].utc.substr(0, 19), next + "T00:00:00");
  EXPECT_EQ(std::stoi(rows[sixty].leap) + 1, std::stoi(rows[sixty + 2].leap));

  // Every epoch's sample, from the socket: the leap field 1 up to the inserted
  // second, 0 after it; the kernel's count repeats 23:59:59 for it.
  ASSERT_EQ(samples.size(), 30u) << monitor.err;
  const std::size_t inserted = sixty / 2;
  std::vector<std::int64_t> seconds;  // the receiver's, as the kernel counts
  for (const ChronySockSample& s : samples) {
    const double receiver = static_cast<double>(s.tv.tv_sec) + s.tv.tv_usec * 1e-6 + s.offset;
    seconds.push_back(static_cast<std::int64_t>(std::floor(receiver + 1e-6)));
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE("epoch " + std::to_string(i) + " of " + std::to_string(inserted) + " (23:59:60)");
    EXPECT_EQ(samples[i].leap, i <= inserted ? 1 : 0);
    if (i == 0) continue;
    EXPECT_EQ(seconds[i] - seconds[i - 1], i == inserted ? 0 : 1);
  }
  EXPECT_EQ(seconds[inserted], midnight / 1000 - 1);
  // The segment holds the last of them, of the new day.
  ShmReader reader(unit);
  const auto last = reader.Read();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->leap, 0);
  EXPECT_EQ(last->clockTimeStampSec, seconds.back());
}

}  // namespace
}  // namespace kalder_test
