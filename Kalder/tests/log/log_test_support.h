// Test doubles and helpers for the status log tests.
#ifndef KALDER_TESTS_LOG_SUPPORT_H
#define KALDER_TESTS_LOG_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kalder/CStatusLog.h>

namespace logtest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A fresh directory under /tmp, removed with its content at the end.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/kalder-log-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) m_path = tmpl;
  }
  ~TempDir() {
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Sends standard error to a file for its lifetime, so that a test sees exactly
// what reached the console (and the test log stays quiet).
class StderrCapture {
public:
  StderrCapture() {
    char tmpl[] = "/tmp/kalder-stderr-XXXXXX";
    const int fd = mkstemp(tmpl);
    m_path = tmpl;
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() {
    Restore();
    unlink(m_path.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() const { return ReadFile(m_path); }
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }

private:
  std::string m_path;
  int m_saved = -1;
};

// Points standard error at fd (or closes it, for fd < 0) and puts it back after.
class StderrRedirect {
public:
  explicit StderrRedirect(int fd) : m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    if (fd >= 0) {
      dup2(fd, STDERR_FILENO);
    } else {
      close(STDERR_FILENO);
    }
  }
  ~StderrRedirect() {
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;

private:
  int m_saved;
};

// The prefix of a line, strictly: date, time, elapsed part, ": ".
inline const std::regex& PrefixPattern() {
  static const std::regex re(
      "[0-9]{4}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01]) "
      "([01][0-9]|2[0-3]):[0-5][0-9]:([0-5][0-9]|60) "
      "( {0,6}[0-9]{1,7}ms|min[ 0-9.e+]{6}): ");
  return re;
}
constexpr std::size_t kPrefixLength = 29;  // "20261223 14:05:09      42ms: "

// What the capturing hooks received, in order; process-wide like the hooks.
struct Captured {
  CStatusLog* log;
  std::string message;  // text hook: the message; data hook: the raw bytes
  bool port1;
  int length;
  bool hex;
  bool dataHook;
};

class Capture {
public:
  static void Reset(bool result = true) {
    std::lock_guard<std::mutex> guard(Mutex());
    Calls().clear();
    Result() = result;
  }
  static std::vector<Captured> Take() {
    std::lock_guard<std::mutex> guard(Mutex());
    std::vector<Captured> out;
    out.swap(Calls());
    return out;
  }
  static bool Text(CStatusLog* log, const char* message) {
    std::lock_guard<std::mutex> guard(Mutex());
    Calls().push_back({log, message, false, 0, false, false});
    return Result();
  }
  static bool Data(CStatusLog* log, bool port1, const unsigned char* data, int length,
                   bool hex) {
    std::lock_guard<std::mutex> guard(Mutex());
    std::string bytes;
    if (data != nullptr && length > 0) {
      bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    Calls().push_back({log, bytes, port1, length, hex, true});
    return Result();
  }

private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Captured>& Calls() {
    static std::vector<Captured> c;
    return c;
  }
  static bool& Result() {
    static bool r = true;
    return r;
  }
};

// Splits text after each '\n' (a last piece without one is kept as it is).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace logtest

#endif
