// The developer console of POSIX systems (standard error) going wrong under the
// log: closed, broken, a pipe.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "log_test_support.h"

namespace {

using logtest::ReadFile;

// The log line must reach the file, and Log must still return true, whatever happens to the
// console copy.
TEST(StatusLogConsole, ClosedOrBrokenStderrLeavesTheFileAndTheHostAlone) {
  logtest::TempDir dir;
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("c.log", dir.Path().c_str(), false);
  {
    logtest::StderrRedirect closed(-1);
    EXPECT_TRUE(log->Log("stderr closed\n"));
  }
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // Set explicitly because an inherited SIG_IGN would hide a signal the library let through.
  sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end the test process
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // With no reader left, a write to p[1] fails with EPIPE and raises SIGPIPE.
  close(p[0]);
  {
    logtest::StderrRedirect broken(p[1]);
    EXPECT_TRUE(log->Log("stderr broken\n"));
  }
  close(p[1]);
  sigaction(SIGPIPE, &old, nullptr);
  const std::vector<std::string> lines = logtest::Lines(ReadFile(dir.File("c.log")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(logtest::kPrefixLength), "stderr closed\n");
  EXPECT_EQ(lines[1].substr(logtest::kPrefixLength), "stderr broken\n");
  CStatusLog::DeleteInstance(log);
}

TEST(StatusLogConsole, PipeReaderSeesTheSameLineConvertedToUtf8) {
  logtest::TempDir dir;
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("p.log", dir.Path().c_str(), false);
  int p[2];
  // Log writes and the loop below reads on one thread, so a blocking pipe could hang the test;
  // here read fails with EAGAIN instead.
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  {
    logtest::StderrRedirect redirect(p[1]);
    // C3 A9 is a complete UTF-8 character; E9 opens a three-byte sequence that the newline breaks
    // off.
    log->Log("%s\n", "valid \xC3\xA9, invalid \xE9");
  }
  close(p[1]);
  std::string console;
  char buf[8192];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) console.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  const std::string file = ReadFile(dir.File("p.log"));
  // The file keeps the caller's bytes untouched; only the console copy has the stray E9 replaced
  // by U+FFFD, EF BF BD.
  EXPECT_EQ(file.substr(logtest::kPrefixLength), "valid \xC3\xA9, invalid \xE9\n");
  EXPECT_EQ(console.substr(0, logtest::kPrefixLength), file.substr(0, logtest::kPrefixLength));
  EXPECT_EQ(console.substr(logtest::kPrefixLength), "valid \xC3\xA9, invalid \xEF\xBF\xBD\n");
  CStatusLog::DeleteInstance(log);
}

}  // namespace
