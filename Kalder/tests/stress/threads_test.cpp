// Many threads and many processes logging at once: no line torn, interleaved,
// lost or doubled, whichever way each line goes (file, text hook, data hook)
// while another thread keeps installing and clearing the hooks.
#include <kalder/CStatusLog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stress_support.h"

namespace {

constexpr int kThreads = 16;
constexpr int kLinesPerThread = 5000;
constexpr int kSharedThreads = 8;  // threads 0-7 use the shared object, 8-15 private ones
constexpr int kDataEvery = 7;      // every 7th line is a LogData block

// The message of line l of writer t: a payload whose length and letters depend on
// both, so that a torn or spliced line cannot pass for a whole one.
std::string Payload(int t, int l) {
  return std::string(static_cast<std::size_t>((t * 31 + l) % 97),
                     static_cast<char>('a' + (t + l) % 26));
}

std::string TextMessage(int t, int l) {
  char head[32];
  std::snprintf(head, sizeof head, "T%02d L%04d ", t, l);
  return head + Payload(t, l) + "\n";
}

std::string DataBytes(int t, int l) {
  char head[32];
  std::snprintf(head, sizeof head, "T%02d L%04d D", t, l);
  return head;
}

// Every (writer, line) must be seen exactly once, in one of the three places.
class Ledger {
public:
  explicit Ledger(int writers, int lines)
      : m_lines(lines), m_seen(static_cast<std::size_t>(writers) * lines) {}

  // Records a message; anything that is not exactly one of ours is kept as bad.
  void Text(const std::string& message) {
    int t = -1, l = -1;
    if (std::sscanf(message.c_str(), "T%2d L%4d", &t, &l) == 2) {
      if (Valid(t, l) && l % kDataEvery != 0 && message == TextMessage(t, l)) return Mark(t, l);
    } else if (message.compare(0, 13, "<COM1><ASCII>") == 0 ||
               message.compare(0, 13, "<COM2><ASCII>") == 0) {
      // A LogData block that went through Log: the text hook or a file.
      if (std::sscanf(message.c_str() + 13, "T%2d L%4d", &t, &l) == 2 && Valid(t, l) &&
          l % kDataEvery == 0 && message == DataText(t, l)) {
        return Mark(t, l);
      }
    }
    Bad(message);
  }

  void Data(bool port1, const unsigned char* data, int length, bool hex) {
    const std::string bytes(reinterpret_cast<const char*>(data), length > 0 ? length : 0);
    int t = -1, l = -1;
    if (!hex && std::sscanf(bytes.c_str(), "T%2d L%4d", &t, &l) == 2 && Valid(t, l) &&
        bytes == DataBytes(t, l) && port1 == (t % 2 == 0)) {
      return Mark(t, l);
    }
    Bad("data hook: " + bytes);
  }

  static std::string DataText(int t, int l) {
    return std::string(t % 2 == 0 ? "<COM1>" : "<COM2>") + "<ASCII>" + DataBytes(t, l) + "\n";
  }

  // Lines never seen or seen more than once, and the bad messages.
  std::vector<std::string> Problems() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m_seen.size(); ++i) {
      const int n = m_seen[i].load();
      if (n != 1) {
        out.push_back("writer " + std::to_string(i / m_lines) + " line " +
                      std::to_string(i % m_lines) + " seen " + std::to_string(n) + " times");
      }
      if (out.size() > 20) break;
    }
    std::lock_guard<std::mutex> lock(m_badMutex);
    for (std::size_t i = 0; i < m_bad.size() && i < 20; ++i) out.push_back("bad: " + m_bad[i]);
    return out;
  }

private:
  bool Valid(int t, int l) const {
    return t >= 0 && l >= 0 && l < m_lines &&
           static_cast<std::size_t>(t) * m_lines < m_seen.size();
  }
  void Mark(int t, int l) { m_seen[static_cast<std::size_t>(t) * m_lines + l].fetch_add(1); }
  void Bad(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_badMutex);
    m_bad.push_back(message);
  }

  const int m_lines;
  std::vector<std::atomic<int>> m_seen;
  mutable std::mutex m_badMutex;
  std::vector<std::string> m_bad;
};

Ledger* g_ledger = nullptr;
std::atomic<int> g_textHookCalls{0};
std::atomic<int> g_dataHookCalls{0};

bool TextHook(CStatusLog*, const char* message) {
  g_textHookCalls.fetch_add(1, std::memory_order_relaxed);
  g_ledger->Text(message);
  return true;
}

bool DataHook(CStatusLog*, bool port1, const unsigned char* data, int length, bool hex) {
  g_dataHookCalls.fetch_add(1, std::memory_order_relaxed);
  g_ledger->Data(port1, data, length, hex);
  return true;
}

TEST(Stress, SixteenThreadsSharedAndPrivateWhileHooksComeAndGo) {
  stress::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  Ledger ledger(kThreads, kLinesPerThread);
  g_ledger = &ledger;
  // The console copy of each line goes to a pipe that a reader drains: lines of
  // different threads must not interleave there either.
  stress::StderrPipe console;

  CStatusLog* shared = CStatusLog::GetHandle();
  shared->SetLogFile("shared.log", dir.Path().c_str(), false);
  std::vector<CStatusLog*> privates;
  for (int t = kSharedThreads; t < kThreads; ++t) {
    CStatusLog* own = CStatusLog::CreateInstance();
    ASSERT_NE(own, nullptr);
    // All private objects write one file: only O_APPEND keeps their lines apart.
    own->SetLogFile("private.log", dir.Path().c_str(), true);
    privates.push_back(own);
  }

  std::atomic<int> running{kThreads};
  std::atomic<bool> go{false};
  std::atomic<int> falseResults{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    CStatusLog* log = t < kSharedThreads ? shared : privates[t - kSharedThreads];
    writers.emplace_back([t, log, &go, &running, &falseResults] {
      while (!go.load()) std::this_thread::yield();
      for (int l = 0; l < kLinesPerThread; ++l) {
        bool ok;
        if (l % kDataEvery == 0) {
          const std::string bytes = DataBytes(t, l);
          ok = log->LogData(t % 2 == 0, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), false);
        } else {
          const std::string payload = Payload(t, l);
          ok = log->Log("T%02d L%04d %s\n", t, l, payload.c_str());
        }
        if (!ok) falseResults.fetch_add(1);
      }
      running.fetch_sub(1);
    });
  }
  // The hook thread cycles through every combination until the writers are done.
  // It also sets the shared object's file again (same path, appending) and
  // enables it, which changes state that every Log reads under the lock.
  int cycles = 0;
  const std::string directory = dir.Path();
  std::thread hooks([&running, &go, &cycles, shared, &directory] {
    while (!go.load()) std::this_thread::yield();
    const ExternLogFn texts[] = {TextHook, nullptr, TextHook, nullptr};
    const ExternLogDataFn datas[] = {nullptr, DataHook, DataHook, nullptr};
    while (running.load() > 0) {
      const int i = cycles++ % 4;
      CStatusLog::SetExternLogFn(texts[i], datas[i]);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      if (i == 3) {
        CStatusLog::ClearExternalLogFn();
        shared->SetLogFile("shared.log", directory.c_str(), true);
        shared->Enable(true);
      }
    }
    CStatusLog::ClearExternalLogFn();
  });
  go.store(true);
  for (std::thread& w : writers) w.join();
  hooks.join();

  for (CStatusLog* own : privates) CStatusLog::DeleteInstance(own);
  shared->Enable(false);

  const std::string echoed = console.Finish();
  std::vector<std::string> tornOnConsole;
  const std::vector<std::string> consoleLines = stress::MessagesOf(echoed, &tornOnConsole);
  EXPECT_TRUE(tornOnConsole.empty())
      << tornOnConsole.size() << " console lines torn, first: " << tornOnConsole[0];
  EXPECT_GT(consoleLines.size(), 0u);

  std::vector<std::string> torn;
  for (const char* name : {"shared.log", "private.log"}) {
    for (const std::string& m : stress::MessagesOf(stress::ReadFile(dir.File(name)), &torn)) {
      ledger.Text(m);
    }
  }
  g_ledger = nullptr;

  EXPECT_EQ(falseResults.load(), 0);
  EXPECT_TRUE(torn.empty()) << torn.size() << " lines without a prefix, first: " << torn[0];
  const std::vector<std::string> problems = ledger.Problems();
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems[0];
  // The run proves something only if each path carried lines.
  EXPECT_GT(cycles, 4);
  EXPECT_GT(g_textHookCalls.load(), 0);
  EXPECT_GT(g_dataHookCalls.load(), 0);
}

constexpr int kProcesses = 8;
constexpr int kLinesPerProcess = 5000;

TEST(Stress, EightProcessesAppendToOneFile) {
  stress::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  stress::QuietStderr quiet;
  const std::string directory = dir.Path();

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The child only logs: no threads, no test framework calls.
    children.push_back(stress::StartChild([p, &directory] {
      CStatusLog* log = p % 2 == 0 ? CStatusLog::GetHandle() : CStatusLog::CreateInstance();
      if (log == nullptr) return 2;
      log->SetLogFile("procs.log", directory.c_str(), true);
      int failures = 0;
      for (int l = 0; l < kLinesPerProcess; ++l) {
        const std::string payload = Payload(p, l);
        if (!log->Log("T%02d L%04d %s\n", p, l, payload.c_str())) ++failures;
      }
      if (p % 2 != 0) CStatusLog::DeleteInstance(log);
      return failures == 0 ? 0 : 3;
    }));
    ASSERT_GT(children.back(), 0) << "fork failed";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  for (int p = 0; p < kProcesses; ++p) {
    const stress::ChildResult r = stress::WaitChild(children[p], deadline);
    EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << "process " << p << " "
                                                           << stress::Describe(r);
  }

  std::vector<std::string> torn;
  const std::vector<std::string> messages =
      stress::MessagesOf(stress::ReadFile(dir.File("procs.log")), &torn);
  std::vector<std::vector<int>> counts(kProcesses, std::vector<int>(kLinesPerProcess, 0));
  std::vector<int> last(kProcesses, -1);
  int foreign = 0;
  int outOfOrder = 0;
  for (const std::string& m : messages) {
    int p = -1, l = -1;
    if (std::sscanf(m.c_str(), "T%2d L%4d", &p, &l) == 2 && p >= 0 && p < kProcesses && l >= 0 &&
        l < kLinesPerProcess && m == TextMessage(p, l)) {
      ++counts[p][l];
      // One process's lines reach the file in the order it wrote them.
      if (l <= last[p]) ++outOfOrder;
      last[p] = l;
    } else {
      ++foreign;
    }
  }
  int wrong = 0;
  for (const auto& c : counts) {
    for (int n : c) wrong += n != 1 ? 1 : 0;
  }
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, first: " << torn[0];
  EXPECT_EQ(foreign, 0) << "messages that are not exactly one of ours";
  EXPECT_EQ(wrong, 0) << "lines lost or written twice";
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kProcesses) * kLinesPerProcess);
}

}  // namespace
