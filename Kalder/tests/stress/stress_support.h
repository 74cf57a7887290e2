// Helpers for the stress and fault tests, beside the shared file helpers:
// standard error to /dev/null or through a drained pipe, a strict reader of log
// lines, and running a piece of host code in a child process with a deadline
// (so that a hang or a fatal signal is a test failure, not a stuck or dead run).
#ifndef KALDER_TESTS_STRESS_SUPPORT_H
#define KALDER_TESTS_STRESS_SUPPORT_H

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/posix_io.h"
#include "support/test_files.h"

namespace stress {

using kalder_test::Exists;
using kalder_test::ReadFile;
using kalder_test::ScratchDir;
using kalder_test::StderrRedirect;

using kalder_test::QuietStderr;

// Standard error into a pipe for its lifetime, drained by a thread of its own so
// that writers never find it full. Finish() restores stderr and returns what
// came through.
class StderrPipe {
public:
  StderrPipe() {
    int p[2] = {-1, -1};
    if (pipe(p) != 0) return;
    m_read = p[0];
    m_redirect = std::make_unique<StderrRedirect>(p[1]);
    close(p[1]);
    m_reader = std::thread([this] {
      char buf[65536];
      for (;;) {
        const ssize_t n = read(m_read, buf, sizeof buf);
        if (n > 0) {
          m_text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          break;
        }
      }
    });
  }
  ~StderrPipe() { Finish(); }
  StderrPipe(const StderrPipe&) = delete;
  StderrPipe& operator=(const StderrPipe&) = delete;

  std::string Finish() {
    m_redirect.reset();  // the last write end closes: the reader sees the end
    if (m_reader.joinable()) m_reader.join();
    if (m_read >= 0) close(m_read);
    m_read = -1;
    return m_text;
  }

private:
  int m_read = -1;
  std::unique_ptr<StderrRedirect> m_redirect;
  std::thread m_reader;
  std::string m_text;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the line prefix "YYYYMMDD HH:MM:SS <elapsed>: " at the start of
// line, or 0 when the line does not start with one. The elapsed part is "%7d"
// and "ms", or "min" and "%6.2g".
inline std::size_t PrefixLength(const std::string& line) {
  static const char kShape[] = "dddddddd dd:dd:dd ";
  std::size_t i = 0;
  for (; kShape[i] != '\0'; ++i) {
    if (i >= line.size()) return 0;
    if (kShape[i] == 'd' ? !IsDigit(line[i]) : line[i] != kShape[i]) return 0;
  }
  std::size_t j = i;
  if (line.compare(i, 3, "min") == 0) {
    j = i + 3;
    while (j < line.size() && line[j] == ' ') ++j;
    const std::size_t start = j;
    while (j < line.size() && (IsDigit(line[j]) || line[j] == '.' || line[j] == 'e' || line[j] == '+')) ++j;
    if (j == start || j - (i + 3) < 6) return 0;
  } else {
    while (j < line.size() && line[j] == ' ') ++j;
    if (j < line.size() && line[j] == '-') ++j;
    const std::size_t start = j;
    while (j < line.size() && IsDigit(line[j])) ++j;
    if (j == start || j - i < 7 || line.compare(j, 2, "ms") != 0) return 0;
    j += 2;
  }
  if (line.compare(j, 2, ": ") != 0) return 0;
  return j + 2;
}

// The messages of a log file whose messages each end with their only newline:
// each line must be a prefix and a message; a line without a prefix (torn or
// interleaved) is returned in bad.
inline std::vector<std::string> MessagesOf(const std::string& file, std::vector<std::string>* bad) {
  std::vector<std::string> messages;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size() - 1;
    const std::string line = file.substr(at, end + 1 - at);
    const std::size_t prefix = PrefixLength(line);
    if (prefix == 0) {
      if (bad != nullptr) bad->push_back(line);
    } else {
      messages.push_back(line.substr(prefix));
    }
    at = end + 1;
  }
  return messages;
}

// How a child ended.
struct ChildResult {
  bool finished = false;  // false: still running at the deadline (killed)
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
};

inline std::string Describe(const ChildResult& r) {
  if (!r.finished) return "did not finish before the deadline (hang)";
  if (r.exited) return "exited with code " + std::to_string(r.exitCode);
  return "killed by signal " + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
}

// Waits for pid until deadline; kills it if it is still running then.
inline ChildResult WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  ChildResult r;
  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) return r;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.finished = true;
  r.exited = WIFEXITED(status);
  if (r.exited) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// Runs body in a child process; its return value is the child's exit code. The
// child leaves with _exit, so nothing of the test framework runs twice.
inline pid_t StartChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  return pid;
}

inline ChildResult RunInChild(const std::function<int()>& body, std::chrono::seconds limit) {
  const pid_t pid = StartChild(body);
  if (pid < 0) return ChildResult{};
  return WaitChild(pid, std::chrono::steady_clock::now() + limit);
}

}  // namespace stress

#endif
