// Helpers the tests share: reading and writing whole files, a scratch directory,
// and standard error pointed elsewhere for a while.
#ifndef KALDER_TESTS_SUPPORT_TEST_FILES_H
#define KALDER_TESTS_SUPPORT_TEST_FILES_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalder_test {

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

// True if anything is at path, a dangling link included.
inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Everything that can be read from fd now (until end of file or EAGAIN).
inline std::string ReadAvailable(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the
// end, also where a test made parts of it read-only.
class ScratchDir {
public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                       "/kalder-test-XXXXXX";
    if (mkdtemp(&tmpl[0]) != nullptr) m_path = tmpl;
  }
  ~ScratchDir() {
    if (m_path.empty()) return;
    const std::string cmd = "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
    if (std::system(cmd.c_str()) != 0) {
      // Leaving a scratch directory behind is not a test failure.
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Points standard error at fd (or closes it, for fd < 0) for its lifetime.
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
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;

private:
  int m_saved;
};

}  // namespace kalder_test

#endif
