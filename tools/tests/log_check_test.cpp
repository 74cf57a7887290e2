// monitor's count of lost log lines, looked at once per block of lines: what
// happens to the file between two lines of one block (renamed away, emptied, its
// directory gone, a size limit reached) must count as loss only where lines did not arrive. The run as a
// whole, with a file-size limit: faults_test.cpp.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <kalder/CStatusLog.h>

#include "monitor/log_check.h"
#include "tool_process.h"

namespace {

using kalder_test::ReadFile;
using kalder_test::TempDir;
using kalder_test::WriteFile;
using kalder_tool::LogCheck;

const std::vector<std::string> kBlock = {
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
    "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*42\r\n",
    "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n",
    "$GPZDA,123521.00,23,03,1994,00,00*6B\r\n",
};

struct Logger {
  CStatusLog* log;
  LogCheck check;
  void Line(const std::string& bytes, bool hex = false) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    log->LogData(true, data, static_cast<int>(bytes.size()), hex);
    check.Logged(true, data, bytes.size(), hex);
  }
};

TEST(LogCheck, WhatBefallsTheFileWithinABlockIsLossOnlyWhereLinesDidNotArrive) {
  const struct {
    const char* name;
    std::string before;  // the file's bytes when the run starts
    // Done after the block's second line; the path, and the directory it is in.
    std::function<void(const std::string&, const std::string&)> fault;
    std::uint64_t lost;
  } kCases[] = {
      {"nothing", "", [](const std::string&, const std::string&) {}, 0},
      {"renamed away, as logrotate does", "",
       [](const std::string& path, const std::string&) { ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0); },
       0},
      {"emptied in place, as copytruncate does", "older lines\n",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, 0},
      // The two lines after the change outgrow what the file held before it:
      // only its bytes tell that it was emptied.
      {"emptied with little in it", "x\n",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, 0},
      {"removed, and made again by the next line", "",
       [](const std::string& path, const std::string&) { ASSERT_EQ(::unlink(path.c_str()), 0); }, 0},
      // Another program's line between ours adds to the file; nothing is lost.
      {"another program's line between", "",
       [](const std::string& path, const std::string&) {
         std::FILE* f = std::fopen(path.c_str(), "ab");
         ASSERT_NE(f, nullptr);
         std::fputs("another program's line\n", f);
         std::fclose(f);
       },
       0},
      // Nowhere for the rest to go: the two lines before went to a file that
      // is no more, and count as lost too.
      {"its directory removed", "",
       [](const std::string& path, const std::string& dir) {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::rmdir(dir.c_str()), 0);
       },
       5},
      // The library's write guard keeps the signal from this process.
      {"a file-size limit", "",
       [](const std::string& path, const std::string&) {
         struct stat st {};
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         const rlimit limit{static_cast<rlim_t>(st.st_size), RLIM_INFINITY};
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
       },
       3},
  };
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir("log_check_block_" + std::to_string(n++));
    const std::string path = dir + "/run.log";
    if (!c.before.empty()) WriteFile(path, c.before);
    CStatusLog* log = CStatusLog::CreateInstance();
    ASSERT_NE(log, nullptr);
    log->SetLogFile("run.log", dir.c_str(), true);
    Logger logger{log, LogCheck(path)};
    logger.check.Start();
    logger.Line(kBlock[0]);
    logger.Line(kBlock[1]);
    c.fault(path, dir);
    logger.Line(kBlock[2]);
    logger.Line(kBlock[3]);
    logger.check.Settle();
    // A further block in the file as it is now.
    logger.Line(kBlock[0]);
    logger.check.Settle(true);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    CStatusLog::DeleteInstance(log);
    EXPECT_EQ(logger.check.Lines(), 5u);
    EXPECT_EQ(logger.check.LostLines(), c.lost) << ReadFile(path);
  }
}

TEST(LogCheck, LinesInHexadecimalAreFoundAsTheLibraryWroteThem) {
  const std::string dir = TempDir("log_check_hex");
  const std::string path = dir + "/run.log";
  CStatusLog* log = CStatusLog::CreateInstance();
  ASSERT_NE(log, nullptr);
  log->SetLogFile("run.log", dir.c_str(), true);
  Logger logger{log, LogCheck(path)};
  logger.check.Start();
  logger.Line(std::string("\xB5\x62\x01\x07\x00\x00\x08\x19", 8), true);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  logger.Line(std::string("$GP\0RMC\r\n", 9), true);
  logger.Line(kBlock[3], false);
  logger.check.Settle(true);
  CStatusLog::DeleteInstance(log);
  EXPECT_EQ(logger.check.Lines(), 3u);
  EXPECT_EQ(logger.check.LostLines(), 0u) << ReadFile(path);
  EXPECT_NE(ReadFile(path).find(": <COM1>24 47 50 00 52 4D 43 0D 0A \n"), std::string::npos);
}

}  // namespace
