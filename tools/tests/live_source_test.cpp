// Captures told from live sources: a recording (a capture file, anything piped
// in, --capture) is never compared with the host's clock (no OFFSET, no
// rollover suspicion unless --reference gives the date to compare with) and is
// logged only into a file --log names; a live source (a terminal, a FIFO, the
// network, --live: a pipe from a program that reads a receiver) is, and the
// built-in sample, which stands for a receiver, is logged by default.
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "receiver_clock.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

// A receiver whose week counter wrapped, as it sends today: the dates 1024
// weeks early.
std::string CaptureACycleAgo() {
  std::string text;
  for (std::int64_t second = 0; second < 3; ++second) {
    const ReceiverStamp s = StampOf(TodayMs() + 10 * 3600 * 1000 + second * 1000 - kRolloverMs);
    text += Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A");
  }
  return text;
}

// The offset_ms and suspect columns of the tsv rows, and whether kalder.log
// came in the directory the run was made in.
struct Seen {
  int status = -1;
  std::vector<std::string> offsets, suspects;
  bool defaultLog = false;
  std::string err;
};

Seen Parse(const RunResult& r, const std::string& dir);

Seen RunMonitorOn(const std::string& dir, const std::vector<std::string>& options, const std::string& source,
         const std::string& input = {}) {
  std::vector<std::string> args = {"monitor", "--format", "tsv", "--leap", "14"};
  args.insert(args.end(), options.begin(), options.end());
  if (!source.empty()) args.push_back(source);
  return Parse(RunTool(args, input, dir), dir);
}

Seen Parse(const RunResult& r, const std::string& dir) {
  Seen seen;
  seen.status = r.status;
  seen.err = r.err;
  const auto lines = Lines(r.out);
  if (!lines.empty()) {
    const auto header = Tabs(lines[0]);
    std::size_t offset = header.size(), suspect = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == "offset_ms") offset = i;
      if (header[i] == "suspect") suspect = i;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto fields = Tabs(lines[i]);
      seen.offsets.push_back(offset < fields.size() ? fields[offset] : "?");
      seen.suspects.push_back(suspect < fields.size() ? fields[suspect] : "?");
    }
  }
  struct stat st {};
  seen.defaultLog = ::stat((dir + "/kalder.log").c_str(), &st) == 0;
  return seen;
}

TEST(KalderLiveOrCapture, RecordingsAreNotComparedWithTheHostNorLoggedUnlessAsked) {
  const std::string dir = TempDir("live_or_capture");
  const std::string capture = dir + "/wrapped.nmea";
  WriteFile(capture, CaptureACycleAgo());
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string source;
    bool piped;
    bool offset;            // OFFSET shown
    const char* suspect;    // of every row
    bool defaultLog;        // kalder.log written
  } cases[] = {
      {"capture file", {}, capture, false, false, "", false},
      {"capture file, --reference", {"--reference", StampOf(TodayMs()).date}, capture, false, false, "rollover", false},
      {"capture file, --log", {"--log", dir + "/named.log"}, capture, false, false, "", false},
      {"capture piped in", {}, "-", true, false, "", false},
      {"piped, --capture", {"--capture"}, "-", true, false, "", false},
      {"piped, --live", {"--live"}, "-", true, true, "rollover", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((dir + "/kalder.log").c_str());
    const Seen seen = RunMonitorOn(dir, c.options, c.source, c.piped ? CaptureACycleAgo() : std::string());
    EXPECT_EQ(seen.status, c.offset ? 1 : 0) << seen.err;  // a live stream's end is a failure
    ASSERT_EQ(seen.offsets.size(), 3u) << seen.err;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(!seen.offsets[i].empty(), c.offset) << seen.offsets[i];
      EXPECT_EQ(seen.suspects[i], c.suspect);
    }
    EXPECT_EQ(seen.defaultLog, c.defaultLog);
  }
  EXPECT_NE(ReadFile(dir + "/named.log").find("<COM1><ASCII>$GPRMC,100000.00"), std::string::npos);
}

TEST(KalderLiveOrCapture, TheSampleAndAFifoAreLiveAPipeOnlyWhenSaidAndTheChoiceIsOne) {
  const std::string dir = TempDir("live_or_capture_sample");
  const Seen sample = RunMonitorOn(dir, {}, "");
  EXPECT_EQ(sample.status, 0) << sample.err;
  EXPECT_TRUE(sample.defaultLog);
  const RunResult both = RunTool({"monitor", "--live", "--capture", "-"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--live and --capture contradict each other"), std::string::npos) << both.err;
  // A pipe whose writer is still there, sending at a receiver's pace: a
  // recording all the same until --live says otherwise, since nothing tells
  // it from cat reading a file. And the same stream through a FIFO is live.
  const std::string fifo = dir + "/gps.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [what, options, source, live] :
       {std::tuple<const char*, std::vector<std::string>, std::string, bool>{"a pipe", {}, "-", false},
        {"a pipe, --live", {"--live"}, "-", true},
        {"a FIFO", {}, fifo, true}}) {
    SCOPED_TRACE(what);
    ::unlink((dir + "/kalder.log").c_str());
    std::vector<std::string> args = {"monitor", "--format", "tsv", "--leap", "14"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(source);
    ToolProcess p(args, "", dir, true);
    int w = -1;
    if (source == fifo) w = ::open(fifo.c_str(), O_WRONLY);  // once monitor has it open
    const std::string capture = CaptureACycleAgo();
    if (w >= 0) {
      ASSERT_EQ(::write(w, capture.data(), capture.size()), static_cast<ssize_t>(capture.size()));
    } else {
      ASSERT_TRUE(p.Write(capture));
    }
    p.WaitForOutput([](const std::string& out) { return Lines(out).size() >= 4; }, 20000);
    if (w >= 0) ::close(w);
    p.CloseStdin();
    const Seen seen = Parse(p.Finish(), dir);
    ASSERT_EQ(seen.offsets.size(), 3u) << seen.err;
    for (const std::string& offset : seen.offsets) EXPECT_EQ(!offset.empty(), live);
    EXPECT_EQ(seen.defaultLog, live);
  }
  // --shm serves receivers only.
  const RunResult shm = RunTool({"monitor", "--no-log", "--shm", "2", "-"}, CaptureACycleAgo());
  EXPECT_EQ(shm.status, 2);
  EXPECT_NE(shm.err.find("--shm: live sources only, not standard input"), std::string::npos) << shm.err;
}

TEST(KalderLiveOrCapture, ACapturesRowsBeforeItsFirstDateAreDatedFromItBack) {
  // A cold start: two time-only epochs before the first RMC, across midnight.
  const std::string dir = TempDir("live_or_capture_back");
  auto ggaAt = [](const std::string& t) {
    return Checked("GPGGA," + t + ",4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,,");
  };
  const std::string cold = ggaAt("235958.00") + ggaAt("235959.00") +
                           Checked("GPRMC,000001.00,A,4722.72991,N,00832.91006,E,0.0,,010117,,,A");
  const std::string undated = ggaAt("235958.00") + ggaAt("235959.00");
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> options;
    std::vector<std::string> utc, dateSource;
  } cases[] = {
      {"a capture",
       cold,
       {},
       {"2016-12-31T23:59:58.000Z", "2016-12-31T23:59:59.000Z", "2017-01-01T00:00:01.000Z"},
       {"following", "following", "sentence"}},
      {"a capture without a date, --date",
       undated,
       {"--date", "2020-02-02"},
       {"2020-02-02T23:59:58.000Z", "2020-02-02T23:59:59.000Z"},
       {"given", "given"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/stream.nmea";
    WriteFile(path, c.stream);
    std::vector<std::string> args = {"monitor", "--format", "tsv", "--leap", "18"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.utc.size() + 1) << r.out;
    const auto header = Tabs(lines[0]);
    for (std::size_t i = 0; i < c.utc.size(); ++i) {
      const auto fields = Tabs(lines[i + 1]);
      ASSERT_EQ(fields.size(), header.size());
      for (std::size_t k = 0; k < header.size(); ++k) {
        if (header[k] == "utc") {
          EXPECT_EQ(fields[k], c.utc[i]);
        } else if (header[k] == "date_source") {
          EXPECT_EQ(fields[k], c.dateSource[i]);
        }
      }
    }
  }
  // A live reader cannot wait for the date: the host's.
  const RunResult live = RunTool({"monitor", "--format", "tsv", "--leap", "18", "--live", "-"}, cold);
  EXPECT_EQ(live.status, 1) << live.err;
  EXPECT_NE(live.out.find("\thost\t"), std::string::npos) << live.out;
  EXPECT_EQ(live.out.find("following"), std::string::npos) << live.out;
}

TEST(KalderLiveOrCapture, TheExpiredListWarningComesOnlyFromDatesOfTheStream) {
  // The test list expires at the start of 2026: a row dated today by the host's
  // clock alone says nothing of the list; a date the stream or --date gives does.
  const std::string dir = TempDir("live_or_capture_expiry");
  const std::string gga = Checked("GPGGA,101500.00,4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,,");
  const std::string rmc = Checked("GPRMC,101500.00,A,4722.72991,N,00832.91006,E,0.0,,010626,,,A");
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> options;
    bool warned;
  } cases[] = {
      {"the host's date", gga, {}, false},
      {"a sentence's date", rmc + gga, {}, true},
      {"--date", gga, {"--date", "2026-06-01"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/stream.nmea";
    WriteFile(path, c.stream);
    std::vector<std::string> args = {"monitor", "--format", "tsv", "--leap-file", KALDER_TEST_LEAP_LIST};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("kalder: warning: ") != std::string::npos, c.warned) << r.err;
  }
}

}  // namespace
}  // namespace kalder_test
