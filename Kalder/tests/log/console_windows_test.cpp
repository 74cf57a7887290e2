// The developer console on Windows: the debugger output, collected here by a
// handler in the process, as a debugger would collect it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_test_support.h"

namespace {

TEST(StatusLogDebugger, EachLineOnceWholeAndLongOnesCutAt2999Units) {
  logtest::TempDir dir;
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("d.log", dir.Path().c_str(), false);
  // Short enough to be kept as a message, yet too long for one debugger line: 29 characters of
  // prefix + 2990 + newline = 3020.
  const std::string longMessage(2990, 'x');
  std::vector<std::string> received;
  {
    logtest::StderrCapture debugger;
    EXPECT_TRUE(log->Log("first\n"));
    EXPECT_TRUE(log->Log("caf\xE9 %d\n", 2));  // a character of the ANSI code page
    EXPECT_TRUE(log->Log("%s\n", longMessage.c_str()));
    // The dump spells CR and LF as 0D 0A, so these bytes add no line break and the block stays one
    // line.
    EXPECT_TRUE(log->LogData(true, reinterpret_cast<const unsigned char*>("AB\r\n"), 4, true));
    received = debugger.Received();
  }
  const std::vector<std::string> file = logtest::Lines(logtest::ReadFile(dir.File("d.log")));
  ASSERT_EQ(file.size(), 4u);
  // One debugger string per call, so received[i] pairs with file[i] below.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0], file[0]);
  EXPECT_EQ(received[1], file[1]);
  EXPECT_EQ(file[1].substr(logtest::kPrefixLength), "caf\xE9 2\n");
  EXPECT_EQ(file[2].size(), logtest::kPrefixLength + longMessage.size() + 1);
  // The cut keeps 2998 characters and ends them with a newline, 2999 in all; the file holds the
  // line whole.
  EXPECT_EQ(received[2], file[2].substr(0, 2998) + "\n");
  EXPECT_EQ(received[3], file[3]);
  CStatusLog::DeleteInstance(log);
}

// No StderrCapture here, so nothing in the test collects the output, and all 1000 lines must still
// reach the file.
TEST(StatusLogDebugger, NoDebuggerAttachedCostsNothingAndBlocksNothing) {
  logtest::TempDir dir;
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("n.log", dir.Path().c_str(), false);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(log->Log("line %d\n", i));
  EXPECT_EQ(logtest::Lines(logtest::ReadFile(dir.File("n.log"))).size(), 1000u);
  CStatusLog::DeleteInstance(log);
}

}  // namespace
