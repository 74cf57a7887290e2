// Reading kalder monitor's tsv rows and summary back, for the tests.
#ifndef KALDER_TOOL_TESTS_MONITOR_ROWS_H
#define KALDER_TOOL_TESTS_MONITOR_ROWS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_process.h"

namespace kalder_test {

struct Row {
  long line = 0;
  std::string sentence, utc, week, sow, gps, leap, leapSource, dateSource, valid, check, offset,
      suspect, byteOffset, tacc, qerr;
};

inline std::vector<Row> ParseRows(const std::string& out) {
  std::vector<Row> rows;
  const auto lines = Lines(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return rows;
  EXPECT_EQ(lines[0],
            "line\tsentence\tutc\tweek\tsow\tgps_seconds\tleap\tleap_source\tdate_source\t"
            "valid\tcheck\toffset_ms\tsuspect\toffset\ttacc_ns\tqerr_ps");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = Tabs(lines[i]);
    EXPECT_EQ(f.size(), 16u) << lines[i];
    if (f.size() != 16) continue;
    rows.push_back({std::stol(f[0]), f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                    f[11], f[12], f[13], f[14], f[15]});
  }
  return rows;
}

// "  checksum errors  1" lines of the summary, by name.
inline std::map<std::string, std::string> ParseSummary(const std::string& err) {
  std::map<std::string, std::string> summary;
  for (const auto& line : Lines(err)) {
    if (line.rfind("  ", 0) != 0) continue;
    const auto gap = line.find("  ", 2);
    if (gap == std::string::npos) continue;
    summary[line.substr(2, gap - 2)] = line.substr(line.find_first_not_of(' ', gap));
  }
  return summary;
}

// The bytes of every "<COMn>" hexadecimal dump in a log file, in order.
inline std::string HexDumpBytes(const std::string& log, const std::string& tag) {
  std::string bytes;
  std::size_t at = 0;
  while ((at = log.find(tag, at)) != std::string::npos) {
    at += tag.size();
    if (log.compare(at, 7, "<ASCII>") == 0) continue;
    while (at + 2 < log.size() && log[at] != '\n') {
      bytes.push_back(static_cast<char>(std::stoi(log.substr(at, 2), nullptr, 16)));
      at += 3;  // two digits and a space
    }
  }
  return bytes;
}

}  // namespace kalder_test

#endif
