// kalder console, the viewer of the library's console socket, and the echo of
// kalder monitor: lines of other processes with their pid, escapes on a real
// terminal, lost and cut lines, the socket directories it refuses, two viewers,
// a stale socket and what is not one, a failed or stopped output, a PROGRAM of
// its own; a monitor that shows no echo unless asked, and stops on SIGINT when
// its echo is blocked.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "other_user.h"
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
  SendDatagram(path, "bidi \xE2\x80\xAE" "evil \xE2\x81\xA6" "iso \xC3\xA9 ok\n");
  readFor("ok", 10000);
  kill(pid, SIGHUP);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(screen.find("] clear\\x1b[2J\ttab\\x07\\x0d\\x0a\\xc2\\x9bend\n"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos) << "a raw ESC reached the terminal";
  EXPECT_NE(screen.find("] bidi \\xe2\\x80\\xaeevil \\xe2\\x81\\xa6iso \xC3\xA9 ok\n"), std::string::npos)
      << "a bidirectional control reached the terminal: " << screen;
}

// The count of lines a host dropped, carried ahead of its next line or alone
// (a host that ended owed it), and a datagram too long for the viewer, shown cut.
TEST(KalderConsole, LostLinesAndCutLinesAreShown) {
  const std::string runtimeDir = RuntimeDir("console_lost_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ToolProcess viewer({"console"});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  const std::string path = runtimeDir + "/kalder-console";
  const std::string mine = "[" + std::to_string(getpid()) + "] ";
  SendDatagram(path, std::string("\0" "1234\0" "after the loss\n", 21));
  SendDatagram(path, std::string(70000, 'x') + "\n");
  SendDatagram(path, std::string("\0" "56\0", 4));
  SendDatagram(path, "last\n");
  viewer.WaitForOutput([](const std::string& out) { return out.find("last") != std::string::npos; },
                       20000);
  viewer.Signal(SIGTERM);
  const RunResult end = viewer.Finish(20000);
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_EQ(end.out, mine + "(1234 lines lost)\n" + mine + "after the loss\n" + mine +
                         std::string(65536, 'x') + "...\n" + mine + "(56 lines lost)\n" + mine +
                         "last\n");
}

// A viewer at a KALDER_CONSOLE path in a directory anyone may write to, its
// socket open to all (umask 0): another user's datagrams, a forged line and a
// forged count, reach it and are dropped, counted once at the end; its own
// user's lines and root's are shown. The viewer runs as a user of its own
// (useradd), the other user is an id without an entry in the password file,
// which the kernel needs none for.
TEST(KalderConsole, ShowsOnlyItsOwnUsersLinesAndRoots) {
  OtherUser viewerUser;
  std::string skip;
  if (!FindOtherUser(viewerUser, skip)) GTEST_SKIP() << skip;
  constexpr uid_t kStranger = 61001;
  const std::string shared = TempDir("console_users") + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string path = shared + "/console";
  ScopedEnv console("KALDER_CONSOLE", path.c_str());
  ToolProcess viewer({"console"}, "", "", false, [&] {
    ::umask(0);
    if (!viewerUser.Become()) _exit(90);
  });
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  const auto sendAs = [&](uid_t uid, gid_t gid, const std::string& bytes) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(90);
      SendDatagram(path, bytes);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sender " << uid << ": " << status;
    return std::to_string(child);
  };
  const std::string own = sendAs(viewerUser.uid, viewerUser.gid, "the viewer's user\n");
  sendAs(kStranger, kStranger, "[3985] 20261223 14:05:09       1ms: forged\n");
  sendAs(kStranger, kStranger, std::string("\0" "42\0" "forged after a loss\n", 24));
  SendDatagram(path, "root's\n");
  viewer.WaitForOutput([](const std::string& out) { return out.find("root's") != std::string::npos; }, 20000);
  viewer.Signal(SIGTERM);
  const RunResult end = viewer.Finish(20000);
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_EQ(end.out, "[" + own + "] the viewer's user\n[" + std::to_string(getpid()) + "] root's\n");
  EXPECT_EQ(end.err, "kalder console: listening on " + path +
                         "\nkalder console: stopped by a signal: Terminated\n"
                         "kalder console: 2 lines from other users dropped\n");
}

// Only a socket of the user's whose viewer has gone (its connect refused) is
// replaced; whatever else is at the path stays as it was.
TEST(KalderConsole, LeavesAloneWhatItDidNotMake) {
  const std::string base = TempDir("console_alone");
  struct Case {
    const char* name;
    int type;  // of a socket listening at the path; 0: a plain file
    bool foreign;
    const char* reason;
  };
  const Case cases[] = {
      {"a stream socket", SOCK_STREAM, false, "not a datagram socket"},
      {"a sequenced-packet socket", SOCK_SEQPACKET, false, "not a datagram socket"},
      {"a plain file", 0, false, "not a socket"},
      {"another user's stale socket", SOCK_DGRAM, true, "another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = base + "/" + std::to_string(&c - cases);
    int fd = -1;
    if (c.type == 0) {
      WriteFile(path, "keep\n");
    } else {
      fd = socket(AF_UNIX, c.type, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      if (c.type != SOCK_DGRAM) listen(fd, 4);
    }
    if (c.foreign) {
      close(fd);  // stale, but not ours
      fd = -1;
      if (chown(path.c_str(), 65534, 65534) != 0) {
        std::printf("skipped: another user's socket needs root (chown)\n");
        unlink(path.c_str());
        continue;
      }
    }
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    ScopedEnv console("KALDER_CONSOLE", path.c_str());
    const RunResult r = RunTool({"console"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left alone"), std::string::npos) << r.err;
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "removed";
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    if (fd >= 0) close(fd);
  }
}

// A full disk on standard output: one line and status 1, and the socket is
// removed.
TEST(KalderConsole, AFailedOutputIsReported) {
  const std::string runtimeDir = RuntimeDir("console_full_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ToolProcess viewer({"console"}, {}, {}, false, [] {
    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) dup2(full, STDOUT_FILENO);
  });
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  const std::string path = runtimeDir + "/kalder-console";
  SendDatagram(path, "to a full disk\n");
  const RunResult end = viewer.Finish(20000);
  EXPECT_EQ(end.status, 1) << end.err;
  ASSERT_EQ(Lines(end.err).size(), 2u) << end.err;
  EXPECT_NE(Lines(end.err)[1].find("No space left on device"), std::string::npos) << end.err;
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket was left behind";
}

// A viewer whose standard output nobody reads stops reading its socket: the
// host logging to it is held once, not once a line, and its run ends in time.
TEST(KalderConsole, AStoppedOutputHoldsAHostOnce) {
  const std::string dir = TempDir("console_stopped");
  const std::string runtimeDir = RuntimeDir("console_stopped_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ToolProcess viewer({"console"});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  // The viewer's output pipe is not read: filled, the viewer stops, and then
  // its socket's queue fills too.
  {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (runtimeDir + "/kalder-console").c_str(), sizeof addr.sun_path - 1);
    const std::string filler(8000, 'f');
    for (auto last = Clock::now(); Clock::now() - last < std::chrono::seconds(1);) {
      if (sendto(fd, filler.data(), filler.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                 sizeof addr) > 0) {
        last = Clock::now();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    close(fd);
  }
  const auto start = Clock::now();
  const RunResult monitor = RunTool({"monitor", "--fresh", "--log", dir + "/m.log"});
  const auto took = Clock::now() - start;
  ASSERT_EQ(monitor.status, 0) << monitor.err;
  std::size_t logLines = Lines(ReadFile(dir + "/m.log")).size();
  ASSERT_GT(logLines, 400u);
  // Held 100 ms a line, it would take 40 s and more.
  EXPECT_LT(took, std::chrono::seconds(10));
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Finish(20000).status, 0);
}

// A viewer stopped (Ctrl-Z) while a monitor logs, then let go on while the
// monitor still logs: every line of the log is shown once or counted in the
// "(N lines lost)" line the viewer shows, the count having travelled with the
// first line that got through.
TEST(KalderConsole, AViewerStoppedMeanwhileShowsOrCountsEveryLine) {
  const std::string dir = TempDir("console_sigstop");
  ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir("console_sigstop_run").c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  ToolProcess viewer({"console"});
  ASSERT_TRUE(Listening(viewer)) << viewer.Err();
  const std::string log = dir + "/m.log";
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const std::string first = sample.substr(0, sample.find('\n', sample.size() * 2 / 3) + 1);
  // The log's lines of the stream: one a line read.
  const auto logLinesNow = [&] {
    std::size_t n = 0;
    for (const std::string& line : Lines(ReadFile(log))) n += line.find("<COM1>") != std::string::npos;
    return n;
  };
  const auto logged = [&](std::size_t lines) { return WaitFor([&] { return logLinesNow() >= lines; }, 30000); };
  ToolProcess monitor({"monitor", "--live", "--fresh", "--log", log, "--format", "tsv", "-"}, "", "", true);
  viewer.Signal(SIGSTOP);
  ASSERT_TRUE(monitor.Write(first));
  ASSERT_TRUE(logged(static_cast<std::size_t>(std::count(first.begin(), first.end(), '\n')))) << monitor.Err();
  viewer.Signal(SIGCONT);
  // The queue the viewer had is taken in before the rest comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  viewer.Drain();
  ASSERT_TRUE(monitor.Write(sample.substr(first.size())));
  monitor.CloseStdin();
  const std::string mine = "[" + std::to_string(monitor.Pid()) + "] ";
  const RunResult run = monitor.Finish();
  ASSERT_EQ(run.status, 1) << run.err;  // the live source's end
  const std::size_t logLines = logLinesNow();
  std::size_t shown = 0;
  std::size_t lost = 0;
  viewer.WaitForOutput(
      [&](const std::string& out) {
        shown = 0;
        lost = 0;
        for (const std::string& line : Lines(out)) {
          if (line.compare(0, mine.size(), mine) != 0) continue;
          if (line.find("<COM1>") != std::string::npos) {
            ++shown;
            continue;
          }
          std::smatch m;
          if (std::regex_match(line, m, std::regex("\\[[0-9]+\\] \\(([0-9]+) lines lost\\)"))) {
            lost += std::stoul(m[1]);
          }
        }
        return shown + lost >= logLines;
      },
      20000);
  EXPECT_GT(lost, 0u) << "the stopped viewer's queue never filled";
  EXPECT_EQ(shown + lost, logLines) << "shown " << shown << ", lost " << lost;
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Finish(20000).status, 0);
}

// With PROGRAM: a private socket for it alone, its lines only, its status.
TEST(KalderConsole, WithAProgramShowsItsLinesOnlyAndEndsWithIt) {
  const std::string dir = TempDir("console_program");
  const std::string runtimeDir = RuntimeDir("console_program_run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  // The user's own viewer, and another host logging meanwhile: none of that host's
  // lines may reach the program's viewer.
  ToolProcess everyone({"console"});
  ASSERT_TRUE(Listening(everyone)) << everyone.Err();
  ToolProcess other({"monitor", "--fresh", "--log", dir + "/other.log"});
  ToolProcess viewer({"console", "--", ToolPath(), "monitor", "--fresh", "--log", dir + "/m.log"});
  const RunResult end = viewer.Finish(60000);
  ASSERT_EQ(end.status, 0) << end.err;
  EXPECT_EQ(other.Finish().status, 0);
  const auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find("<COM1>", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const std::size_t logged = count(ReadFile(dir + "/m.log"));
  ASSERT_GT(logged, 100u);
  EXPECT_EQ(count(end.out), logged) << "every line of the program, and only those";
  // One sender: the program (a line of a dump may hold several physical lines).
  std::string pid;
  const std::regex start("^\\[([0-9]+)\\] ");
  for (const std::string& line : Lines(end.out)) {
    std::smatch m;
    if (!std::regex_search(line, m, start)) continue;
    if (pid.empty()) pid = m[1];
    EXPECT_EQ(m[1], pid) << line;
  }
  ASSERT_FALSE(pid.empty()) << end.out.substr(0, 200);
  everyone.Signal(SIGTERM);
  const RunResult all = everyone.Finish(20000);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out.find("[" + pid + "]"), std::string::npos) << "the program's line went astray";
  // No private socket left behind.
  if (DIR* d = opendir(runtimeDir.c_str())) {
    while (const dirent* e = readdir(d)) {
      EXPECT_NE(std::string(e->d_name).rfind("console-", 0), 0u) << e->d_name;
    }
    closedir(d);
  }
  // The program's exit status, its death by a signal, and one that cannot start.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"console", "--", "/bin/sh", "-c", "exit 3"}, 3},
      {{"console", "--", "/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"console", "--", dir + "/no-such-program"}, 1},
  };
  for (const Case& c : cases) {
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
  }
}

// With PROGRAM, a stop sent to the viewer reaches PROGRAM at once, also while
// the viewer's output is stopped (a pipe nobody reads): PROGRAM ends, and so
// does the viewer, with PROGRAM's status, without waiting for its reader.
TEST(KalderConsole, AStopReachesTheProgramWhileTheOutputIsStopped) {
  const std::string dir = TempDir("console_program_stopped");
  ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir("console_program_stopped_run").c_str());
  ScopedEnv console("KALDER_CONSOLE", nullptr);
  const std::string fifo = dir + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading, never read: writes to it fill it, then wait.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string log = dir + "/m.log";
  ToolProcess viewer({"console", "--", ToolPath(), "monitor", "--live", "--fresh", "--log", log, "-"}, "", "", true,
                     [fifo] {
                       const int out = open(fifo.c_str(), O_WRONLY);
                       if (out >= 0) dup2(out, STDOUT_FILENO);
                     });
  // Far more console lines than the pipe holds (64 KiB), all logged.
  const std::string sample = ReadFile(KALDER_SAMPLE_PATH);
  const std::size_t lines = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n'));
  constexpr int kCopies = 10;
  for (int i = 0; i < kCopies; ++i) ASSERT_TRUE(viewer.Write(sample));
  const auto logLines = [&] { return static_cast<std::size_t>(Lines(ReadFile(log)).size()); };
  ASSERT_TRUE(WaitFor([&] { return logLines() >= kCopies * lines; }, 30000)) << logLines();
  // Full: no room for another write. The pipe's buffers are pages, and writes
  // that end within a page leave the rest of it unused, so a full pipe may
  // hold less than 64 KiB.
  const auto full = [held] {
    pollfd room = {held, POLLOUT, 0};
    return ::poll(&room, 1, 0) == 0;
  };
  int queued = 0;
  ASSERT_TRUE(WaitFor(full, 20000)) << (ioctl(held, FIONREAD, &queued) == 0 ? queued : -1) << " bytes queued";
  viewer.Signal(SIGTERM);
  const RunResult r = viewer.Finish(20000);
  close(held);
  EXPECT_EQ(r.status, 0) << r.err;  // the monitor's, stopped
  EXPECT_NE(r.err.find("kalder monitor: stopped by a signal: Terminated (standard input)"), std::string::npos) << r.err;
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
