// The command line as a user meets it: help, version, and the exit statuses and
// one-line messages for mistakes.
#include <algorithm>
#include <cstdlib>
#include <regex>

#include <sys/stat.h>
#include <sys/wait.h>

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
  // Every help line fits a terminal of 80 columns.
  for (const auto& c : kCases) {
    for (const auto& line : Lines(RunTool(c.args).out)) {
      EXPECT_LE(line.size(), 80u) << c.args[0] << ": " << line;
    }
  }
  // The convert help lists every unit name.
  const std::string units = RunTool({"convert", "--help"}).out;
  for (const char* u : {"m", "ftus", "ft", "rad", "deg", "gon", "mil", "dms", "perc", "hpa",
                        "torr", "inhg", "c", "f"}) {
    EXPECT_TRUE(std::regex_search(units, std::regex(std::string("\n  ") + u + " +[a-z]+ ")))
        << u;
  }
}

TEST(KalderCli, ClosedStandardDescriptorsAreNotReused) {
  // With standard input and error closed the stop pipe used to get descriptors 0
  // and 2, and the log's echo to standard error then looked like a signal.
  const std::string dir = TempDir("cli_closed_fds");
  const std::string command = "cd '" + dir + "' && '" + ToolPath() +
                              "' monitor --format tsv --leap 18 --log c.log '" + KALDER_SAMPLE_PATH +
                              "' > rows.tsv 0<&- 2>&-";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto rows = Lines(ReadFile(dir + "/rows.tsv"));
  EXPECT_EQ(rows.size(), 425u) << "the header and the 424 rows of the sample";
  EXPECT_NE(ReadFile(dir + "/c.log").find("$GPGGA,000129.25,"), std::string::npos) << "the log to its end";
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
      {{"monitor", "-xz"}, 2, "^kalder: monitor: unknown option '-z'"},
      {{"monitor", "--fresh=yes"}, 2, "^kalder: monitor: option '--fresh' takes no value"},
      {{"replay", "--lo"}, 2, "^kalder: replay: option '--lo' needs a value"},
      {{"console", "--pid"}, 2, "^kalder: console: option '--pid' needs a value"},
      {{"convert", "--help=x"}, 2, "^kalder: convert: option '--help' takes no value"},
      {{"monitor", "a", "b"}, 2, "^kalder: monitor: more than one SOURCE: 'b'"},
      {{"monitor", "--log", "dir/"}, 2, "^kalder: monitor: --log: not a file name"},
      {{"monitor", "--no-log", "/does/not/exist"}, 1, "^kalder: /does/not/exist: No such file"},
      {{"monitor", "--no-log", "/"}, 1, "^kalder: /: is a directory"},
      {{"monitor", "--log", "/does/not/exist/k.log"}, 1, "^kalder: /does/not/exist/k.log: No such file"},
      {{"monitor", "--no-log", "--leap-file", "/does/not/exist"}, 1, "^kalder: /does/not/exist: No such file"},
      {{"monitor", "--no-log", "--leap-file", "/dev/zero"}, 1, "^kalder: /dev/zero: not a regular file"},
      {{"monitor", "--no-log", "--log", "k.log"}, 2, "^kalder: monitor: --no-log and --log contradict each other"},
      // A day that does not exist is said in the words of kalder time's.
      {{"monitor", "--date", "2024-02-30"}, 2, "^kalder: monitor: --date: no such day: '2024-02-30' \\(February 2024 has 29 days\\)"},
      {{"monitor", "--reference", "2017-02-29"}, 2, "^kalder: monitor: --reference: no such day: '2017-02-29' \\(February 2017 has 28 days\\)"},
      {{"replay", "--retime", "--leap-at", "2016-13-31"}, 2, "^kalder: replay: --leap-at: no such day: '2016-13-31' \\(there is no month 13\\)"},
      {{"monitor", "--date", "2024-2-3"}, 2, "^kalder: monitor: --date: expected a date YYYY-MM-DD of 1980 to 2079, not '2024-2-3'"},
      {{"monitor", "--reference", "2080-01-01"}, 2, "^kalder: monitor: --reference: expected a date YYYY-MM-DD of 1980 to 2079"},
      {{"monitor", "--shm", "300"}, 2, "^kalder: monitor: --shm: 300 is out of range \\[0, 255\\]"},
      {{"monitor", "--shm", "2", "-"}, 2, "^kalder: monitor: --shm: live sources only, not standard input"},
      {{"monitor", "tcp:2947"}, 2, "^kalder: monitor: tcp:2947: a TCP source needs a HOST"},
      {{"replay", "--send", "udp:127.0.0.1:0"}, 2, "^kalder: replay: --send: 'udp:127.0.0.1:0': port 0 cannot be sent to"},
      {{"replay", "--listen", "udp::2947"}, 2, "^kalder: replay: --listen: 'udp::2947': only tcp: is listened on"},
      {{"time", "--gps", "1930"}, 2, "^kalder: time: --gps: needs WEEK and SOW"},
      {{"time", "--gps", "x", "0"}, 2, "^kalder: time: --gps WEEK: not an integer: 'x'"},
      {{"time", "--gps", "1930", "nan"}, 2, "^kalder: time: --gps SOW: not a decimal number"},
      {{"time", "--gps", "99999999999", "0"}, 2, "^kalder: time: --gps WEEK: 99999999999 is out of range"},
      {{"time", "--utc", "2017-02-30T00:00:00"}, 2, "^kalder: time: --utc: no such day"},
      {{"time", "--utc", "2017-01-01T12"}, 2, "^kalder: time: --utc: expected"},
      {{"time", "--utc", "2017-01-01T24:00:00"}, 2, "^kalder: time: --utc: expected"},
      {{"time", "--nmea", "12:35:19"}, 2, "^kalder: time: --nmea: expected HHMMSS"},
      {{"time", "--nmea", "123519", "320194"}, 2, "^kalder: time: --nmea: no such day"},
      {{"time", "--utc", "2017-01-01T00:00:00", "--gps", "1", "0"}, 2, "^kalder: time: give only one"},
      {{"time", "--gps", "2000", "-1"}, 2, "^kalder: time: '-1' reads as an option: put negative values after --"},
      {{"time", "--gps", "2000", "-.5"}, 2, "^kalder: time: '-.5' reads as an option"},
      {{"time", "extra"}, 2, "^kalder: time: unexpected argument 'extra'"},
      {{"time", "--leap", "1001"}, 2, "^kalder: time: --leap: 1001 is out of range"},
      {{"convert"}, 2, "^kalder: convert: needs FROM and TO"},
      {{"convert", "m", "yd", "1"}, 2, "^kalder: convert: TO: unknown unit 'yd'"},
      {{"convert", "c", "m", "1"}, 2, "^kalder: convert: cannot convert temperature \\(c\\) to length \\(m\\)"},
      {{"convert", "m", "ft", "1", "1x"}, 2, "^kalder: convert: not a decimal number: '1x'"},
      {{"convert", "m", "ft", ""}, 2, "^kalder: convert: not a decimal number: ''"},
      // A long bad value is quoted by its first 80 bytes.
      {{"convert", "m", "ft", std::string(200, '7') + "x"}, 2, "^kalder: convert: not a decimal number: '7{80}\\.\\.\\.'"},
      {{"convert", "m", "ft", "--", "--"}, 2, "^kalder: convert: not a decimal number: '--'"},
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

TEST(KalderCli, AMistakeOnTheCommandLineOpensNothing) {
  // Status 2, and no file, device, link or socket touched first: the mistake
  // may come after the options that name them.
  const std::string dir = TempDir("cli_opens_nothing");
  const std::string log = dir + "/k.log", link = dir + "/gps0";
  WriteFile(log, "kept\n");
  const std::vector<std::string> kCases[] = {
      {"monitor", "--fresh", "--log", log, "--live", "--shm", "300", "-"},
      {"monitor", "--fresh", "--log", log, "--shm", "1", KALDER_SAMPLE_PATH},
      {"monitor", "--fresh", "--log", log, "tcp:127.0.0.1:0"},
      {"replay", "--link", link, "--pace", "fast"},
      {"replay", "--listen", "tcp::0", "--send", "udp:127.0.0.1:1"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(CommandLine(args));
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(ReadFile(log), "kept\n");
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
  }
}

}  // namespace
}  // namespace kalder_test
