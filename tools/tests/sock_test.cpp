// kalder monitor --sock: chrony's SOCK refclock samples, one per epoch with a
// fix and a date of its own, to a daemon that may start after the monitor and
// again under it, or whose socket this user may not write to; a real chronyd
// selecting the source.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "chronyd.h"
#include "monitor/sock_feed.h"
#include "monitor_rows.h"
#include "other_user.h"
#include "receiver_clock.h"
#include "receiver_port.h"
#include "sock_server.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

TEST(SockSample, TheHostClockCutToMicrosecondsAndTheOffsetToTheReceiver) {
  const struct {
    std::int64_t receiveNs, clockNs;
    std::int64_t seconds;
    std::int32_t microseconds;
    double offset;
  } cases[] = {
      // 62.864544 ms after the receiver's second: a serial delay.
      {1483228799312987654, 1483228799250123456, 1483228799, 312987, -0.062863544},
      // The receiver ahead, across a second.
      {1483228799999999999, 1483228800250000000, 1483228799, 999999, 0.250001},
      {-500, 0, -1, 999999, 0.000001},  // before 1970: floored, as a timeval counts
  };
  for (const auto& c : cases) {
    const kalder_tool::SockSample s = kalder_tool::SockSampleOf(c.receiveNs, c.clockNs, 2);
    EXPECT_EQ(s.seconds, c.seconds) << c.receiveNs;
    EXPECT_EQ(s.microseconds, c.microseconds) << c.receiveNs;
    EXPECT_NEAR(s.offset, c.offset, 1e-12) << c.receiveNs;
    EXPECT_EQ(s.pulse, 0);
    EXPECT_EQ(s.leap, 2);
  }
}

// A receiver with a fix on a serial line, its epochs dated now and written one
// at a time; each goes out when the next comes, and its row is printed after
// its sample, so the test waits for rows.
class Receiver {
public:
  explicit Receiver(std::vector<std::string> options) {
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(m_port.name);
    m_monitor = std::make_unique<ToolProcess>(args);
  }
  bool Started() { return !m_port.name.empty() && WaitFor([&] { return m_port.Raw(); }, 20000); }
  // Writes an epoch, the host's clock to the millisecond, and waits for the
  // row of the one before.
  void Epoch() {
    // Never the millisecond of the epoch before: that would be the same epoch.
    m_lastMs = std::max(UtcNowMs(), m_lastMs + 1);
    const ReceiverStamp s = StampOf(m_lastMs, 3);
    m_port.Write(Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A"));
    const std::size_t rows = m_epochs++;
    m_monitor->WaitForOutput([rows](const std::string& out) { return Lines(out).size() >= rows + 1; }, 20000);
  }
  RunResult Stop() {
    m_monitor->Signal(SIGTERM);
    return m_monitor->Finish(20000);
  }
  ToolProcess& Monitor() { return *m_monitor; }

private:
  ReceiverPort m_port;
  std::unique_ptr<ToolProcess> m_monitor;
  std::size_t m_epochs = 0;
  std::int64_t m_lastMs = 0;
};

TEST(KalderMonitorSock, OneSampleAnEpochAcrossTheDaemonsLateStartAndItsRestart) {
  // The daemon is not there at first: the epoch's sample is dropped, said
  // once. Then it binds: samples come, as chrony reads them. Then it dies
  // leaving its socket, and starts again: one epoch finds the old one refused
  // and is dropped, the next connects again.
  const std::string dir = TempDir("sock_restart");
  const std::int64_t today = TodayMs();
  WriteFile(dir + "/leap-seconds.list", LeapListEndingWithASecond(today));
  const std::string path = dir + "/kald.sock";
  Receiver receiver({"--leap-file", dir + "/leap-seconds.list", "--sock", path});
  ASSERT_TRUE(receiver.Started()) << receiver.Monitor().Err();
  receiver.Epoch();  // E0
  receiver.Epoch();  // E1: E0 goes out, nobody there: dropped
  SockServer daemon(path);
  receiver.Epoch();  // E2: E1 goes out, connects, sent
  ASSERT_EQ(daemon.Take().size(), 1u) << receiver.Monitor().Err();
  daemon.Close();    // killed, its socket file left
  receiver.Epoch();  // E3: E2 goes out, refused, dropped
  daemon.Bind();     // started again
  receiver.Epoch();  // E4: E3 goes out, on a new connection
  const RunResult r = receiver.Stop();  // E4 goes out at the stop
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::size_t> sizes;
  const std::vector<ChronySockSample> samples = daemon.Take(&sizes);
  ASSERT_EQ(samples.size(), 2u) << r.err;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ChronySockSample& s = samples[i];
    EXPECT_EQ(sizes[i], 40u);
    EXPECT_EQ(s.magic, 0x534f434b);
    EXPECT_EQ(s.pulse, 0);
    EXPECT_EQ(s.leap, 1);  // the list ends today with an inserted second
    EXPECT_EQ(s.pad, 0);
    EXPECT_GE(s.tv.tv_usec, 0);
    EXPECT_LT(s.tv.tv_usec, 1000000);
    // tv plus offset is the receiver's time, to the millisecond the field has.
    const double receiver = static_cast<double>(s.tv.tv_sec) + s.tv.tv_usec * 1e-6 + s.offset;
    EXPECT_NEAR(receiver * 1000.0, std::round(receiver * 1000.0), 1e-3);
    // The receiver's time is the host's clock when the test wrote it: within
    // an epoch of the first byte's.
    EXPECT_LT(std::fabs(s.offset), 1.0);
  }
  auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary["sock samples"], "3 (" + path + "), reconnects 1, dropped 2") << r.err;
  const std::string said = "kalder: " + path + ": no time daemon reads samples there now; connecting again at each epoch\n";
  ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, r.err.find(said) + 1), std::string::npos) << r.err;
  // What to put in chrony.conf and ntp.toml.
  EXPECT_NE(r.err.find("\n  chrony           refclock SOCK " + path + " refid GPS offset "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n  ntpd-rs          [[source]]\n                   mode = \"sock\"\n                   path = \"" +
                       path + "\"\n                   precision = "),
            std::string::npos)
      << r.err;
}

TEST(KalderMonitorSock, ASocketThisUserMayNotWriteIsSaidOnceWithItsOwnerAndModeAndTheRunGoesOn) {
  // chronyd's socket is root's, srwxr-xr-x: another user's samples are
  // refused (EACCES), dropped, and the rows go on.
  OtherUser other;
  std::string skip;
  if (!FindOtherUser(other, skip)) GTEST_SKIP() << skip;
  const std::string dir = TempDir("sock_denied");
  const std::string path = dir + "/chrony.sock";
  SockServer daemon(path, 0755);
  std::string input;
  for (std::int64_t k = 0; k < 3; ++k) {
    const ReceiverStamp s = StampOf(UtcNowMs() + k * 1000);
    input += Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A");
  }
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--live", "--sock", path, "-"}, input, dir, false,
                      [&other] {
                        if (!other.Become()) ::_exit(125);
                      });
  const RunResult r = monitor.Finish(20000);
  EXPECT_EQ(r.status, 1) << r.err;  // the end of the live stream, not the socket
  EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;  // the header and every row
  const std::string said =
      "kalder: " + path + ": Permission denied (a socket of root, mode srwxr-xr-x); samples are dropped while this user "
      "may not send there\n";
  ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, r.err.find(said) + 1), std::string::npos) << r.err;
  EXPECT_EQ(ParseSummary(r.err)["sock samples"], "0 (" + path + "), reconnects 0, dropped 3") << r.err;
  EXPECT_TRUE(daemon.Take().empty());
}

TEST(KalderMonitorSock, RecordingsAndEmptyPathsAreRefused) {
  const std::string dir = TempDir("sock_refused");
  WriteFile(dir + "/capture.nmea", Checked("GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,010117,,,A"));
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--sock", dir + "/kald.sock", dir + "/capture.nmea"},
       "kalder: monitor: --sock: live sources only, not " + dir + "/capture.nmea (see"},
      {{"--sock", ""}, "kalder: monitor: --sock: expected the path of a socket (see"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"monitor", "--no-log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << CommandLine(args);
    EXPECT_EQ(r.err.substr(0, c.line.size()), c.line) << r.err;
  }
}

}  // namespace
}  // namespace kalder_test
