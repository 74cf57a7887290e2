// Helpers the tests share: reading and writing whole files, and a scratch
// directory. Portable: the same on POSIX systems and on Windows.
#ifndef KALDER_TESTS_SUPPORT_TEST_FILES_H
#define KALDER_TESTS_SUPPORT_TEST_FILES_H

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace kalder_test {

// The bytes of a file as they are on disk.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file read as the C runtime's text mode reads it: on Windows each "\r\n" comes
// back as "\n", as the log writes lines there; elsewhere the same as ReadFile.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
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
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A fresh directory in the system's temporary directory, removed with everything
// in it at the end, also where a test made parts of it read-only.
class ScratchDir {
public:
  ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    static std::atomic<unsigned> serial{0};
    std::random_device seed;
    std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path dir = base / ("kalder-test-" + std::to_string(random()) + "-" +
                                   std::to_string(serial++));
      if (fs::create_directory(dir, ec)) {
        m_path = dir.string();
        return;
      }
    }
  }
  ~ScratchDir() {
    namespace fs = std::filesystem;
    if (m_path.empty()) return;
    std::error_code ec;
    // Writable again first: a read-only file or directory would stay behind.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);  // leaving a scratch directory behind is no failure
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const {
    return (std::filesystem::path(m_path) / name).string();
  }

private:
  std::string m_path;
};

}  // namespace kalder_test

#endif
