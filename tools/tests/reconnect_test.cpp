// monitor --reconnect: a live source that ends is opened again after the
// back-off's waits (1 s, doubled after each opening that fails, 8 s at most,
// 1 s again once bytes came), the rows and the clock's samples going on; without
// it the end is the run's failure. Every time bound here is a step of that
// back-off or of chronyd's polls, never a guess at the machine's speed.
#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "chronyd.h"
#include "monitor_rows.h"
#include "ntp_shm_reader.h"
#include "replay_reader.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A receiver's TCP bridge of the test's: it listens on one port, stops
// listening (connections refused) and listens on the same port again.
class Bridge {
public:
  ~Bridge() {
    Hang();
    Stop();
  }
  bool Listen(int port) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(port);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 1) != 0) return false;
    socklen_t length = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    return true;
  }
  bool Accept(int timeoutMs) {
    pollfd p = {m_listener, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    m_peer = ::accept(m_listener, nullptr, nullptr);
    return m_peer >= 0;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void Hang() {  // the bridge closes the connection
    if (m_peer >= 0) ::close(m_peer);
    m_peer = -1;
  }
  void Stop() {  // and goes: connecting is refused
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
  }
  std::string Address() const { return "tcp:127.0.0.1:" + std::to_string(m_port); }
  int Port() const { return m_port; }

private:
  int m_listener = -1, m_peer = -1, m_port = 0;
};

// Waits until standard error holds text (a line, with its end).
bool SaysWithin(ToolProcess& p, const std::string& text, int timeoutMs) {
  return p.WaitForOutput([&](const std::string&) { return p.Err().find(text) != std::string::npos; }, timeoutMs);
}

TEST(KalderReconnect, ATcpBridgeThatClosesAndGoesIsConnectedAgainAtTheBackOffsSteps) {
  Bridge bridge;
  ASSERT_TRUE(bridge.Listen(0));
  const std::string at = bridge.Address();
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--reconnect", at});
  ASSERT_TRUE(bridge.Accept(20000)) << monitor.Err();
  // Two epochs, and a sentence the closing cuts off: it must not run into what
  // the next connection brings.
  bridge.Send("$GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*74\r\n"
              "$GPRMC,120001.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*75\r\n"
              "$GPRMC,1200");
  ASSERT_TRUE(monitor.WaitForOutput([](const std::string& out) { return Lines(out).size() == 3; }, 20000))
      << monitor.Err();
  bridge.Hang();
  bridge.Stop();
  ASSERT_TRUE(SaysWithin(monitor, "kalder: " + at + ": the peer closed the connection; trying again in 1 s\n", 20000))
      << monitor.Err();
  // The first opening again is refused: the wait doubles.
  const std::string refused = "kalder: " + at + ": Connection refused; trying again in 2 s\n";
  ASSERT_TRUE(SaysWithin(monitor, refused, 20000)) << monitor.Err();
  const auto said = Clock::now();
  ASSERT_TRUE(bridge.Listen(bridge.Port()));
  // Connected at the opening 2 s on (the next would be 4 s after that), not
  // before: nothing is tried while the back-off waits.
  ASSERT_TRUE(bridge.Accept(20000)) << monitor.Err();
  const long waited = MsSince(said);
  EXPECT_GE(waited, 1500) << monitor.Err();
  EXPECT_LT(waited, 2000 + 4000) << monitor.Err();
  ASSERT_TRUE(SaysWithin(monitor, "kalder: " + at + ": reconnected\n", 20000)) << monitor.Err();
  // A bridge that joins its receiver's stream anywhere: the tail of a sentence
  // first, which is no sentence.
  bridge.Send("E,0.0,,100314,,,A*75\r\n"
              "$GPRMC,120002.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*76\r\n"
              "$GPRMC,120003.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*77\r\n");
  ASSERT_TRUE(monitor.WaitForOutput([](const std::string& out) { return Lines(out).size() == 5; }, 20000))
      << monitor.Err();
  // Bytes came: the next loss waits 1 s again. The stop during that wait ends
  // the run at once, before any opening again.
  bridge.Hang();
  bridge.Stop();
  const std::string lostAgain = "kalder: " + at + ": the peer closed the connection; trying again in 1 s\n";
  ASSERT_TRUE(monitor.WaitForOutput(
      [&](const std::string&) {
        const auto first = monitor.Err().find(lostAgain);
        return first != std::string::npos && monitor.Err().find(lostAgain, first + 1) != std::string::npos;
      },
      20000))
      << monitor.Err();
  monitor.Signal(SIGTERM);
  const RunResult r = monitor.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: stopped by a signal: Terminated \\(tcp:")))
      << r.err;
  // Each reason once per loss; nothing tried after the stop.
  EXPECT_EQ(r.err.find(refused, r.err.find(refused) + 1), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("reconnected"), r.err.find("reconnected")) << r.err;
  std::vector<std::string> utc;
  for (const Row& row : ParseRows(r.out)) utc.push_back(row.utc);
  EXPECT_EQ(utc, (std::vector<std::string>{"2014-03-10T12:00:00.000Z", "2014-03-10T12:00:01.000Z",
                                           "2014-03-10T12:00:02.000Z", "2014-03-10T12:00:03.000Z"}));
  auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary["reconnects"], "1") << r.err;
  EXPECT_EQ(summary["truncated"], "1") << r.err;
  EXPECT_EQ(summary["checksum errors"], "0") << r.err;
  EXPECT_EQ(summary["time rows"], "4") << r.err;
}

TEST(KalderReconnect, APseudoTerminalThatHangsUpEndsTheRunOrIsOpenedAgainByItsLink) {
  // replay plays the built-in capture into a pseudo-terminal behind a link and
  // hangs it up at the end, as an unplugged adapter. Without --reconnect the
  // run ends with status 1 and the reason; with it, monitor waits for the next
  // replay behind the same link and reads it whole, each play's rows once.
  const RunResult reference = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<Row> played = ParseRows(reference.out);
  ASSERT_FALSE(played.empty());
  const long truncated = std::stol(ParseSummary(reference.err).at("truncated"));  // the sample's own
  // Each play's rows whole and in order, plays times over.
  const auto expectPlays = [&played](const std::string& out, std::size_t plays) {
    const std::vector<Row> rows = ParseRows(out);
    ASSERT_EQ(rows.size(), plays * played.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].utc, played[i % played.size()].utc) << i;
  };
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "--reconnect" : "without --reconnect");
    const std::string link = TempDir(reconnect ? "reconnect_pty" : "hangup_pty") + "/gps0";
    std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap", "18", link};
    if (reconnect) args.insert(args.end() - 1, "--reconnect");
    auto play = [&link] { return std::make_unique<ToolProcess>(std::vector<std::string>{
                              "replay", "--pace", "none", "--link", link}); };
    auto first = play();
    ASSERT_FALSE(Address(*first).empty());
    ToolProcess monitor(args);
    ASSERT_EQ(first->Finish(60000).status, 0);
    if (!reconnect) {
      const RunResult r = monitor.Finish(20000);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: the device hung up \\(" + link)))
          << r.err;
      EXPECT_EQ(r.err.find("trying again"), std::string::npos) << r.err;
      expectPlays(r.out, 1);
      EXPECT_EQ(std::stol(ParseSummary(r.err).at("truncated")), truncated) << r.err;
      continue;
    }
    ASSERT_TRUE(SaysWithin(monitor, ": the device hung up; trying again in 1 s\n", 20000)) << monitor.Err();
    // The link went with the replay: the opening again finds nothing.
    ASSERT_TRUE(SaysWithin(monitor, "kalder: " + link + ": No such file or directory; trying again in 2 s\n", 20000))
        << monitor.Err();
    auto second = play();
    ASSERT_FALSE(Address(*second).empty());
    ASSERT_EQ(second->Finish(60000).status, 0) << "monitor never came back";
    ASSERT_TRUE(monitor.WaitForOutput(
        [&](const std::string&) {
          const std::string& err = monitor.Err();
          return err.find("reconnected\n") != std::string::npos &&
                 err.find("hung up; trying again in 1 s", err.find("reconnected\n")) != std::string::npos;
        },
        20000))
        << monitor.Err();
    monitor.Signal(SIGTERM);
    const RunResult r = monitor.Finish(20000);
    EXPECT_EQ(r.status, 0) << r.err;
    expectPlays(r.out, 2);
    auto summary = ParseSummary(r.err);
    EXPECT_EQ(summary["reconnects"], "1") << r.err;
    EXPECT_EQ(std::stol(summary["truncated"]), 2 * truncated) << r.err;
  }
}

TEST(KalderReconnect, IsRefusedForSourcesNothingOpensAgain) {
  // Datagrams have no connection to lose; standard input, a recording and the
  // built-in capture cannot be opened again. A source missing at the start is
  // its own error, as without --reconnect.
  const std::string dir = TempDir("reconnect_refused");
  const std::string file = dir + "/capture.nmea";
  WriteFile(file, "$GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*74\r\n");
  const std::string usage = " (see 'kalder monitor --help')\n";
  const struct {
    std::vector<std::string> source;
    int status;
    std::string err;
  } kCases[] = {
      {{"udp:127.0.0.1:10110"}, 2,
       "kalder: monitor: --reconnect: for a live tcp: source, device or FIFO, not udp:127.0.0.1:10110" + usage},
      {{"--live", "-"}, 2,
       "kalder: monitor: --reconnect: for a live tcp: source, device or FIFO, not standard input" + usage},
      {{file}, 2,
       "kalder: monitor: --reconnect: for a live tcp: source, device or FIFO, not a recording (" + file + ")" + usage},
      {{}, 2,
       "kalder: monitor: --reconnect: for a live tcp: source, device or FIFO, not a recording (built-in sample "
       "capture)" + usage},
      {{dir + "/ttyUSB9"}, 1, "kalder: " + dir + "/ttyUSB9: No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"monitor", "--no-log", "--reconnect"};
    args.insert(args.end(), c.source.begin(), c.source.end());
    SCOPED_TRACE(CommandLine(args));
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(KalderReconnect, ChronydHearsTheFeedAgainWhenItsTcpBridgeComesBack) {
  // replay serves a receiver over TCP, monitor feeds chronyd through SHM and
  // SOCK at once. The bridge goes for two openings again and comes back on the
  // same port: chronyd gets samples taken after the reconnection, with the
  // offset monitor measured. Waits are chronyd's polls (poll 2: 4 s).
  constexpr int kPollMs = 4000;
  const ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0) << "no free SHM unit from 100 to 255";
  const std::string dir = TempDir("reconnect_chronyd");
  const std::string path = dir + "/kald.sock";
  std::string skip;
  Chronyd chronyd(dir,
                  {"refclock SHM " + std::to_string(scratch.unit) + " refid KSHM poll 2 filter 4 precision 1e-3",
                   "refclock SOCK " + path + " refid KSCK poll 2 filter 4 precision 1e-3"},
                  skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const std::string capture = MillisecondCapture(dir);
  auto serve = [&capture](const std::string& listen) {
    return std::make_unique<ToolProcess>(
        std::vector<std::string>{"replay", "--retime", "--loop", "forever", "--listen", listen, capture});
  };
  auto replay = serve("tcp:127.0.0.1:0");
  const std::string at = Address(*replay);
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--reconnect", "--shm",
                       std::to_string(scratch.unit), "--sock", path, at});
  // chronyd selects one of the two; it hears both (reach not 0).
  auto heard = [&](const char* refid) {
    std::vector<std::string> fields = chronyd.Source(refid);
    if (fields.size() < 10 || std::stol(fields[5], nullptr, 8) == 0) fields.clear();
    return fields;
  };
  ASSERT_TRUE(WaitFor([&] {
    monitor.Drain();
    return !heard("KSHM").empty() && !heard("KSCK").empty() &&
           (!chronyd.Selected("KSHM").empty() || !chronyd.Selected("KSCK").empty());
  }, 12 * kPollMs))
      << "never selected: " << chronyd.Log() << monitor.Err();

  replay->Signal(SIGTERM);
  EXPECT_EQ(replay->Finish(20000).status, 0);
  ASSERT_TRUE(SaysWithin(monitor, "kalder: " + at + ": Connection refused; trying again in 2 s\n", 20000))
      << monitor.Err();
  replay = serve(at);
  ASSERT_EQ(Address(*replay), at);
  ASSERT_TRUE(SaysWithin(monitor, "kalder: " + at + ": reconnected\n", 2000 + 4000)) << monitor.Err();
  const auto back = Clock::now();
  // chronyd's LastRx: the age in seconds of the last sample it took. One from
  // before the bridge went is older than the time since it came back.
  std::vector<std::string> shm, sock;
  const bool fresh = WaitFor([&] {
    monitor.Drain();
    shm = heard("KSHM");
    sock = heard("KSCK");
    const double since = MsSince(back) / 1000.0;
    return !shm.empty() && !sock.empty() && std::stod(shm[6]) < since && std::stod(sock[6]) < since;
  }, 4 * kPollMs);
  monitor.Signal(SIGTERM);
  const RunResult m = monitor.Finish(20000);
  replay->Signal(SIGTERM);
  replay->Finish(20000);
  ASSERT_TRUE(fresh) << "no sample since the bridge came back: " << chronyd.Log() << m.err;
  EXPECT_EQ(m.status, 0) << m.err;
  auto summary = ParseSummary(m.err);
  EXPECT_EQ(summary["reconnects"], "1") << m.err;
  // chronyd's measured offset of its last sample and monitor's median, in ms.
  for (const auto& [fields, feed] : {std::make_pair(shm, "SHM"), std::make_pair(sock, "SOCK")}) {
    const auto line = summary.find("offset " + std::string(feed));
    ASSERT_NE(line, summary.end()) << m.err;
    const auto median = line->second.find("median ");
    ASSERT_NE(median, std::string::npos) << line->second;
    EXPECT_NEAR(std::stod(fields[8]) * 1000.0, std::stod(line->second.substr(median + 7)), 5.0) << feed;
  }
}

}  // namespace
}  // namespace kalder_test
