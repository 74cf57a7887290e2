// kalder console, the viewer of the library's console socket, and the echo of
// kalder monitor: lines of other processes with their pid, escapes on a real
// terminal, the socket directories it refuses, two viewers, a stale socket; a
// monitor that shows no echo unless asked, and stops on SIGINT when its echo is
// blocked.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tool_process.h"

namespace kalder_test {
namespace {

using Clock = std::chrono::steady_clock;

// Sets an environment variable for the test's lifetime; the children inherit it.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_had) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name, m_old;
  bool m_had = false;
};

// A private runtime directory for one test, as the viewer and the library want it.
std::string RuntimeDir(const std::string& name) {
  const std::string dir = TempDir(name) + "/run";
  mkdir(dir.c_str(), 0700);
  return dir;
}

bool Listening(ToolProcess& viewer) {
  return viewer.WaitForOutput(
      [&](const std::string&) { return viewer.Err().find("listening on") != std::string::npos; },
      20000);
}

void SendDatagram(const std::string& path, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
}

TEST(KalderConsole, ShowsTheMonitorsLinesWithItsPidWhileTheMonitorShowsNone) {
  const std::string dir = TempDir("console_monitor");
  ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir("console_monitor_run").c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ToolProcess viewer({"console"});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  ToolProcess running({"monitor", "--fresh", "--log", dir + "/m.log"});
  // The viewer's output is read meanwhile: a viewer blocked on a full pipe reads
  // no lines, and the monitor's lines wait for it only so long.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline &&
         !running.WaitForOutput(
             [&](const std::string&) { return running.Err().find("  log file") != std::string::npos; }, 5)) {
    viewer.Drain();
  }
  const RunResult monitor = running.Finish();
  ASSERT_EQ(monitor.status, 0) << monitor.err;
  EXPECT_EQ(monitor.err.find("<COM1>"), std::string::npos) << "the log echoed on the monitor's stderr";
  const std::string log = ReadFile(dir + "/m.log");
  std::size_t logLines = 0;
  for (const auto& l : Lines(log)) logLines += l.find("ms: <COM1>") != std::string::npos ||
                                               l.find(": <COM1>") != std::string::npos;
  ASSERT_GT(logLines, 100u);
  // Every line, once, each as "[PID] " and the line (standard output is a pipe:
  // the bytes as received).
  std::size_t shown = 0;
  viewer.WaitForOutput(
      [&](const std::string& out) {
        shown = 0;
        for (std::size_t at = 0; (at = out.find("<COM1>", at)) != std::string::npos; ++at) ++shown;
        return shown >= logLines;
      },
      20000);
  EXPECT_EQ(shown, logLines);
  EXPECT_TRUE(std::regex_search(viewer.Out(), std::regex("^\\[[1-9][0-9]*\\] [0-9]{8} ")))
      << viewer.Out().substr(0, 200);
  viewer.Signal(SIGTERM);
  const RunResult end = viewer.Finish(20000);
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_NE(access((std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kalder-console").c_str(), F_OK), 0)
      << "the socket was left behind";
}

TEST(KalderConsole, PidOptionShowsOneProcessOnly) {
  const std::string dir = TempDir("console_pid");
  ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir("console_pid_run").c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  const std::string mine = std::to_string(getpid());
  ToolProcess viewer({"console", "--pid", mine});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  ASSERT_EQ(RunTool({"monitor", "--fresh", "--log", dir + "/m.log"}).status, 0);
  SendDatagram(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kalder-console", "from the test\n");
  viewer.WaitForOutput([](const std::string& out) { return out.find("from the test") != std::string::npos; },
                       20000);
  viewer.Signal(SIGINT);
  const RunResult end = viewer.Finish(20000);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out, "[" + mine + "] from the test\n");
}

// Through a real terminal: the escape sequences of a device never reach it raw.
TEST(KalderConsole, OnATerminalControlBytesAreShownEscaped) {
  const std::string runtimeDir = RuntimeDir("console_tty_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);  // the terminal passes bytes as they come: what we read is what was written
  tcsetattr(slave, TCSANOW, &raw);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(slave);
    execl(ToolPath(), ToolPath(), "console", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  const std::string path = runtimeDir + "/kalder-console";
  std::string screen;
  const auto readFor = [&](const std::string& want, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (screen.find(want) == std::string::npos && Clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) screen.append(buf, static_cast<std::size_t>(n));
      }
    }
  };
  // The viewer is ready once its socket exists.
  for (int i = 0; i < 400 && access(path.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  SendDatagram(path, "clear\x1b[2J\ttab\x07\r\n\xC2\x9B" "end\n");
  readFor("end", 10000);
  kill(pid, SIGHUP);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(screen.find("] clear\\x1b[2J\ttab\\x07\\x0d\\x0a\\xc2\\x9bend\n"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "a raw ESC reached the terminal";
}

TEST(KalderConsole, RefusesASocketDirectoryOthersCouldUse) {
  const std::string base = TempDir("console_unsafe");
  const std::string open = base + "/open";
  mkdir(open.c_str(), 0700);
  chmod(open.c_str(), 0755);
  const std::string good = base + "/good";
  mkdir(good.c_str(), 0700);
  const std::string link = base + "/link";
  symlink(good.c_str(), link.c_str());
  const std::string foreign = base + "/foreign";
  mkdir(foreign.c_str(), 0700);
  const bool canChown = chown(foreign.c_str(), 65534, 65534) == 0;  // as root only
  struct Case {
    std::string dir;
    const char* reason;
  };
  std::vector<Case> cases = {{open, "open to group or others"}, {link, "symbolic link"}};
  if (canChown) cases.push_back({foreign, "not owned by this user"});
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  for (const Case& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.dir.c_str());
    const RunResult r = RunTool({"console"});
    EXPECT_EQ(r.status, 1) << c.dir;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(access((c.dir + "/kalder-console").c_str(), F_OK), 0) << "bound in " << c.dir;
  }
  // A missing directory is made, private.
  const std::string made = base + "/made";
  ScopedEnv runtime("XDG_RUNTIME_DIR", made.c_str());
  ToolProcess viewer({"console"});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Finish(20000).status, 0);
}

TEST(KalderConsole, ASecondViewerIsRefusedAStaleSocketReplaced) {
  const std::string runtimeDir = RuntimeDir("console_two_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  const std::string path = runtimeDir + "/kalder-console";
  // A socket left by a viewer that was killed.
  {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  ToolProcess first({"console"});
  ASSERT_TRUE(Listening(first)) << "stale socket not replaced: " << first.Err();
  const RunResult second = RunTool({"console"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another viewer"), std::string::npos) << second.err;
  // The first still has its socket, and still shows lines.
  SendDatagram(path, "still here\n");
  EXPECT_TRUE(first.WaitForOutput(
      [](const std::string& out) { return out.find("still here") != std::string::npos; }, 20000));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Finish(20000).status, 0);
}

TEST(KalderMonitor, EchoShowsTheLogOnStderr) {
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir("monitor_echo_run").c_str());
  const std::string dir = TempDir("monitor_echo");
  const RunResult echo = RunTool({"monitor", "--echo", "--fresh", "--log", dir + "/e.log"});
  ASSERT_EQ(echo.status, 0);
  EXPECT_NE(echo.err.find(": <COM1><ASCII>$GPRMC"), std::string::npos);
}

// Standard error into a pipe nobody reads, or a terminal stopped with XOFF:
// every echoed line gives up after its bound, so SIGINT still stops the monitor.
TEST(KalderMonitor, SigintStopsTheMonitorWhenItsEchoIsBlocked) {
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  const std::string dir = TempDir("monitor_blocked");
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "stopped terminal" : "pipe nobody reads");
    int readEnd = -1, writeEnd = -1;
    if (terminal) {
      ASSERT_EQ(openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr), 0);
      termios tio{};
      tcgetattr(writeEnd, &tio);
      tio.c_iflag |= IXON;
      tcsetattr(writeEnd, TCSANOW, &tio);
      ASSERT_EQ(write(readEnd, "\x13", 1), 1);  // Ctrl-S
    } else {
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      readEnd = p[0];
      writeEnd = p[1];
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(writeEnd, STDERR_FILENO);
      close(readEnd);
      close(writeEnd);
      const std::string log = dir + "/b.log";
      execl(ToolPath(), ToolPath(), "monitor", "--echo", "--fresh", "--log", log.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(writeEnd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGINT);
    const auto sent = Clock::now();
    // Whatever the monitor prints after the stop must get through: start reading
    // (and let the terminal go again).
    if (terminal) (void)!write(readEnd, "\x11", 1);  // Ctrl-Q
    std::string err;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(20)) {
      pollfd p{readEnd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[65536];
        const ssize_t n = read(readEnd, buf, sizeof buf);
        if (n > 0) err.append(buf, static_cast<std::size_t>(n));
      }
    }
    const auto took = Clock::now() - sent;
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(readEnd);
    EXPECT_NE(done, 0) << "the monitor did not stop";
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
}  // namespace kalder_test
