// kalder monitor on a serial device: a pseudo-terminal stands in for the receiver's
// port. The test writes the capture to the master side in bursts, as a receiver's
// UART delivers it, while kalder reads the slave side.
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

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
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: end of input"))) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("time rows"), "2");
}

TEST(KalderSerial, SettingsComeBackAfterASignal) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ToolProcess p({"monitor", "--no-log", "--baud", "4800", pty.Name()});
  ASSERT_TRUE(WaitFor([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 20000));
  const termios raw = pty.Settings();
  EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B4800));
  p.Signal(SIGINT);
  const RunResult r = p.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: stopped by a signal: Interrupt"))) << r.err;
  const termios after = pty.Settings();
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
}

}  // namespace
}  // namespace kalder_test
