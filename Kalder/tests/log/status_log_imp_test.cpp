// CStatusLogImp state that the interface does not show.
#include <gtest/gtest.h>

#include <string>

#include "log/status_log_imp.h"
#include "log_test_support.h"

namespace {

using kalder::detail::CStatusLogImp;

class StatusLogImpTest : public ::testing::Test {
protected:
  void SetUp() override { CStatusLog::ClearExternalLogFn(); }
  void TearDown() override { CStatusLog::ClearExternalLogFn(); }

  logtest::TempDir m_dir;
  logtest::StderrCapture m_stderr;
};

TEST_F(StatusLogImpTest, StartsDisabledWithNoPathAndAnEmptyMessage) {
  CStatusLogImp log;
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_EQ(log.LogFilePath(), "");
  EXPECT_EQ(log.LastMessage(), "");
}

TEST_F(StatusLogImpTest, InvalidSetLogFileLeavesADisabledObjectDisabledAndPathless) {
  CStatusLogImp log;
  log.SetLogFile("", m_dir.Path().c_str(), false);
  log.SetLogFile("a.log", "", false);
  log.SetLogFile(nullptr, m_dir.Path().c_str(), false);
  log.SetLogFile("a.log", nullptr, false);
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_EQ(log.LogFilePath(), "");
  log.SetLogFile("a.log", m_dir.Path().c_str(), true);
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_EQ(log.LogFilePath(), m_dir.File("a.log"));
}

TEST_F(StatusLogImpTest, DisabledLogWithoutHookKeepsTheLastMessage) {
  CStatusLogImp log;
  log.Enable(true);
  log.Log("kept %d", 1);
  EXPECT_EQ(log.LastMessage(), "kept 1");
  log.Enable(false);
  EXPECT_TRUE(log.Log("dropped %d", 2));
  EXPECT_EQ(log.LastMessage(), "kept 1");
  // With a hook the message is formatted and kept even though disabled.
  CStatusLog::SetExternLogFn(&logtest::Capture::Text, nullptr);
  log.Log("hooked %d", 3);
  EXPECT_EQ(log.LastMessage(), "hooked 3");
  // A message too long is kept as the empty text, never cut.
  log.Log("%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(log.LastMessage(), "");
  logtest::Capture::Take();
}

}  // namespace
