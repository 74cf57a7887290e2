// kalder replay as a host meets it: a capture played into a pseudo-terminal, a
// FIFO, TCP clients or UDP datagrams, read back by kalder monitor, whose rows must
// be those of monitor on the capture itself. Network traffic stays on 127.0.0.1.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "monitor_rows.h"
#include "replay_reader.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> kMonitor = {"monitor", "--no-log", "--format", "tsv", "--leap", "18"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void ExpectSameRows(const std::string& expectedOut, const std::string& actualOut) {
  const auto expected = ParseRows(expectedOut);
  const auto actual = ParseRows(actualOut);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const Row &e = expected[i], &a = actual[i];
    SCOPED_TRACE("row " + std::to_string(i) + ", line " + std::to_string(e.line));
    EXPECT_EQ(a.line, e.line);
    EXPECT_EQ(a.sentence, e.sentence);
    // A capture's rows before its first date are dated from it back; a live
    // reader, which cannot wait for it, has only the host's date for them.
    EXPECT_EQ(a.dateSource, e.dateSource == "following" ? "host" : e.dateSource);
    if (e.dateSource == "host" || e.dateSource == "following") {
      // Before any dated sentence the host's date: a live reader's is the one
      // nearest its clock, a capture's that of the clock at the start, which
      // differ by a day when the host is 12 hours off the capture's time of day.
      EXPECT_EQ(a.utc.substr(10), e.utc.substr(10));
      continue;
    }
    EXPECT_EQ(a.utc, e.utc);
    EXPECT_EQ(a.gps, e.gps);
  }
}

// Plays capture (empty: the built-in sample) with replayArgs, reads the output
// with monitor at the address replay prints (or at readAt), and returns both runs.
struct Pair {
  RunResult replay, monitor;
};

Pair PlayAndRead(const std::vector<std::string>& replayArgs, const std::string& readAt = {}) {
  ToolProcess replay(With({"replay"}, replayArgs));
  const std::string at = readAt.empty() ? Address(replay) : readAt;
  Pair r;
  r.monitor = RunTool(With(kMonitor, {at}));
  r.replay = replay.Finish(60000);
  return r;
}

std::vector<std::string> SharedCaptures() {
  std::vector<std::string> paths;
  const std::string dir = SharedDir() + "/nmea";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) paths.push_back(dir + "/" + name);
    }
    ::closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(KalderReplay, PseudoTerminalRowsEqualMonitorOnTheCapture) {
  // The sample, and every real capture beside the clone (gpsd's comment headers and
  // all): played as fast as monitor reads, the bytes must arrive whole and in order.
  std::vector<std::string> captures = {""};
  for (const auto& path : SharedCaptures()) captures.push_back(path);
  if (captures.size() == 1) std::printf("note: no real captures in %s/nmea; the sample only\n", SharedDir().c_str());
  for (const auto& capture : captures) {
    SCOPED_TRACE(capture.empty() ? "built-in sample" : capture);
    const RunResult reference = RunTool(capture.empty() ? kMonitor : With(kMonitor, {capture}));
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::vector<std::string> args = {"--pace", "none"};
    if (!capture.empty()) args.push_back(capture);
    const Pair r = PlayAndRead(args);
    EXPECT_EQ(r.replay.status, 0) << r.replay.err;
    // replay's end hangs the terminal up: monitor's live source ended.
    EXPECT_EQ(r.monitor.status, 1) << r.monitor.err;
    EXPECT_TRUE(std::regex_search(r.monitor.err, std::regex("(^|\n)kalder monitor: the device hung up \\(")))
        << r.monitor.err;
    EXPECT_TRUE(std::regex_search(r.replay.err, std::regex("(^|\n)kalder replay: end of input"))) << r.replay.err;
    EXPECT_EQ(ParseSummary(r.replay.err).at("clients"), "1");
    EXPECT_EQ(ParseSummary(r.monitor.err).at("bytes read"), ParseSummary(r.replay.err).at("bytes sent"));
    ExpectSameRows(reference.out, r.monitor.out);
  }
}

TEST(KalderReplay, FifoGetsTheStreamOnceItsReaderCame) {
  // The sample, and a capture many times what the FIFO holds: every byte, as
  // fast as the reader takes them.
  const std::string dir = TempDir("replay_fifo");
  const std::string fifo = dir + "/nmea.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const RunResult reference = RunTool(kMonitor);
  const Pair r = PlayAndRead({"--pace", "none", "--to", fifo}, fifo);
  EXPECT_EQ(r.replay.status, 0) << r.replay.err;
  ExpectSameRows(reference.out, r.monitor.out);

  std::string large;
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  while (large.size() < 1000000) large += sample;
  WriteFile(dir + "/large.nmea", large);
  const Pair big = PlayAndRead({"--pace", "none", "--to", fifo, dir + "/large.nmea"}, fifo);
  EXPECT_EQ(big.replay.status, 0) << big.replay.err;
  EXPECT_EQ(ParseSummary(big.monitor.err).at("bytes read"), std::to_string(large.size()));
}

TEST(KalderReplay, TerminalAtTheLineRate) {
  // --to a terminal at --pace baud: every byte, no sooner than the line rate
  // allows (37796 bytes of 10 bits at 115200 baud, halved: 1.6 s), and the
  // terminal's own settings back afterwards.
  int master = -1, slave = -1;
  char name[256] = {};
  termios cooked {};
  cfmakeraw(&cooked);
  cooked.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(::openpty(&master, &slave, name, &cooked, nullptr), 0);
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const auto start = Clock::now();
  ToolProcess replay({"replay", "--to", name, "--pace", "baud", "--baud", "115200", "--speed", "2"});
  std::string got;
  char buffer[4096];
  while (got.size() < sample.size()) {
    pollfd p = {master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1) << got.size() << " bytes";
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
    replay.Drain();
  }
  const RunResult r = replay.Finish(20000);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, sample);
  EXPECT_GE(seconds, 37796 * 10 / 115200.0 / 2);
  termios after {};
  ::tcgetattr(slave, &after);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  ::close(master);
  ::close(slave);
}

TEST(KalderReplay, ACaptureThatComesSlowlyIsPlayedAsItComes) {
  // A writer that sends the first epochs and then waits (a receiver's program,
  // a FIFO's writer): what came is played, before the writer says more or
  // closes. And the end of what it says is the end of the capture.
  const std::string first =
      "$GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*74\r\n"
      "$GPRMC,120001.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*75\r\n";
  const std::string rest = "$GPRMC,120002.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A*76\r\n";
  const std::string dir = TempDir("replay_slow_input");
  const std::string fifo = dir + "/capture.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool viaFifo : {false, true}) {
    SCOPED_TRACE(viaFifo ? "a FIFO" : "standard input");
    ToolProcess replay({"replay", "--pace", "none", "--to", "-", viaFifo ? fifo : "-"}, "", "", true);
    int w = -1;
    if (viaFifo) {
      w = ::open(fifo.c_str(), O_WRONLY);  // once replay has it open
      ASSERT_GE(w, 0);
      ASSERT_EQ(::write(w, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    } else {
      ASSERT_TRUE(replay.Write(first));
    }
    // The last epoch is whole once the capture has said nothing for a moment.
    EXPECT_TRUE(replay.WaitForOutput([&](const std::string& out) { return out == first; }, 20000))
        << replay.Out().size() << " bytes";
    if (viaFifo) {
      ASSERT_EQ(::write(w, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      ::close(w);
    } else {
      ASSERT_TRUE(replay.Write(rest));
      replay.CloseStdin();
    }
    const RunResult r = replay.Finish(20000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, first + rest);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^kalder replay: end of input"))) << r.err;
    EXPECT_EQ(ParseSummary(r.err).at("epochs"), "3");
  }
}

TEST(KalderReplay, APseudoTerminalReaderThatNeverReadsIsDroppedAfterFiveSeconds) {
  // A host that opened the port and hung: after 5 s without progress it is
  // dropped, as a TCP client is, and the play goes on to its end.
  ToolProcess replay({"replay", "--pace", "none"});
  const std::string pty = Address(replay);
  const int fd = ::open(pty.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const auto opened = Clock::now();
  const RunResult r = replay.Finish(60000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count();
  ::close(fd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kalder replay: the reader of " + pty + " dropped: took nothing for 5 s\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder replay: end of input"))) << r.err;
  EXPECT_GE(took, 4500);
}

TEST(KalderReplay, KalderLogPlaysBackTheBytesItRecorded) {
  // monitor -> log -> replay -> monitor: the same rows, whether the log holds text
  // or hexadecimal blocks; of a two-port log, --port picks one port's blocks.
  const std::string dir = TempDir("replay_log");
  const RunResult reference = RunTool(kMonitor);
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex log" : "text log");
    const std::string log = dir + (hex ? "/hex.log" : "/text.log");
    std::vector<std::string> args = {"monitor", "--fresh", "--log", log, "--format", "tsv", "--leap", "18"};
    if (hex) args.push_back("--hex");
    const RunResult first = RunTool(args);
    ASSERT_EQ(first.status, 0) << first.err;
    ExpectSameRows(reference.out, first.out);
    const Pair r = PlayAndRead({"--pace", "none", log});
    EXPECT_EQ(r.replay.status, 0) << r.replay.err;
    EXPECT_NE(r.replay.err.find("(Kalder log)"), std::string::npos) << r.replay.err;
    ExpectSameRows(first.out, r.monitor.out);
  }

  // Port 1 gets the sample, port 2 a small stream of its own, in the same log.
  const std::string log = dir + "/two.log";
  const std::string other = Checked("GPZDA,120000.00,10,03,2014,00,00") + Checked("GPZDA,120001.00,10,03,2014,00,00");
  ASSERT_EQ(RunTool({"monitor", "--fresh", "--log", log, "--port", "1"}).status, 0);
  ASSERT_EQ(RunTool({"monitor", "--log", log, "--port", "2", "-"}, other).status, 0);
  const RunResult otherRows = RunTool(With(kMonitor, {"-"}), other);
  for (const auto& [port, expectedOut] : {std::pair<std::string, std::string>{"1", reference.out},
                                          std::pair<std::string, std::string>{"2", otherRows.out}}) {
    SCOPED_TRACE("--port " + port);
    const Pair r = PlayAndRead({"--pace", "none", "--port", port, log});
    EXPECT_EQ(r.replay.status, 0) << r.replay.err;
    ExpectSameRows(expectedOut, r.monitor.out);
  }
  const Pair both = PlayAndRead({"--pace", "none", log});
  EXPECT_EQ(ParseRows(both.monitor.out).size(), ParseRows(reference.out).size() + 2);

  // --port of a capture that is no log is a mistake on the command line.
  EXPECT_EQ(RunTool({"replay", "--port", "2", KALDER_SAMPLE_PATH}).status, 2);
}

// Logs kalder.exe wrote under Wine of the sample's first 12 lines (text and
// hex; the library writes each "\n" of a line as "\r\n" there): the bytes
// recorded come back, with no hexadecimal block taken for one cut short.
TEST(KalderReplay, ALogWrittenOnWindowsPlaysBackTheBytesItRecorded) {
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  std::size_t end = 0;
  for (int line = 0; line < 12; ++line) end = sample.find('\n', end) + 1;
  const std::string recorded = sample.substr(0, end);
  for (const char* log : {"/sample_head_text.log", "/sample_head_hex.log"}) {
    SCOPED_TRACE(log);
    const RunResult r = RunTool({"replay", "--pace", "none", "--to", "-", KALDER_TEST_WINDOWS_LOGS + std::string(log)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, recorded);
    EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
  }
}

// Five epochs a second apart in 2014: RMC, GGA, a GSV without a time, ZDA.
std::string FiveEpochs() {
  std::string capture = "# five epochs\r\n";
  for (int s = 0; s < 5; ++s) {
    char t[16];
    std::snprintf(t, sizeof t, "1200%02d.50", s);
    capture += Checked(std::string("GPRMC,") + t + ",A,4722.72991,N,00832.91006,E,0.0,,100314,,,A");
    capture += Checked(std::string("GPGGA,") + t + ",4722.72991,N,00832.91006,E,1,08,0.9,450.0,M,48.0,M,,");
    capture += Checked("GPGSV,1,1,01,05,45,120,40");
    capture += Checked(std::string("GPZDA,") + t + ",10,03,2014,00,00");
  }
  return capture;
}

double UnixSeconds(const std::string& utc) {
  std::tm tm {};
  double seconds = 0;
  if (std::sscanf(utc.c_str(), "%d-%d-%dT%d:%d:%lfZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &seconds) != 6) {
    return 0;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(::timegm(&tm)) + seconds;
}

double NowUnix() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct PacedRun {
  double replaySeconds = 0;          // from start to exit
  double firstToLast = 0;            // between the first and the last row's arrival
  std::vector<double> arrival;       // host clock when each row came
  RunResult replay, monitor;
};

PacedRun PlayPaced(const std::string& capturePath, const std::vector<std::string>& args) {
  PacedRun run;
  const auto start = Clock::now();
  ToolProcess replay(With(With({"replay"}, args), {capturePath}));
  const std::string pty = Address(replay);
  ToolProcess monitor(With(kMonitor, {pty}));
  std::vector<Clock::time_point> seen;
  monitor.WaitForOutput(
      [&](const std::string& out) {
        const std::size_t rows = Lines(out).size() > 0 ? Lines(out).size() - 1 : 0;
        while (seen.size() < rows) {
          seen.push_back(Clock::now());
          run.arrival.push_back(NowUnix());
        }
        return false;  // until the replay hangs up and monitor ends
      },
      20000);
  run.replay = replay.Finish(30000);
  run.replaySeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.monitor = monitor.Finish(30000);
  if (seen.size() >= 2) run.firstToLast = std::chrono::duration<double>(seen.back() - seen.front()).count();
  return run;
}

TEST(KalderReplay, PaceTimeSendsEachEpochWhenItsTimeComes) {
  // Checks of function with generous bounds: 4 s of capture take at least 4 s at
  // speed 1 and well under 1 s at speed 10. The speed-1 run is retimed: each row
  // must then read as the host's clock when it came, with every checksum good.
  const std::string dir = TempDir("replay_pace");
  const std::string capture = dir + "/five.nmea";
  WriteFile(capture, FiveEpochs());

  const PacedRun live = PlayPaced(capture, {"--retime"});
  EXPECT_EQ(live.replay.status, 0) << live.replay.err;
  EXPECT_GE(live.replaySeconds, 4.0);
  const auto rows = ParseRows(live.monitor.out);
  ASSERT_EQ(rows.size(), 15u) << live.monitor.err;  // RMC, GGA, ZDA of five epochs
  ASSERT_EQ(live.arrival.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].sentence + " " + rows[i].utc);
    EXPECT_NEAR(UnixSeconds(rows[i].utc), live.arrival[i], 1.0);
    EXPECT_EQ(rows[i].suspect, "");
  }
  const auto summary = ParseSummary(live.monitor.err);
  EXPECT_EQ(summary.at("checksum errors"), "0");
  EXPECT_EQ(summary.at("truncated"), "0");
  EXPECT_EQ(ParseSummary(live.replay.err).at("epochs"), "5");

  const PacedRun fast = PlayPaced(capture, {"--speed", "10"});
  EXPECT_EQ(fast.replay.status, 0) << fast.replay.err;
  EXPECT_EQ(ParseRows(fast.monitor.out).size(), 15u);
  EXPECT_LT(fast.firstToLast, 1.0);
  EXPECT_GT(fast.firstToLast, 0.2);  // still paced, not all at once
}

TEST(KalderReplay, RetimedLoopsKeepCountingOnAndJumpsPlayAsOneSecond) {
  // The sample jumps from 1980 to 2007 to 2026; played twice, retimed, every row is
  // of today and the times never go back.
  const Pair r = PlayAndRead({"--pace", "none", "--retime", "--loop", "2"});
  EXPECT_EQ(r.replay.status, 0) << r.replay.err;
  EXPECT_EQ(ParseSummary(r.replay.err).at("plays"), "2");
  const auto rows = ParseRows(r.monitor.out);
  ASSERT_EQ(rows.size(), 2 * 424u);
  double previous = 0;
  const double now = NowUnix();
  for (const auto& row : rows) {
    const double t = UnixSeconds(row.utc);
    EXPECT_GE(t, previous) << row.line << " " << row.utc;
    EXPECT_NEAR(t, now, 2 * 200.0) << row.utc;  // two plays of ~3 minutes from now
    previous = t;
  }
  EXPECT_EQ(ParseSummary(r.monitor.err).at("checksum errors"), "2");  // line 329's, left as it was, in each play
}

// Epochs as monitor's rows show them: runs of rows with the same time of day.
std::size_t EpochsOf(const std::vector<Row>& rows) {
  std::size_t epochs = 0;
  std::string previous;
  for (const Row& row : rows) {
    const std::string timeOfDay = row.utc.substr(11);
    if (epochs == 0 || timeOfDay != previous) ++epochs;
    previous = timeOfDay;
  }
  return epochs;
}

// Hand-written streams with the faults real receivers show, each a row of the
// table below beside the real captures.
struct Stream {
  const char* name;
  std::string bytes;
};

std::vector<Stream> HandWrittenStreams() {
  const std::string rmc0 = "GPRMC,120000.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A";
  const std::string rmc1 = "GPRMC,120001.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A";
  const std::string gga0 = "GPGGA,120000.00,4722.72991,N,00832.91006,E,1,08,0.9,450.0,M,48.0,M,,";
  const std::string gga1 = "GPGGA,120001.00,4722.72991,N,00832.91006,E,1,08,0.9,450.0,M,48.0,M,,";
  const std::string gll0 = "GPGLL,4722.72991,N,00832.91006,E,120000.00,A,A";
  return {
      // A receiver without checksums: three epochs, paced like any other.
      {"no checksum", "$" + rmc0 + "\r\n$" + gga0 + "\r\n$" + rmc1 + "\r\n$" + gga1 + "\r\n$" +
                          "GPRMC,120002.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A\r\n"},
      // GGA and GLL before the first RMC: one epoch with it.
      {"time-only first", Checked(gga0) + Checked(gll0) + Checked("GPGSV,1,1,01,05,45,120,40") + Checked(rmc0) +
                              Checked(gga1) + Checked(rmc1)},
      // A line run into the next after a cold boot: the second RMC begins mid-line.
      {"glued line", Checked(rmc0).substr(0, Checked(rmc0).size() - 2) + Checked(rmc1) + Checked(gga1)},
      // Midnight between a dated sentence and the GGA after it.
      {"midnight", Checked("GPRMC,235959.00,A,4722.72991,N,00832.91006,E,0.0,,100314,,,A") +
                       Checked("GPGGA,000000.00,4722.72991,N,00832.91006,E,1,08,0.9,450.0,M,48.0,M,,") +
                       Checked("GPRMC,000000.00,A,4722.72991,N,00832.91006,E,0.0,,110314,,,A")},
  };
}

TEST(KalderReplay, EpochsAndDatesAreMonitorsOnEveryCaptureAndStream) {
  // Replay cuts epochs with monitor's own dater: its epoch count is the number of
  // runs of one time of day in monitor's rows, and monitor reading the replay
  // (at full speed, retimed or not) sees monitor's rows of the file.
  const std::string dir = TempDir("replay_epochs");
  std::vector<std::pair<std::string, std::string>> captures;  // name, path
  for (const Stream& s : HandWrittenStreams()) {
    const std::string path = dir + "/" + std::string(s.name) + ".nmea";
    WriteFile(path, s.bytes);
    captures.emplace_back(s.name, path);
  }
  for (const auto& path : SharedCaptures()) captures.emplace_back(path, path);
  for (const auto& [name, path] : captures) {
    SCOPED_TRACE(name);
    const RunResult reference = RunTool(With(kMonitor, {path}));
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto rows = ParseRows(reference.out);
    const Pair r = PlayAndRead({"--pace", "none", path});
    EXPECT_EQ(r.replay.status, 0) << r.replay.err;
    const auto summary = ParseSummary(r.replay.err);
    EXPECT_EQ(summary.at("epochs"), std::to_string(EpochsOf(rows)));
    EXPECT_EQ(summary.at("sentences"), ParseSummary(reference.err).at("sentences"));
    ExpectSameRows(reference.out, r.monitor.out);

    // Retimed: every time sentence (wherever it begins in its line) is of now,
    // every epoch's sentences share one instant, and no checksum is broken.
    const Pair retimed = PlayAndRead({"--pace", "none", "--retime", path});
    const auto again = ParseRows(retimed.monitor.out);
    ASSERT_EQ(again.size(), rows.size());
    const double now = NowUnix();
    for (std::size_t i = 0; i < again.size(); ++i) {
      SCOPED_TRACE(again[i].sentence + " line " + std::to_string(again[i].line) + " " + again[i].utc);
      EXPECT_NEAR(UnixSeconds(again[i].utc), now, 120.0);
      if (i > 0 && rows[i].utc.substr(11) == rows[i - 1].utc.substr(11)) {
        EXPECT_EQ(again[i].utc, again[i - 1].utc);
      }
    }
    EXPECT_EQ(ParseSummary(retimed.monitor.err).at("checksum errors"),
              ParseSummary(reference.err).at("checksum errors"));
    EXPECT_EQ(ParseSummary(retimed.monitor.err).at("no checksum"), ParseSummary(reference.err).at("no checksum"));
  }
}

// Rows of monitor reading a retimed replay live: OFFSET is host minus receiver.
void ExpectHonestOffsets(const PacedRun& run, double resolutionMs) {
  const auto rows = ParseRows(run.monitor.out);
  ASSERT_FALSE(rows.empty()) << run.monitor.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sentence + " " + row.utc + " offset " + row.offset);
    ASSERT_FALSE(row.offset.empty());
    const double offset = std::stod(row.offset);
    EXPECT_GE(offset, 0.0) << "a time from the future";
    // The field's resolution, and what a busy machine may take to pass the bytes on.
    EXPECT_LE(offset, resolutionMs + 250.0);
  }
}

TEST(KalderReplay, RetimedTimesAreTheHostClockWhenSentAtAnySpeed) {
  // At --speed 5, looped, the old stamps ran ahead of the clock by more each
  // epoch; at --speed 1 a 1 Hz capture goes out on whole seconds.
  const std::string dir = TempDir("replay_retime_speed");
  const std::string capture = dir + "/five.nmea";
  WriteFile(capture, FiveEpochs());
  const PacedRun fast = PlayPaced(capture, {"--retime", "--speed", "5", "--loop", "3"});
  EXPECT_EQ(fast.replay.status, 0) << fast.replay.err;
  EXPECT_EQ(ParseRows(fast.monitor.out).size(), 45u);
  ExpectHonestOffsets(fast, 10.0);  // hhmmss.ss

  const PacedRun live = PlayPaced(capture, {"--retime"});
  ExpectHonestOffsets(live, 10.0);
  for (const Row& row : ParseRows(live.monitor.out)) {
    const double fraction = UnixSeconds(row.utc) - std::floor(UnixSeconds(row.utc));
    EXPECT_LT(fraction, 0.1) << row.utc << ": not on a whole second";
  }
}

// The host's clock (Unix seconds) an RMC sentence names: its time and date fields.
double RmcUnixSeconds(const std::string& sentence) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (std::size_t comma; (comma = sentence.find(',', at)) != std::string::npos; at = comma + 1) {
    f.push_back(sentence.substr(at, comma - at));
  }
  if (f.size() < 10 || f[1].size() < 6 || f[9].size() != 6) return 0;
  char text[64];
  std::snprintf(text, sizeof text, "20%s-%s-%sT%s:%s:%sZ", f[9].substr(4, 2).c_str(), f[9].substr(2, 2).c_str(),
                f[9].substr(0, 2).c_str(), f[1].substr(0, 2).c_str(), f[1].substr(2, 2).c_str(),
                f[1].substr(4).c_str());
  return UnixSeconds(text);
}

TEST(KalderReplay, AStoppedReplayGoesOnFromNowWithoutABurst) {
  // Stopped for three and a half epochs and let go on: the epochs it owed are
  // not sent at once, stamped alike, but the play goes on from now. Retimed at
  // --pace time, each epoch's stamp is the host's clock when replay sent it,
  // so the stamps themselves show when each went, whatever this test's own
  // scheduling: one a second throughout, one gap for the stop, and none sent
  // before the process ran again.
  const std::string dir = TempDir("replay_stopped");
  const std::string capture = dir + "/five.nmea";
  WriteFile(capture, FiveEpochs());
  ToolProcess replay({"replay", "--retime", "--loop", "forever", "--to", "-", capture});
  const auto rmcs = [&replay] {
    std::vector<double> stamps;
    for (const std::string& line : Lines(replay.Out())) {
      if (line.rfind("$GPRMC,", 0) == 0) stamps.push_back(RmcUnixSeconds(line));
    }
    return stamps;
  };
  ASSERT_TRUE(replay.WaitForOutput([&](const std::string&) { return rmcs().size() >= 3; }, 20000)) << replay.Err();
  replay.Signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  replay.Drain();
  const std::size_t before = rmcs().size();
  const double resumed = NowUnix();
  replay.Signal(SIGCONT);
  ASSERT_TRUE(replay.WaitForOutput([&](const std::string&) { return rmcs().size() >= before + 4; }, 20000))
      << replay.Err();
  replay.Signal(SIGTERM);
  const RunResult r = replay.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<double> stamps = rmcs();
  std::size_t gaps = 0;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    SCOPED_TRACE("epoch " + std::to_string(i));
    const double step = stamps[i] - stamps[i - 1];
    if (i != before) {
      EXPECT_NEAR(step, 1.0, 1e-6);  // paced, on whole seconds
      continue;
    }
    ++gaps;
    EXPECT_GE(step, 3.0);  // the stop, then the next whole second of the new now
    EXPECT_GE(stamps[i], resumed - 0.01) << "sent while stopped";
  }
  EXPECT_EQ(gaps, 1u);
}

TEST(KalderReplay, StretchesLongerThanTheTimelineHoldsGoOutWhole) {
  // More than a mebibyte without a time sentence, at the start and inside an
  // epoch: handed on in pieces, every byte once, the epochs after it retimed.
  const std::string dir = TempDir("replay_long");
  std::string gsv;
  while (gsv.size() < 1200000) gsv += Checked("GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00");
  const std::string capture = dir + "/long.nmea";
  WriteFile(capture, gsv + HandWrittenStreams()[1].bytes + gsv + HandWrittenStreams()[1].bytes);
  const RunResult reference = RunTool(With(kMonitor, {capture}));
  const Pair r = PlayAndRead({"--pace", "none", "--retime", capture});
  EXPECT_EQ(r.replay.status, 0) << r.replay.err;
  EXPECT_EQ(ParseSummary(r.monitor.err).at("bytes read"), ParseSummary(r.replay.err).at("bytes sent"));
  EXPECT_EQ(ParseSummary(r.monitor.err).at("bytes read"), ParseSummary(reference.err).at("bytes read"));
  EXPECT_EQ(ParseSummary(r.replay.err).at("sentences"), ParseSummary(reference.err).at("sentences"));
  const auto rows = ParseRows(r.monitor.out);
  ASSERT_EQ(rows.size(), ParseRows(reference.out).size());
  for (const Row& row : rows) EXPECT_NEAR(UnixSeconds(row.utc), NowUnix(), 120.0) << row.utc;
}

TEST(KalderReplay, CaptureWithoutChecksumsIsPaced) {
  const std::string dir = TempDir("replay_no_checksum");
  const std::string capture = dir + "/plain.nmea";
  WriteFile(capture, HandWrittenStreams()[0].bytes);
  const PacedRun run = PlayPaced(capture, {"--speed", "4"});
  EXPECT_EQ(run.replay.status, 0) << run.replay.err;
  EXPECT_EQ(ParseSummary(run.replay.err).at("epochs"), "3");
  EXPECT_EQ(ParseRows(run.monitor.out).size(), 5u);
  EXPECT_GE(run.replaySeconds, 2 / 4.0);  // two steps of one second, at speed 4
}

// A port on 127.0.0.1 that nothing used a moment ago.
int FreePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a = Loopback(0);
  socklen_t length = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    return -1;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(KalderReplay, TcpClientsGetTheStreamAndOneMayLeave) {
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const RunResult reference = RunTool(kMonitor);
  ToolProcess replay({"replay", "--speed", "100", "--listen", "tcp:127.0.0.1:0"});
  const std::string address = Address(replay);
  ASSERT_TRUE(std::regex_match(address, std::regex("tcp:127\\.0\\.0\\.1:[0-9]+"))) << address;
  const int port = std::stoi(address.substr(address.rfind(':') + 1));

  ToolProcess first(With(kMonitor, {address}));
  // The second client comes once the stream runs, takes a little and leaves.
  ASSERT_TRUE(first.WaitForOutput([](const std::string& out) { return Lines(out).size() > 3; }, 20000));
  const int second = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = Loopback(port);
  ASSERT_EQ(::connect(second, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  std::string got;
  char buffer[256];
  while (got.size() < 1000) {
    pollfd p = {second, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    const ssize_t n = ::recv(second, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
    first.Drain();
  }
  ::close(second);

  const RunResult one = first.Finish(60000);
  const RunResult r = replay.Finish(60000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("clients"), "2");
  EXPECT_EQ(one.status, 1) << one.err;  // the peer closed: a live source's end
  EXPECT_TRUE(std::regex_search(one.err, std::regex("(^|\n)kalder monitor: the peer closed the connection \\(tcp:")))
      << one.err;
  ExpectSameRows(reference.out, one.out);
  // The late client joined the stream where it was: at the start of a line.
  const auto at = sample.find(got);
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(at > 0 && sample[at - 1] == '\n') << got.substr(0, 40);
}

TEST(KalderReplay, MonitorOnTcpThatRefusesSaysWhere) {
  const int port = FreePort(SOCK_STREAM);
  ASSERT_GT(port, 0);
  const std::string address = "tcp:127.0.0.1:" + std::to_string(port);
  const RunResult r = RunTool(With(kMonitor, {address}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find(address), std::string::npos) << r.err;
  for (const char* bad : {"tcp:127.0.0.1:x", "udp:127.0.0.1:70000", "tcp:[::1"}) {
    EXPECT_EQ(RunTool(With(kMonitor, {bad})).status, 2) << bad;
  }
}

TEST(KalderReplay, UdpDatagramsReachMonitor) {
  const RunResult reference = RunTool(kMonitor);
  const int port = FreePort(SOCK_DGRAM);
  ASSERT_GT(port, 0);
  ToolProcess monitor(With(kMonitor, {"udp:127.0.0.1:" + std::to_string(port)}));
  // Bound once the port is taken.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Loopback(port);
    const bool taken = ::bind(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0;
    ::close(probe);
    if (taken) break;
    ASSERT_LT(Clock::now(), deadline) << "monitor did not bind";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // At speed 100 the sample's epochs come 10 ms apart: no burst outruns the socket.
  const RunResult replay = RunTool({"replay", "--speed", "100", "--send", "udp:127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(replay.status, 0) << replay.err;
  ASSERT_TRUE(monitor.WaitForOutput(
      [&](const std::string& out) { return Lines(out).size() == Lines(reference.out).size(); }, 20000))
      << Lines(monitor.Out()).size() << " lines";
  monitor.Signal(SIGINT);
  const RunResult r = monitor.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectSameRows(reference.out, r.out);
}

TEST(KalderReplay, LinkIsRemovedAfterASignalAndReadersMayLeave) {
  const std::string dir = TempDir("replay_link");
  const std::string link = dir + "/gps0";
  ToolProcess replay({"replay", "--speed", "20", "--loop", "forever", "--link", link});
  const std::string pty = Address(replay);
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), pty);

  // A reader that opens the port through the link, reads a little and goes; then
  // another, which gets the stream as it is then.
  for (int reader = 0; reader < 2; ++reader) {
    const int fd = ::open(link.c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    char buffer[128];
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  replay.Signal(SIGINT);
  const RunResult r = replay.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder replay: stopped by a signal: Interrupt"))) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("clients"), "2");
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link left behind";

  // A stale link of ours is replaced; anything else at the path is refused.
  ASSERT_EQ(::symlink("/dev/pts/999999", link.c_str()), 0);
  ToolProcess again({"replay", "--link", link});
  EXPECT_FALSE(Address(again).empty());
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Finish(20000).status, 0);
  WriteFile(link, "mine");
  const RunResult refused = RunTool({"replay", "--link", link});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(link), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(link), "mine");
}

}  // namespace
}  // namespace kalder_test
