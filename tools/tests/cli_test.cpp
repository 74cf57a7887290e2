// The command line as a user meets it: help, version, and the exit statuses and
// one-line messages for mistakes.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "tool_process.h"

namespace kalder_test {
namespace {

TEST(KalderCli, HelpOnEveryCommand) {
  const struct {
    std::vector<std::string> args;
    const char* usage;
  } kCases[] = {
      {{"--help"}, "Usage: kalder COMMAND"},
      {{"-h"}, "Usage: kalder COMMAND"},
      {{"monitor", "--help"}, "Usage: kalder monitor"},
      {{"monitor", "-h"}, "Usage: kalder monitor"},
      {{"time", "--help"}, "Usage: kalder time"},
      {{"convert", "--help"}, "Usage: kalder convert FROM TO"},
      // Help wins over options that would fail.
      {{"monitor", "--baud", "4800", "--help", "/does/not/exist"}, "Usage: kalder monitor"},
  };
  for (const auto& c : kCases) {
    const RunResult r = RunTool(c.args);
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // The convert help lists every unit name.
  const std::string units = RunTool({"convert", "--help"}).out;
  for (const char* u : {"m", "ftus", "ft", "rad", "deg", "gon", "mil", "dms", "perc", "hpa",
                        "torr", "inhg", "c", "f"}) {
    EXPECT_TRUE(std::regex_search(units, std::regex(std::string("\n  ") + u + " +[a-z]+ ")))
        << u;
  }
}

TEST(KalderCli, VersionIsTheProjectVersion) {
  for (const char* flag : {"--version", "-V"}) {
    const RunResult r = RunTool({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kalder 45.6.0.1\n");
  }
}

TEST(KalderCli, MistakesGetOneLineAndAStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;  // regex on the first line of stderr
  } kCases[] = {
      {{}, 2, "^kalder: no command given"},
      {{"bogus"}, 2, "^kalder: unknown command 'bogus'"},
      {{"--bogus"}, 2, "^kalder: unknown option '--bogus'"},
      {{"monitor", "--format", "xml"}, 2, "^kalder: monitor: --format: expected table, tsv or jsonl"},
      {{"monitor", "--format"}, 2, "^kalder: monitor: option '--format' needs a value"},
      {{"monitor", "--baud", "1234"}, 2, "^kalder: monitor: --baud: unsupported speed 1234"},
      {{"monitor", "--baud", "fast"}, 2, "^kalder: monitor: --baud: not an integer: 'fast'"},
      {{"monitor", "--port", "3"}, 2, "^kalder: monitor: --port: 3 is out of range"},
      {{"monitor", "--leap", "x"}, 2, "^kalder: monitor: --leap: not an integer"},
      {{"monitor", "-z"}, 2, "^kalder: monitor: unknown option '-z'"},
      {{"monitor", "a", "b"}, 2, "^kalder: monitor: more than one SOURCE: 'b'"},
      {{"monitor", "--log", "dir/"}, 2, "^kalder: monitor: --log: not a file name"},
      {{"monitor", "--no-log", "/does/not/exist"}, 1, "^kalder: /does/not/exist: No such file"},
      {{"monitor", "--no-log", "/"}, 1, "^kalder: /: is a directory"},
      {{"monitor", "--log", "/does/not/exist/k.log"}, 1, "^kalder: /does/not/exist/k.log: No such file"},
      {{"monitor", "--no-log", "--leap-file", "/does/not/exist"}, 1, "^kalder: /does/not/exist: No such file"},
      {{"time", "--gps", "1930"}, 2, "^kalder: time: --gps: needs WEEK and SOW"},
      {{"time", "--gps", "x", "0"}, 2, "^kalder: time: --gps WEEK: not an integer: 'x'"},
      {{"time", "--gps", "1930", "nan"}, 2, "^kalder: time: --gps SOW: not a finite number"},
      {{"time", "--gps", "99999999999", "0"}, 2, "^kalder: time: --gps WEEK: 99999999999 is out of range"},
      {{"time", "--utc", "2017-02-30T00:00:00"}, 2, "^kalder: time: --utc: expected"},
      {{"time", "--utc", "2017-01-01"}, 2, "^kalder: time: --utc: expected"},
      {{"time", "--utc", "2017-01-01T24:00:00"}, 2, "^kalder: time: --utc: expected"},
      {{"time", "--nmea", "12:35:19"}, 2, "^kalder: time: --nmea: expected HHMMSS"},
      {{"time", "--nmea", "123519", "320194"}, 2, "^kalder: time: --nmea: expected a date DDMMYY"},
      {{"time", "--utc", "2017-01-01T00:00:00", "--gps", "1", "0"}, 2, "^kalder: time: give only one"},
      {{"time", "--gps", "2000", "-1"}, 2, "^kalder: time: '-1' reads as an option: put negative values after --"},
      {{"time", "extra"}, 2, "^kalder: time: unexpected argument 'extra'"},
      {{"time", "--leap", "1001"}, 2, "^kalder: time: --leap: 1001 is out of range"},
      {{"convert"}, 2, "^kalder: convert: needs FROM and TO"},
      {{"convert", "m", "yd", "1"}, 2, "^kalder: convert: TO: unknown unit 'yd'"},
      {{"convert", "c", "m", "1"}, 2, "^kalder: convert: cannot convert temperature \\(c\\) to length \\(m\\)"},
      {{"convert", "m", "ft", "1", "1x"}, 2, "^kalder: convert: not a number: '1x'"},
      {{"convert", "m", "ft", ""}, 2, "^kalder: convert: not a number: ''"},
  };
  for (const auto& c : kCases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
    // One line naming the problem; for usage errors it points at the help.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.status == 2) {
      EXPECT_TRUE(std::regex_search(r.err, std::regex(" \\(see 'kalder[a-z ]* --help'\\)\n$"))) << r.err;
    }
    EXPECT_EQ(r.out.find("kalder monitor: "), std::string::npos);
  }
}

}  // namespace
}  // namespace kalder_test
