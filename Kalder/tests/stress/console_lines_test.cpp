// Lines as a host logs them, through CStatusLog to the console the process chose
// (KALDER_CONSOLE, read once: each case runs in a child of its own): a listener
// that reads gets every line once and whole, from 8 threads; no listener or
// 'off' cost nothing and show nothing on standard error; and one line fits a
// host thread with a small stack.
#include <kalder/CStatusLog.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "stress_support.h"

namespace {

using stress::ChildResult;
using stress::Describe;
using stress::RunInChild;
using Clock = std::chrono::steady_clock;
using kalder_test::Listen;

// Reads datagrams until the child has ended and the socket is quiet.
std::vector<std::string> ReadUntilQuiet(int fd, pid_t child, ChildResult& result) {
  std::vector<std::string> got;
  static char buf[65536];
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  bool ended = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ended ? 200 : 20) > 0) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n >= 0) got.emplace_back(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (ended) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      result.finished = true;
      result.exited = WIFEXITED(status);
      result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      break;
    }
  }
  return got;
}

TEST(ConsoleLines, AReadingListenerGetsEveryLineOnceAndWholeFrom8Threads) {
  stress::ScratchDir scratch;
  const std::string path = scratch.File("console");
  const int listener = Listen(path);
  ASSERT_GE(listener, 0);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = stress::StartChild([&] {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    setenv("KALDER_CONSOLE", path.c_str(), 1);
    CStatusLog* log = CStatusLog::GetHandle();
    log->Enable(true);  // the console only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([log, t] {
        const std::string pad(static_cast<std::size_t>(t) * 50, 'p');
        for (int i = 0; i < kLines; ++i) log->Log("thread %d line %d %s\n", t, i, pad.c_str());
        // A message longer than the console takes: cut at 2999 units, newline kept.
        const std::string big(2990, static_cast<char>('a' + t));
        log->Log("%s\n", big.c_str());
      });
    }
    for (auto& th : threads) th.join();
    return 0;
  });
  ASSERT_GT(child, 0);
  close(err[1]);
  ChildResult r;
  const std::vector<std::string> got = ReadUntilQuiet(listener, child, r);
  close(listener);
  EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << Describe(r);
  EXPECT_EQ(kalder_test::ReadAvailable(err[0]), "") << "a console line reached standard error";
  close(err[0]);
  std::set<std::string> seen;
  int cut = 0;
  for (const std::string& line : got) {
    const std::size_t prefix = stress::PrefixLength(line);
    ASSERT_GT(prefix, 0u) << "torn: " << line.substr(0, 80);
    ASSERT_EQ(line.back(), '\n') << line.substr(0, 80);
    const std::string message = line.substr(prefix);
    if (message.size() > 2900) {
      ++cut;
      EXPECT_EQ(line.size(), 2999u) << "the cut";
      EXPECT_EQ(message.find_first_not_of(message[0]), message.size() - 1);
      continue;
    }
    EXPECT_TRUE(seen.insert(message).second) << "twice: " << message;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_EQ(cut, kThreads);
}

// The console cases that show nothing: no listener on the default socket (in a
// private runtime directory of the test), and 'off'. Lines cost no wait, and
// nothing reaches standard error.
TEST(ConsoleLines, NoListenerOrOffShowNothingAndNeverWait) {
  for (const char* setting : {static_cast<const char*>(nullptr), "off"}) {
    SCOPED_TRACE(setting != nullptr ? setting : "default, no listener");
    stress::ScratchDir scratch;
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::string runtime = scratch.File("run");
    const ChildResult r = RunInChild(
        [&] {
          dup2(err[1], STDERR_FILENO);
          close(err[0]);
          close(err[1]);
          if (setting != nullptr) {
            setenv("KALDER_CONSOLE", setting, 1);
          } else {
            unsetenv("KALDER_CONSOLE");
          }
          setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
          CStatusLog* log = CStatusLog::CreateInstance();
          log->SetLogFile("n.log", scratch.Path().c_str(), false);
          const auto start = Clock::now();
          for (int i = 0; i < 2000; ++i) log->Log("quiet %d\n", i);
          const unsigned char block[3000] = {0x80};
          log->LogData(true, block, 3000, true);
          CStatusLog::DeleteInstance(log);
          return Clock::now() - start < std::chrono::seconds(5) ? 0 : 1;
        },
        std::chrono::seconds(60));
    close(err[1]);
    EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << Describe(r);
    EXPECT_EQ(kalder_test::ReadAvailable(err[0]), "");
    close(err[0]);
    std::vector<std::string> torn;
    EXPECT_EQ(stress::MessagesOf(stress::ReadFile(scratch.File("n.log")), &torn).size(), 2004u);
    EXPECT_TRUE(torn.empty());
  }
}

// One Log or LogData needs well under 8 KB of stack: here each runs in a thread
// whose whole stack is 16 KB, glibc's own thread data included, with the console
// on (a listener), a file, non-ASCII text and the longest lines.
void* LogOnASmallStack(void* arg) {
  CStatusLog* log = static_cast<CStatusLog*>(arg);
  const std::string text(4000, '\xE9');
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  log->LogData(true, bytes, 2985, false);   // the longest text line, all 0xE9
  log->LogData(false, bytes, 4000, true);   // hex, split into five lines
  log->Log("fix %d hdop %.1f alt %.2f %s\n", 3, 0.9, 412.25, "caf\xC3\xA9");
  log->Log("%s\n", std::string(4000, 'x').c_str());  // too long: an empty line
  return nullptr;
}

TEST(ConsoleLines, OneLineFitsAThreadWithA16KStack) {
  stress::ScratchDir scratch;
  const std::string path = scratch.File("console");
  const int listener = Listen(path);
  ASSERT_GE(listener, 0);
  const ChildResult r = RunInChild(
      [&] {
        setenv("KALDER_CONSOLE", path.c_str(), 1);
        CStatusLog* log = CStatusLog::CreateInstance();
        log->SetLogFile("s.log", scratch.Path().c_str(), false);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        if (pthread_attr_setstacksize(&attr, 16384) != 0) return 2;
        // Twice: the first line of a process also sets up the time zone and the
        // console.
        for (int round = 0; round < 2; ++round) {
          pthread_t thread;
          if (pthread_create(&thread, &attr, LogOnASmallStack, log) != 0) return 3;
          pthread_join(thread, nullptr);
        }
        pthread_attr_destroy(&attr);
        CStatusLog::DeleteInstance(log);
        return 0;
      },
      std::chrono::seconds(60));
  close(listener);
  EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << Describe(r);
  std::vector<std::string> torn;
  EXPECT_EQ(stress::MessagesOf(stress::ReadFile(scratch.File("s.log")), &torn).size(), 2u * 8u);
  EXPECT_TRUE(torn.empty());
}

}  // namespace
