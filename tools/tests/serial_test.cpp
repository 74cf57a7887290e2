// kalder monitor on a serial device: a pseudo-terminal stands in for the receiver's
// port. The test writes the capture to the master side in bursts, as a receiver's
// UART delivers it, while kalder reads the slave side.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "monitor_rows.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

class PseudoTerminal {
public:
  PseudoTerminal() {
    char name[256] = {};
    termios cooked {};
    cfmakeraw(&cooked);
    // The state a port is found in: canonical input with echo, at 9600 baud.
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL;
    cfsetispeed(&cooked, B9600);
    cfsetospeed(&cooked, B9600);
    if (::openpty(&m_master, &m_slave, name, &cooked, nullptr) == 0) m_name = name;
  }
  ~PseudoTerminal() {
    CloseMaster();
    if (m_slave >= 0) ::close(m_slave);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return !m_name.empty(); }
  const std::string& Name() const { return m_name; }
  int Master() const { return m_master; }
  termios Settings() const {
    termios t {};
    ::tcgetattr(m_slave, &t);
    return t;
  }
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }

private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_name;
};

TEST(KalderSerial, PseudoTerminalInBursts) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok()) << "openpty failed";
  const std::string dir = TempDir("serial_pty");
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const RunResult reference = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "18"});
  const auto referenceRows = ParseRows(reference.out);

  ToolProcess p({"monitor", "--baud", "115200", "--hex", "--fresh", "--log", dir + "/com.log",
                 "--format", "tsv", "--leap", "18", pty.Name()});
  // Raw mode at 115200 before a byte is sent: canonical input would eat CRs.
  ASSERT_TRUE(WaitFor([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 20000))
      << "kalder did not set raw mode";
  const termios raw = pty.Settings();
  EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B115200));
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(raw.c_lflag & (ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);

  // Bursts of uneven size, cutting sentences anywhere, with pauses between.
  const std::size_t kBursts[] = {1, 7, 82, 300, 13, 1024, 64};
  std::size_t at = 0, k = 0;
  while (at < sample.size()) {
    const std::size_t n = std::min(kBursts[k++ % 7], sample.size() - at);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(pty.Master(), sample.data() + at + done, n - done);
      ASSERT_GT(w, 0);
      done += static_cast<std::size_t>(w);
      p.Drain();
    }
    at += n;
    if (k % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Every row printed before the line goes down...
  ASSERT_TRUE(p.WaitForOutput(
      [&](const std::string& out) { return Lines(out).size() == referenceRows.size() + 1; }, 30000))
      << Lines(p.Out()).size() - 1 << " of " << referenceRows.size() << " rows";
  // ...then the user stops it, with the port still up.
  p.Signal(SIGTERM);
  const RunResult r = p.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), referenceRows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].line, referenceRows[i].line);
    if (referenceRows[i].dateSource == "sentence") {
      EXPECT_EQ(rows[i].gps, referenceRows[i].gps);
    }
  }
  const auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary.at("bytes read"), std::to_string(sample.size()));
  EXPECT_EQ(summary.at("checksum errors"), "1");
  EXPECT_EQ(summary.at("truncated"), "1");
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: stopped by a signal: Terminated \\(" +
                                                   pty.Name() + " at 115200 baud\\)")))
      << r.err;
  // Every byte read is in the log, tagged, whatever the blocks were.
  EXPECT_EQ(HexDumpBytes(ReadFile(dir + "/com.log"), "<COM1>"), sample);

  // The port's own settings are back.
  const termios after = pty.Settings();
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
}

TEST(KalderSerial, HangUpEndsTheInput) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ToolProcess p({"monitor", "--no-log", "--format", "tsv", pty.Name()});
  ASSERT_TRUE(WaitFor([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 20000));
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const std::string first = sample.substr(0, sample.find("$GPGSA"));  // two rows
  ASSERT_EQ(::write(pty.Master(), first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_TRUE(p.WaitForOutput([](const std::string& out) { return Lines(out).size() == 3; }, 20000));
  pty.CloseMaster();  // the USB adapter is pulled
  const RunResult r = p.Finish(20000);
  // A receiver that went is a failure, for a supervisor to act on.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: the device hung up \\(" + pty.Name() +
                                                   " at 4800 baud\\)\n")))
      << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("time rows"), "2");
}

TEST(KalderSerial, ASecondMonitorOnThePortIsRefused) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ToolProcess first({"monitor", "--no-log", pty.Name()});
  ASSERT_TRUE(WaitFor([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 20000));
  const RunResult second = RunTool({"monitor", "--no-log", pty.Name()});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "kalder: " + pty.Name() + ": device busy\n");
  // The first still has the port in raw mode, and all of its bytes.
  EXPECT_EQ(pty.Settings().c_lflag & (ICANON | ECHO), 0u);
  const std::string line = "$GPRMC,120000.00,A,,,,,,,010125,,,A*61\r\n";
  ASSERT_EQ(::write(pty.Master(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  // Its row comes once the line has been quiet a moment.
  ASSERT_TRUE(first.WaitForOutput([](const std::string& out) { return out.find("GPRMC") != std::string::npos; }, 20000));
  first.Signal(SIGTERM);
  const RunResult r = first.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("bytes read"), std::to_string(line.size()));
}

// A driver that takes every setting but keeps its speed (the fixture library,
// as some USB adapters do): both commands that open a device refuse to run at
// a speed it does not have, with one line, and give the port its settings back.
TEST(KalderSerial, ASpeedTheDeviceRefusesIsOneLineForEveryCommand) {
  for (const bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "replay --to" : "monitor");
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    const std::vector<std::string> args =
        replay ? std::vector<std::string>{"replay", "--to", pty.Name(), "--baud", "115200"}
               : std::vector<std::string>{"monitor", "--no-log", "--baud", "115200", pty.Name()};
    ToolProcess p(args, "", "", false, [] {
      ::setenv("LD_PRELOAD", KALDER_REFUSING_TERMINAL, 1);
      // A sanitizer's runtime, when there is one, then comes after the fixture.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    });
    const RunResult r = p.Finish(20000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "kalder: " + pty.Name() + ": the device refused 115200 baud\n");
    const termios after = pty.Settings();
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "settings not given back";
    EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
  }
}

// A receiver at 4800 baud, 8 bytes at a time at the line's pace, each RMC sent
// with the host's time of day when its first byte goes out: every sentence is
// whole on one log line, and the OFFSET column is the time the sentence took on
// the line, well under a second.
TEST(KalderSerial, AtLinePaceEachSentenceIsOneLogLine) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  const std::string dir = TempDir("serial_pace");
  ToolProcess p({"monitor", "--fresh", "--log", dir + "/pace.log", "--format", "tsv", "--leap", "18",
                 pty.Name()});
  ASSERT_TRUE(WaitFor([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 20000));
  const int kSentences = 19;
  std::vector<std::string> sent;
  const auto byteTime = std::chrono::microseconds(1000000 / 480);  // 10 bits a byte
  for (int i = 0; i < kSentences; ++i) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm {};
    const std::time_t seconds = now.tv_sec;
    gmtime_r(&seconds, &tm);
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.%02ld,A,4722.73,N,00832.91,E,0.0,,%02d%02d%02d,,,A",
                  tm.tm_hour, tm.tm_min, tm.tm_sec, now.tv_nsec / 10000000, tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year % 100);
    const std::string text = Checked(body);
    sent.push_back(text);
    for (std::size_t at = 0; at < text.size(); at += 8) {
      const std::size_t n = std::min<std::size_t>(8, text.size() - at);
      ASSERT_EQ(::write(pty.Master(), text.data() + at, n), static_cast<ssize_t>(n));
      std::this_thread::sleep_for(byteTime * n);
      p.Drain();
    }
  }
  ASSERT_TRUE(p.WaitForOutput([&](const std::string& out) { return Lines(out).size() == kSentences + 1; }, 20000))
      << p.Out();
  p.Signal(SIGTERM);
  const RunResult r = p.Finish(20000);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSentences));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.utc);
    ASSERT_FALSE(row.offset.empty()) << "a serial port is a live source";
    // About 150 ms on the line at 4800 baud; never negative by more than jitter.
    EXPECT_GT(std::stod(row.offset), -50.0);
    EXPECT_LT(std::stod(row.offset), 1000.0);
  }
  EXPECT_NE(r.err.find("  offset GPRMC     19, median "), std::string::npos) << r.err;
  // The log: one line per sentence, each whole, in order.
  std::vector<std::string> logged;
  for (const auto& line : Lines(ReadFile(dir + "/pace.log"))) {
    const auto tag = line.find("<COM1><ASCII>");
    if (tag != std::string::npos) logged.push_back(line.substr(tag + 13));
  }
  ASSERT_EQ(logged.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(logged[i], sent[i].substr(0, sent[i].size() - 2));
}

}  // namespace
}  // namespace kalder_test
