// Loading and unloading the library: nothing happens at load, the shared log
// object goes away at unload, and neither writes anything.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <kalder/CStatusLog.h>

#include "support/test_files.h"

namespace {

// Runs the test body in a fresh temporary working directory with stderr sent to
// a file, so that any file the library makes or any byte it prints is seen.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
    ASSERT_EQ(getcwd(oldCwd_, sizeof oldCwd_), oldCwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::fflush(stderr);
    savedStderr_ = dup(2);
    errPath_ = dir_ + ".stderr";
    int fd = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);
  }

  void TearDown() override {
    std::fflush(stderr);
    dup2(savedStderr_, 2);
    close(savedStderr_);
    EXPECT_EQ(chdir(oldCwd_), 0);
    unlink(errPath_.c_str());
  }

  static std::string Slurp(const std::string& path) { return kalder_test::ReadFile(path); }

  // Names left in the working directory.
  std::string RunLs() const {
    std::string out;
    if (FILE* p = popen(("ls -A '" + dir_ + "'").c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  }

  std::string Stderr() const {
    std::fflush(stderr);
    return Slurp(errPath_);
  }

  static bool StillLoaded() {
    void* h = dlopen(KALDER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }

  kalder_test::ScratchDir scratch_;
  std::string dir_;
  std::string errPath_;
  char oldCwd_[4096] = {};
  int savedStderr_ = -1;
};

TEST_F(ModuleTest, LoadTraceAndUnloadLeaveNoTrace) {
  void* lib = dlopen(KALDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto trace = reinterpret_cast<void (*)(const char*, ...)>(dlsym(lib, "_dbg_trace"));
  ASSERT_NE(trace, nullptr) << dlerror();
  trace("%s %d %f %n", "ignored", 1, 2.0, nullptr);
  trace(nullptr);
  EXPECT_EQ(dlclose(lib), 0);
  EXPECT_FALSE(StillLoaded()) << "the library stayed mapped after dlclose";
  EXPECT_EQ(RunLs(), "");
  EXPECT_EQ(Stderr(), "");
}

TEST_F(ModuleTest, UnloadDestroysTheSharedLogSilently) {
  void* lib = dlopen(KALDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto getHandle = reinterpret_cast<CStatusLog* (*)()>(dlsym(lib, "_ZN10CStatusLog9GetHandleEv"));
  ASSERT_NE(getHandle, nullptr) << dlerror();
  CStatusLog* log = getHandle();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(getHandle(), log);
  log->SetLogFile("module.log", dir_.c_str(), true);
  EXPECT_TRUE(log->Log("%s\n", "before unload"));
  const std::string fileBefore = Slurp(dir_ + "/module.log");
  const std::string errBefore = Stderr();
  ASSERT_NE(fileBefore.find("before unload\n"), std::string::npos);

  EXPECT_EQ(dlclose(lib), 0);
  EXPECT_FALSE(StillLoaded()) << "the library stayed mapped after dlclose";
  // Destruction writes nothing; a leak of the object would show under the leak
  // checkers, a second destruction as a double free.
  EXPECT_EQ(Slurp(dir_ + "/module.log"), fileBefore);
  EXPECT_EQ(Stderr(), errBefore);

  // Loaded again, the library starts from scratch: a new, disabled shared object.
  lib = dlopen(KALDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  getHandle = reinterpret_cast<CStatusLog* (*)()>(dlsym(lib, "_ZN10CStatusLog9GetHandleEv"));
  ASSERT_NE(getHandle, nullptr);
  EXPECT_TRUE(getHandle()->Log("%s\n", "not written: the new object is disabled"));
  EXPECT_EQ(Slurp(dir_ + "/module.log"), fileBefore);
  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
