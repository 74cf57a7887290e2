// The developer console of a POSIX process: the console socket (where it is, who
// may own its directory, how long a line may wait) and standard error bounded on
// every kind of descriptor.
#include "platform/posix/console_socket.h"
#include "platform/posix/stderr_console.h"

#include "support/posix_io.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

using kalder::platform::posix::ChooseConsole;
using kalder::platform::posix::ConsoleKind;
using kalder::platform::posix::ConsoleTarget;
using kalder::platform::posix::DefaultConsolePath;
using kalder::platform::posix::IsPrivateDirectory;
using kalder::platform::posix::SendConsoleDatagram;
using kalder::platform::posix::WriteConsoleBytes;
using kalder_test::ReadAvailable;
using kalder_test::ScratchDir;
using kalder_test::Listen;
using kalder_test::StderrRedirect;
using Clock = std::chrono::steady_clock;

// The bound of one line, with room for a loaded machine.
constexpr auto kLineBound = std::chrono::milliseconds(100);
constexpr auto kSlack = std::chrono::milliseconds(400);

std::string Receive(int fd, int timeoutMs = 2000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return "(nothing)";
  char buf[65536];
  const ssize_t n = recv(fd, buf, sizeof buf, 0);
  return n < 0 ? "(error)" : std::string(buf, static_cast<std::size_t>(n));
}

// Fills the queue of the listener at target's address without waiting.
void FillQueue(const ConsoleTarget& target) {
  for (int i = 0; i < 10000; ++i) {
    const ssize_t n = sendto(target.fd, "queued\n", 7, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&target.address),
                             target.addressLength);
    if (n < 0) return;
  }
}

TEST(ConsoleSocket, DefaultPathFromTheRuntimeDirectoryOrTmp) {
  struct Case {
    const char* runtimeDir;
    const char* directory;
    const char* socket;
  };
  const Case cases[] = {
      {"/run/user/1000", "/run/user/1000", "/run/user/1000/kalder-console"},
      {"/run/user/1000/", "/run/user/1000", "/run/user/1000/kalder-console"},
      {nullptr, "/tmp/kalder-1000", "/tmp/kalder-1000/console"},
      {"", "/tmp/kalder-1000", "/tmp/kalder-1000/console"},
      {"run/user/1000", "/tmp/kalder-1000", "/tmp/kalder-1000/console"},  // not absolute
  };
  for (const Case& c : cases) {
    std::string directory, socketPath;
    DefaultConsolePath(c.runtimeDir, 1000, directory, socketPath);
    EXPECT_EQ(directory, c.directory) << (c.runtimeDir ? c.runtimeDir : "(unset)");
    EXPECT_EQ(socketPath, c.socket) << (c.runtimeDir ? c.runtimeDir : "(unset)");
  }
}

TEST(ConsoleSocket, OnlyAPrivateDirectoryOfTheUserIsUsed) {
  ScratchDir scratch;
  const unsigned uid = getuid();
  const std::string missing = scratch.File("missing");
  EXPECT_TRUE(IsPrivateDirectory(missing, uid)) << "a missing directory is made";
  struct stat st {};
  ASSERT_EQ(stat(missing.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string open = scratch.File("open");
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0750), 0);
  EXPECT_FALSE(IsPrivateDirectory(open, uid)) << "open to the group";
  ASSERT_EQ(chmod(open.c_str(), 0701), 0);
  EXPECT_FALSE(IsPrivateDirectory(open, uid)) << "open to others";

  const std::string link = scratch.File("link");
  ASSERT_EQ(symlink(missing.c_str(), link.c_str()), 0);
  EXPECT_FALSE(IsPrivateDirectory(link, uid)) << "a symbolic link to a good directory";

  const std::string file = scratch.File("file");
  kalder_test::WriteFile(file, "x");
  EXPECT_FALSE(IsPrivateDirectory(file, uid)) << "not a directory";

  EXPECT_FALSE(IsPrivateDirectory(missing, uid + 1)) << "another user's";
  EXPECT_FALSE(IsPrivateDirectory(scratch.File("no/such/parent"), uid));
}

TEST(ConsoleSocket, SettingChoosesTheConsole) {
  ScratchDir scratch;
  const unsigned uid = getuid();
  EXPECT_EQ(ChooseConsole("off", nullptr, uid).kind, ConsoleKind::None);
  EXPECT_EQ(ChooseConsole("stderr", nullptr, uid).kind, ConsoleKind::Stderr);
  const ConsoleTarget path = ChooseConsole(scratch.File("s").c_str(), nullptr, uid);
  EXPECT_EQ(path.kind, ConsoleKind::Socket);
  EXPECT_STREQ(path.address.sun_path, scratch.File("s").c_str());
  // An unknown value means the default, here in a private runtime directory.
  const std::string runtime = scratch.File("run");
  const ConsoleTarget unknown = ChooseConsole("loud", runtime.c_str(), uid);
  EXPECT_EQ(unknown.kind, ConsoleKind::Socket);
  EXPECT_EQ(std::string(unknown.address.sun_path), runtime + "/kalder-console");
  // A runtime directory open to others: no console at all.
  const std::string shared = scratch.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  EXPECT_EQ(ChooseConsole(nullptr, shared.c_str(), uid).kind, ConsoleKind::None);
  // A path too long for a socket address: no console.
  EXPECT_EQ(ChooseConsole(("/" + std::string(200, 'p')).c_str(), nullptr, uid).kind,
            ConsoleKind::None);
  for (const ConsoleTarget* t : {&path, &unknown}) close(t->fd);
}

TEST(ConsoleSocket, EachLineIsOneDatagram) {
  ScratchDir scratch;
  const std::string path = scratch.File("console");
  const int listener = Listen(path);
  ASSERT_GE(listener, 0);
  const ConsoleTarget target = ChooseConsole(path.c_str(), nullptr, getuid());
  SendConsoleDatagram(target, "first\n", 6);
  SendConsoleDatagram(target, "sec", 3, "ond\n", 4);
  EXPECT_EQ(Receive(listener), "first\n");
  EXPECT_EQ(Receive(listener), "second\n");
  close(listener);
  close(target.fd);
}

TEST(ConsoleSocket, NoListenerDropsTheLineAtOnce) {
  ScratchDir scratch;
  const std::string path = scratch.File("console");
  // No socket file at all, then one whose viewer has gone.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) close(Listen(path));
    const ConsoleTarget target = ChooseConsole(path.c_str(), nullptr, getuid());
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) SendConsoleDatagram(target, "lost\n", 5);
    EXPECT_LT(Clock::now() - start, kSlack) << "round " << round;
    close(target.fd);
  }
}

TEST(ConsoleSocket, AListenerThatNeverReadsHoldsEachLineAtMostTheBound) {
  ScratchDir scratch;
  const std::string path = scratch.File("console");
  const int listener = Listen(path);
  ASSERT_GE(listener, 0);
  const ConsoleTarget target = ChooseConsole(path.c_str(), nullptr, getuid());
  FillQueue(target);
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    SendConsoleDatagram(target, "waits\n", 6);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, kLineBound - std::chrono::milliseconds(10)) << "waited for room";
    EXPECT_LT(waited, kLineBound + kSlack);
  }
  close(listener);
  close(target.fd);
}

void OnSignal(int) {}

// Sends signal to thread after delay, from a thread of its own.
std::thread SignalLater(pthread_t thread, int signal, std::chrono::milliseconds delay) {
  return std::thread([=] {
    std::this_thread::sleep_for(delay);
    pthread_kill(thread, signal);
  });
}

TEST(ConsoleSocket, ASignalEndsTheWaitEvenWithRestart) {
  ScratchDir scratch;
  const std::string path = scratch.File("console");
  const int listener = Listen(path);
  ASSERT_GE(listener, 0);
  // A long bound would show the difference; the socket's is 100 ms, so measure
  // that the line returns soon after the signal, well before the bound.
  const ConsoleTarget target = ChooseConsole(path.c_str(), nullptr, getuid());
  timeval longWait{5, 0};
  ASSERT_EQ(setsockopt(target.fd, SOL_SOCKET, SO_SNDTIMEO, &longWait, sizeof longWait), 0);
  FillQueue(target);
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, &old);
  std::thread signaller = SignalLater(pthread_self(), SIGUSR1, std::chrono::milliseconds(50));
  const auto start = Clock::now();
  SendConsoleDatagram(target, "interrupted\n", 12);
  const auto waited = Clock::now() - start;
  signaller.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_LT(waited, std::chrono::milliseconds(1000)) << "the wait went on after the signal";
  close(listener);
  close(target.fd);
}

// ---- standard error ------------------------------------------------------------

TEST(StderrConsole, BytesReachStderrWhole) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string line;
  for (int i = 0; i < 8999; ++i) line.push_back(static_cast<char>('a' + i % 26));
  line += "\n";
  {
    StderrRedirect redirect(p[1]);
    WriteConsoleBytes("a\xC3\xA9\n", 4);
    WriteConsoleBytes(line.data(), line.size());
  }
  close(p[1]);
  EXPECT_EQ(ReadAvailable(p[0]), "a\xC3\xA9\n" + line);
  close(p[0]);
}

TEST(StderrConsole, ClosedOrBrokenStderrIsNoFault) {
  {
    StderrRedirect redirect(-1);
    WriteConsoleBytes("lost\n", 5);
  }
  // The default disposition of SIGPIPE ends the process: the test would die.
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  {
    StderrRedirect redirect(p[1]);
    WriteConsoleBytes("nobody reads this\n", 18);
  }
  close(p[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "SIGPIPE left pending";
  sigaction(SIGPIPE, &old, nullptr);
}

// Standard error blocked in each way a host's may be; every line returns within
// the bound, and standard error keeps its own (blocking) flags.
TEST(StderrConsole, EveryLineReturnsWithinTheBound) {
  // A pipe nobody reads, filled to the brim.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int flags = fcntl(p[1], F_GETFL);
  fcntl(p[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(65536, 'f');
  while (write(p[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(p[1], F_SETFL, flags);
  // A pseudo-terminal whose output was stopped with XOFF (Ctrl-S).
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios tio{};
  tcgetattr(slave, &tio);
  tio.c_iflag |= IXON;
  tcsetattr(slave, TCSANOW, &tio);
  ASSERT_EQ(write(master, "\x13", 1), 1);
  // Let the line discipline see the XOFF.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  struct Case {
    const char* name;
    int fd;
  };
  for (const Case& c : {Case{"full pipe", p[1]}, Case{"stopped terminal", slave}}) {
    StderrRedirect redirect(c.fd);
    const std::string line(3000, 'x');
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      WriteConsoleBytes(line.data(), line.size());
      EXPECT_LT(Clock::now() - start, kLineBound + kSlack) << c.name;
    }
    EXPECT_EQ(fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0) << c.name;
  }
  close(master);
  close(slave);
  close(p[0]);
  close(p[1]);
}

TEST(StderrConsole, ASignalDropsTheLineAtOnce) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int flags = fcntl(p[1], F_GETFL);
  fcntl(p[1], F_SETFL, flags | O_NONBLOCK);
  const std::string filler(65536, 'f');
  while (write(p[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(p[1], F_SETFL, flags);
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, &old);
  int returned = 0;
  {
    StderrRedirect redirect(p[1]);
    for (int i = 0; i < 5; ++i) {
      std::thread signaller = SignalLater(pthread_self(), SIGUSR1, std::chrono::milliseconds(20));
      const auto start = Clock::now();
      WriteConsoleBytes("stopped\n", 8);
      if (Clock::now() - start < std::chrono::milliseconds(90)) ++returned;
      signaller.join();
    }
  }
  sigaction(SIGUSR1, &old, nullptr);
  // On a loaded machine a signal may come late; most lines must end with it.
  EXPECT_GE(returned, 3) << "lines waited out the bound despite the signal";
  close(p[0]);
  close(p[1]);
}

}  // namespace
