// Test doubles and helpers for the status log tests.
#ifndef KALDER_TESTS_LOG_SUPPORT_H
#define KALDER_TESTS_LOG_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <kalder/CStatusLog.h>

#include "support/test_files.h"

#ifdef _WIN32
#include "support/debug_output_capture.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/posix_io.h"
#endif

namespace logtest {

using kalder_test::Exists;
using kalder_test::WriteFile;
// A fresh directory, removed with its content at the end.
using TempDir = kalder_test::ScratchDir;

// A log file's text as its lines were logged: on Windows the file holds "\r\n"
// where the line had "\n", and reading it in text mode gives the "\n" back.
inline std::string ReadFile(const std::string& path) { return kalder_test::ReadText(path); }

#ifdef _WIN32
// The developer console there is the debugger output.
using StderrCapture = kalder_test::DebugOutputCapture;
// With no debugger attached the debugger output shows nothing: nothing to do.
struct QuietConsole {
  QuietConsole() {}
  ~QuietConsole() {}
};
#else
using kalder_test::StderrRedirect;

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

// Standard error to /dev/null for its lifetime.
using QuietConsole = kalder_test::QuietStderr;
#endif

// True if prefix is exactly a line prefix: "YYYYMMDD HH:MM:SS " with plausible
// fields, the elapsed part ("%7lldms" or "min%6.2g"), then ": ".
inline bool IsLinePrefix(const std::string& prefix) {
  if (prefix.size() != 29) return false;
  const auto digits = [&](std::size_t at, std::size_t n, int max) {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (prefix[k] < '0' || prefix[k] > '9') return -1;
      v = v * 10 + (prefix[k] - '0');
    }
    return v <= max ? v : -1;
  };
  const int month = digits(4, 2, 12);
  const int day = digits(6, 2, 31);
  if (digits(0, 4, 9999) < 1970 || month < 1 || day < 1) return false;
  if (prefix[8] != ' ' || prefix[11] != ':' || prefix[14] != ':' || prefix[17] != ' ') return false;
  if (digits(9, 2, 23) < 0 || digits(12, 2, 59) < 0 || digits(15, 2, 60) < 0) return false;
  if (prefix.compare(27, 2, ": ") != 0) return false;
  const std::string elapsed = prefix.substr(18, 9);
  if (elapsed.compare(7, 2, "ms") == 0) {
    // Right-aligned digits in 7 characters.
    std::size_t k = 0;
    while (k < 7 && elapsed[k] == ' ') ++k;
    if (k == 7) return false;
    for (; k < 7; ++k) {
      if (elapsed[k] < '0' || elapsed[k] > '9') return false;
    }
    return true;
  }
  if (elapsed.compare(0, 3, "min") != 0) return false;
  std::size_t k = 3;
  while (k < 9 && elapsed[k] == ' ') ++k;
  if (k == 9) return false;
  for (; k < 9; ++k) {
    if (std::string("0123456789.e+").find(elapsed[k]) == std::string::npos) return false;
  }
  return true;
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
