// kalder monitor on captures recorded by others on real receivers: every RMC with
// a good checksum gives the instant, week and seconds of week listed beside the
// capture (computed with a leap offset of 0), and no other RMC gives a row.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "monitor_rows.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

std::vector<std::string> Captures(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KalderCaptures, RmcRowsAgreeWithTheExpectedTimes) {
  const std::string dir = SharedDir() + "/nmea";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no receiver captures at " << dir;
  const auto captures = Captures(dir);
  ASSERT_FALSE(captures.empty()) << dir;
  std::size_t compared = 0;
  for (const auto& name : captures) {
    SCOPED_TRACE(name);
    const std::string expectedText = ReadFile(dir + "/" + name + ".expected.tsv");
    ASSERT_FALSE(expectedText.empty()) << "no " << name << ".expected.tsv";
    const RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "0", dir + "/" + name});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<long, Row> rmc;
    for (const auto& row : ParseRows(r.out)) {
      if (row.sentence.size() == 5 && row.sentence.compare(2, 3, "RMC") == 0) rmc[row.line] = row;
    }
    const auto lines = Lines(expectedText);
    ASSERT_FALSE(lines.empty());
    const auto header = Tabs(lines[0]);
    std::map<std::string, std::size_t> col;
    for (std::size_t i = 0; i < header.size(); ++i) col[header[i]] = i;
    for (const char* c : {"line_number", "utc_iso8601", "gps_week", "seconds_of_week", "checksum"}) {
      ASSERT_EQ(col.count(c), 1u) << c;
    }
    std::set<long> listed;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto f = Tabs(lines[i]);
      f.resize(header.size());
      const long line = std::stol(f[col["line_number"]]);
      SCOPED_TRACE(lines[i]);
      if (f[col["checksum"]] != "ok") continue;
      if (f[col["utc_iso8601"]].empty()) {
        // A malformed date: no row, and the run says why.
        EXPECT_EQ(rmc.count(line), 0u);
        EXPECT_NE(r.err.find("line " + std::to_string(line) + ": "), std::string::npos);
        continue;
      }
      listed.insert(line);
      ASSERT_EQ(rmc.count(line), 1u) << "no row for line " << line;
      const Row& row = rmc[line];
      EXPECT_EQ(row.utc, f[col["utc_iso8601"]]);
      EXPECT_EQ(row.week, f[col["gps_week"]]);
      EXPECT_EQ(row.sow, f[col["seconds_of_week"]]);
      EXPECT_EQ(row.leap, "0");
      EXPECT_EQ(row.dateSource, "sentence");
      ++compared;
    }
    for (const auto& [line, row] : rmc) EXPECT_EQ(listed.count(line), 1u) << "unlisted RMC row, line " << line;
  }
  EXPECT_GT(compared, 100u);
}

// GGA, GLL and GNS take the date of the stream's RMC and ZDA: each is within half a
// day of the dated sentence before it or of its own epoch's, never the host's date
// once a dated sentence has come (a 2014 capture's GGA rows used to fall in 2026).
TEST(KalderCaptures, TimeOnlyRowsTakeTheStreamsDate) {
  const std::string dir = SharedDir() + "/nmea";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no receiver captures at " << dir;
  std::size_t carried = 0;
  for (const auto& name : Captures(dir)) {
    SCOPED_TRACE(name);
    const RunResult r = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap", "0", dir + "/" + name});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ParseRows(r.out);
    bool datedSeen = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(std::to_string(row.line) + " " + row.sentence + " " + row.utc);
      if (row.dateSource == "sentence") {
        datedSeen = true;
        continue;
      }
      if (row.dateSource == "host") {
        // A capture's rows before its first date wait for it: the host's
        // date only for a capture that has none.
        for (const Row& other : rows) {
          EXPECT_NE(other.dateSource, "sentence") << "the host's date in a dated capture";
        }
        continue;
      }
      // A time-only row: from a dated one before it, or from the first after it.
      ASSERT_TRUE(row.dateSource == "carried" || row.dateSource == "following") << row.dateSource;
      if (row.dateSource == "following") {
        EXPECT_FALSE(datedSeen) << "dated back after a dated sentence";
      }
      ++carried;
      // The nearest dated row, before or after (its epoch's), is within half a day.
      double nearest = 1e300;
      for (const Row& other : rows) {
        if (other.dateSource != "sentence") continue;
        nearest = std::min(nearest, std::abs(std::stod(other.gps) - std::stod(row.gps)));
      }
      EXPECT_LE(nearest, 43200.0);
    }
  }
  EXPECT_GT(carried, 150u);
}

}  // namespace
}  // namespace kalder_test
