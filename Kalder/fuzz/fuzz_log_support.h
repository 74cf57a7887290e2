// What the status log fuzz targets share: a scratch directory for the log
// files, reading a file back, and a strict reader for the line prefix
// "YYYYMMDD HH:MM:SS <elapsed>: ".
#ifndef KALDER_FUZZ_LOG_SUPPORT_H
#define KALDER_FUZZ_LOG_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "fuzz_input.h"

namespace kalder_fuzz {

// A directory of its own for this process, removed at exit.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/kalder-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { (void)std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return pattern;
  }();
  return dir;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the line prefix at text[at], or 0 when there is none:
//     "20261223 14:05:09      42ms: "   or   "20261223 14:05:09 min   1.5: "
inline std::size_t PrefixLength(const std::string& text, std::size_t at) {
  const std::string s = text.substr(at, 64);
  static const char kShape[] = "dddddddd dd:dd:dd ";
  std::size_t i = 0;
  for (; kShape[i] != '\0'; ++i) {
    if (i >= s.size()) return 0;
    if (kShape[i] == 'd' ? !IsDigit(s[i]) : s[i] != kShape[i]) return 0;
  }
  if (s.compare(i, 3, "min") == 0) {
    // %6.2g: at least six characters, right-aligned.
    std::size_t j = i + 3;
    while (j < s.size() && s[j] == ' ') ++j;
    const std::size_t numberStart = j;
    while (j < s.size() && (IsDigit(s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == '+')) ++j;
    if (j == numberStart || j - (i + 3) < 6) return 0;
    i = j;
  } else {
    // %7d then "ms".
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    if (j < s.size() && s[j] == '-') ++j;
    const std::size_t digitsStart = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j == digitsStart || j - i < 7 || s.compare(j, 2, "ms") != 0) return 0;
    i = j + 2;
  }
  if (s.compare(i, 2, ": ") != 0) return 0;
  return i + 2;
}

}  // namespace kalder_fuzz

#endif
