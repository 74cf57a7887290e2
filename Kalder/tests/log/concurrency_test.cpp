// Many writers on one log file: threads through the shared object and private
// objects while the hooks come and go, and several processes at once. Every line
// must arrive whole, exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "log_test_support.h"

namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerWriter = 2000;

// The body of line i of writer w: its length depends on both, so that a torn or
// mixed line cannot pass for a whole one.
std::string Body(int writer, int i) {
  return "W" + std::to_string(writer) + " N" + std::to_string(i) + " " +
         std::string(static_cast<std::size_t>((writer * 131 + i * 17) % 700), 'a' + writer);
}

// seen[w][i] counts where line i of writer w arrived: file or hook.
class Tally {
public:
  Tally(int writers, int lines) : m_lines(lines), m_seen(static_cast<std::size_t>(writers * lines)) {}

  // Parses one message (a Log body or a text dump) and counts it; false if it is
  // not a whole message of some writer.
  bool Count(const std::string& message) {
    // "W<w> N<i> <letters>\n", the text dump with "<COM1><ASCII>" before it.
    std::size_t at = message.compare(0, 13, "<COM1><ASCII>") == 0 ? 13 : 0;
    int w = 0;
    int i = 0;
    char end = 0;
    if (std::sscanf(message.c_str() + at, "W%d N%d%c", &w, &i, &end) != 3 || end != ' ') return false;
    if (w < 0 || i < 0 || i >= m_lines || static_cast<std::size_t>(w * m_lines + i) >= m_seen.size()) {
      return false;
    }
    if (message.compare(at, std::string::npos, Body(w, i) + "\n") != 0) return false;
    m_seen[static_cast<std::size_t>(w * m_lines + i)].fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // Lines that did not arrive exactly once, as "writer/line xcount".
  std::vector<std::string> Wrong() const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < m_seen.size(); ++k) {
      const int n = m_seen[k].load();
      if (n != 1) {
        out.push_back(std::to_string(k / static_cast<std::size_t>(m_lines)) + "/" +
                      std::to_string(k % static_cast<std::size_t>(m_lines)) + " x" +
                      std::to_string(n));
      }
    }
    return out;
  }

private:
  int m_lines;
  std::vector<std::atomic<int>> m_seen;
};

// Checks every line of a log file and counts it; returns the torn ones.
std::vector<std::string> CountFile(const std::string& text, Tally& tally) {
  std::vector<std::string> torn;
  for (const std::string& line : logtest::Lines(text)) {
    const bool prefixOk = line.size() > logtest::kPrefixLength &&
                          logtest::IsLinePrefix(line.substr(0, logtest::kPrefixLength));
    if (!prefixOk || !tally.Count(line.substr(logtest::kPrefixLength))) torn.push_back(line);
  }
  return torn;
}

Tally* g_tally = nullptr;
std::atomic<int> g_badHookMessages{0};
std::atomic<int> g_hookMessages{0};

bool CountingTextHook(CStatusLog*, const char* message) {
  g_hookMessages.fetch_add(1);
  if (!g_tally->Count(message)) g_badHookMessages.fetch_add(1);
  return true;
}

bool CountingDataHook(CStatusLog*, bool port1, const unsigned char* data, int length, bool hex) {
  g_hookMessages.fetch_add(1);
  const std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  if (!port1 || hex || !g_tally->Count(bytes + "\n")) g_badHookMessages.fetch_add(1);
  return true;
}

TEST(StatusLogConcurrency, ThreadsOnSharedAndPrivateObjectsWhileHooksChange) {
  logtest::TempDir dir;
  logtest::QuietConsole quiet;  // 16000 console lines go nowhere

  Tally tally(kThreads, kLinesPerWriter);
  g_tally = &tally;
  g_badHookMessages = 0;
  g_hookMessages = 0;

  CStatusLog* shared = CStatusLog::GetHandle();
  ASSERT_NE(shared, nullptr);
  shared->SetLogFile("mt.log", dir.Path().c_str(), false);
  // All objects append to one file, whose lines must stay whole. Not under Wine:
  // its appends through two FILE_APPEND_DATA handles at once are not atomic (a
  // line now and then lands over the end of another, also with plain CreateFile
  // and WriteFile and no library at all), so there each private object has a
  // file of its own.
  std::vector<std::string> files{"mt.log"};
  std::vector<CStatusLog*> privates;
  for (int k = 0; k < kThreads / 2; ++k) {
    privates.push_back(CStatusLog::CreateInstance());
    ASSERT_NE(privates.back(), nullptr);
#ifdef _WIN32
    files.push_back("mt-" + std::to_string(k) + ".log");
#endif
    privates.back()->SetLogFile(files.back().c_str(), dir.Path().c_str(), true);
  }

  std::atomic<bool> go{false};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> writers;
  for (int w = 0; w < kThreads; ++w) {
    // Even writers share the shared object, odd ones have a private object each.
    CStatusLog* log = w % 2 == 0 ? shared : privates[static_cast<std::size_t>(w / 2)];
    writers.emplace_back([&, w, log] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kLinesPerWriter; ++i) {
        const std::string body = Body(w, i);
        if (i % 10 == 3) {
          // "<COM1><ASCII>" + body + "\n", or the bytes to the data hook.
          log->LogData(true, reinterpret_cast<const unsigned char*>(body.data()),
                       static_cast<int>(body.size()), false);
        } else {
          log->Log("%s\n", body.c_str());
        }
      }
      running.fetch_sub(1);
    });
  }
  std::thread hooks([&] {
    while (!go.load()) std::this_thread::yield();
    for (int n = 0; running.load() > 0; ++n) {
      if (n % 2 == 0) {
        CStatusLog::SetExternLogFn(&CountingTextHook, &CountingDataHook);
      } else {
        CStatusLog::ClearExternalLogFn();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    CStatusLog::ClearExternalLogFn();
  });
  go = true;
  for (std::thread& t : writers) t.join();
  hooks.join();

  std::string text;
  for (const std::string& file : files) text += logtest::ReadFile(dir.File(file));
  const std::vector<std::string> torn = CountFile(text, tally);
  // Both roads were taken, or the test proved less than it claims.
  EXPECT_GT(g_hookMessages.load(), 0);
  EXPECT_GT(logtest::Lines(text).size(), 0u);
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, the first: \""
                            << (torn.empty() ? "" : torn.front().substr(0, 200)) << "\"";
  EXPECT_EQ(g_badHookMessages.load(), 0);
  const std::vector<std::string> wrong = tally.Wrong();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " lines lost or doubled, the first: "
                             << (wrong.empty() ? "" : wrong.front());
  for (CStatusLog* log : privates) CStatusLog::DeleteInstance(log);
  shared->Enable(false);
  g_tally = nullptr;
}

#ifndef _WIN32
TEST(StatusLogConcurrency, ProcessesAppendingToOneFileNeverTearALine) {
  constexpr int kProcesses = 4;
  logtest::TempDir dir;
  const std::string path = dir.File("mp.log");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDERR_FILENO);
      CStatusLog* log = CStatusLog::CreateInstance();
      if (log == nullptr) _exit(2);
      log->SetLogFile("mp.log", dir.Path().c_str(), true);
      for (int i = 0; i < kLinesPerWriter; ++i) log->Log("%s\n", Body(p, i).c_str());
      CStatusLog::DeleteInstance(log);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  Tally tally(kProcesses, kLinesPerWriter);
  const std::vector<std::string> torn = CountFile(logtest::ReadFile(path), tally);
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, the first: \""
                            << (torn.empty() ? "" : torn.front().substr(0, 200)) << "\"";
  const std::vector<std::string> wrong = tally.Wrong();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " lines lost or doubled, the first: "
                             << (wrong.empty() ? "" : wrong.front());
}
#endif

}  // namespace
