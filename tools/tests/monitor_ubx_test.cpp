// kalder monitor on streams of UBX frames among NMEA sentences: a row per time
// message against the second reader of the tests, the frame counts of the
// summary, whose leap count the rows take, and the log played back by replay.
#include <map>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "monitor_rows.h"
#include "tool_process.h"
#include "ubx_reference.h"

namespace kalder_test {
namespace {

const char* const kCaptures[] = {"u-blox-m8t-time.log", "ublox-glo.log", "ublox-neo-m8t.log",
                                 "ublox-zed-f9t-rtcm3.log", "ublox-zed-f9t-ubx_nmea_l5.log"};

std::string UbxDir() { return SharedDir() + "/ubx"; }

bool HaveCaptures() {
  struct stat st {};
  return ::stat((UbxDir() + "/" + kCaptures[0]).c_str(), &st) == 0;
}

RunResult Monitor(const std::string& input, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"monitor", "--no-log", "--format", "tsv", "--leap-file", KALDER_TEST_LEAP_LIST};
  args.insert(args.end(), more.begin(), more.end());
  return RunTool(args, input);
}

// "1298138687.000" as 1298138687000.
std::int64_t Ms(const std::string& decimal) {
  std::string digits = decimal;
  digits.erase(digits.find('.'), 1);
  return std::stoll(digits);
}

// The summary's count of a name ("  ubx frames       1511").
std::int64_t Count(const std::string& err, const std::string& name) {
  for (const auto& line : Lines(err)) {
    const auto at = line.find("  " + name + " ");
    if (at == 0) return std::stoll(line.substr(name.size() + 2));
  }
  ADD_FAILURE() << "no count \"" << name << "\" in\n" << err;
  return -1;
}

const char* RowName(unsigned cls, unsigned id) {
  switch (cls << 8 | id) {
    case 0x0120: return "UBX-NAV-TIMEGPS";
    case 0x0121: return "UBX-NAV-TIMEUTC";
    case 0x0107: return "UBX-NAV-PVT";
    case 0x0D01: return "UBX-TIM-TP";
  }
  return "";
}

// Every time message of every capture is a row with the reference's values, at
// its frame's offset; the summary counts the reference's frames. GPS - UTC is 18
// s at all of the captures' dates (2018 to 2025).
TEST(KalderMonitorUbx, EveryTimeMessageOfTheCapturesIsARowAsTheReferenceReadsIt) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << UbxDir();
  for (const char* name : kCaptures) {
    SCOPED_TRACE(name);
    const std::string path = UbxDir() + "/" + name;
    const std::string data = ReadFile(path);
    const RunResult r = Monitor({}, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::uint64_t, Row> ubxRows;
    for (const Row& row : ParseRows(r.out)) {
      if (row.sentence.compare(0, 4, "UBX-") == 0) ubxRows[std::stoull(row.byteOffset)] = row;
    }
    const ReferenceScan scan = ReferenceFrames(data);
    std::uint64_t ubx = 0, rtcm3 = 0, rows = 0;
    for (const ReferenceFrame& f : scan.frames) {
      ++(f.ubx ? ubx : rtcm3);
      ReferenceTime t;
      if (!f.ubx || !ReferenceDecode(f.bytes, t)) continue;
      // TIM-TP in a GNSS time base other than GPS names no GPS instant.
      if (t.cls == 0x0D && !t.utc && (static_cast<unsigned char>(f.bytes[6 + 15]) & 0x0F) != 0) continue;
      SCOPED_TRACE("frame at " + std::to_string(f.offset));
      const auto it = ubxRows.find(f.offset);
      ASSERT_NE(it, ubxRows.end());
      const Row& row = it->second;
      ++rows;
      EXPECT_EQ(row.sentence, RowName(t.cls, t.id));
      const std::int64_t gpsMs =
          (t.utc ? t.utcMs - 315964800000 + 18000 : t.gpsMs) + (t.ns >= 500000 ? 1 : 0);
      EXPECT_EQ(Ms(row.gps), gpsMs);
      EXPECT_EQ(std::stoll(row.week), gpsMs / 604800000);
      EXPECT_EQ(Ms(row.sow), gpsMs % 604800000);
      EXPECT_EQ(row.leap, "18");
      EXPECT_EQ(row.valid, t.valid ? "yes" : "no");
      EXPECT_EQ(row.tacc, t.tacc < 0 ? "" : std::to_string(t.tacc));
      EXPECT_EQ(row.qerr, t.hasQerr ? std::to_string(t.qerr) : "");
      EXPECT_EQ(row.dateSource, "sentence");
      EXPECT_EQ(row.check, "ok");
    }
    EXPECT_EQ(ubxRows.size(), rows) << "rows of no time message";
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(Count(r.err, "ubx frames"), static_cast<std::int64_t>(ubx));
    EXPECT_EQ(Count(r.err, "ubx checksum errors"), static_cast<std::int64_t>(scan.badUbx));
    EXPECT_EQ(Count(r.err, "rtcm3 frames"), static_cast<std::int64_t>(rtcm3));
  }
}

// The first row of each kind, its fields read from the capture's bytes by hand.
// m8t TIM-TP at 594: towMS 0e2d9bb0 = 237870000, qErr ffffef15 = -4331, week 0862
// = 2146, flags 0b (a UTC base): UTC 2146 weeks + 237870 s, GPS 18 s on. m8t
// NAV-TIMEGPS at 916: iTOW 237887000, fTOW 321732 ns, leapS 18, valid 07, tAcc 31.
// glo NAV-TIMEGPS at 988: iTOW 312749000, week 2268, valid 03 (no leapS),
// tAcc ffffffff. glo NAV-PVT at 1024: 2023-06-28 14:52:12 + 4206 ns, valid 67,
// tAcc 97.
TEST(KalderMonitorUbx, FirstRowsOfTheCapturesCheckedByHand) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << UbxDir();
  const struct {
    const char* capture;
    const char* row;
  } cases[] = {
      {"u-blox-m8t-time.log",
       "10\tUBX-TIM-TP\t2021-02-23T18:04:30.000Z\t2146\t237888.000\t1298138688.000\t18\tlist\tsentence\tyes\tok\t"
       "\t\t594\t\t-4331"},
      {"u-blox-m8t-time.log",
       "10\tUBX-NAV-TIMEGPS\t2021-02-23T18:04:29.000Z\t2146\t237887.000\t1298138687.000\t18\treceiver\tsentence\t"
       "yes\tok\t\t\t916\t31\t"},
      {"ublox-glo.log",
       "12\tUBX-NAV-TIMEGPS\t2023-06-28T14:52:11.000Z\t2268\t312749.000\t1371999149.000\t18\tlist\tsentence\tyes\t"
       "ok\t\t\t988\t4294967295\t"},
      {"ublox-glo.log",
       "12\tUBX-NAV-PVT\t2023-06-28T14:52:12.000Z\t2268\t312750.000\t1371999150.000\t18\tlist\tsentence\tyes\tok\t"
       "\t\t1024\t97\t"},
  };
  std::map<std::string, std::string> out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    if (out.count(c.capture) == 0) out[c.capture] = Monitor({}, {UbxDir() + "/" + c.capture}).out;
    EXPECT_NE(out[c.capture].find(std::string("\n") + c.row + "\n"), std::string::npos);
  }
}

// The receiver's count is every row's once it says it is valid: not before the
// first NAV-TIMEGPS or NAV-TIMELS, never where leapSValid is clear (ublox-glo.log),
// and the sentences' rows take it too.
TEST(KalderMonitorUbx, RowsTakeTheReceiversValidLeapCount) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << UbxDir();
  const struct {
    const char* capture;
    int list, receiver, nmeaReceiver;
  } cases[] = {
      {"u-blox-m8t-time.log", 1, 453, 0},
      {"ublox-glo.log", 599, 0, 0},
      {"ublox-zed-f9t-rtcm3.log", 1, 51, 0},
      {"ublox-zed-f9t-ubx_nmea_l5.log", 1, 44, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    const RunResult r = Monitor({}, {UbxDir() + "/" + c.capture});
    ASSERT_EQ(r.status, 0) << r.err;
    int list = 0, receiver = 0, nmeaReceiver = 0;
    for (const Row& row : ParseRows(r.out)) {
      list += row.leapSource == "list";
      receiver += row.leapSource == "receiver";
      nmeaReceiver += row.leapSource == "receiver" && row.sentence.compare(0, 4, "UBX-") != 0;
    }
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(receiver, c.receiver);
    EXPECT_EQ(nmeaReceiver, c.nmeaReceiver);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  }
}

// A receiver that says 17 s where the table has 18: its rows take 17, one warning
// says so; a firmware default (NAV-TIMELS srcOfCurrLs 0) warns once and gives the
// rows back to the table.
TEST(KalderMonitorUbx, AWrongOrDefaultLeapCountWarnsOnce) {
  const std::string timeGps17a =
      HexBytes("b5 62 01 20 10 00 18 de 2d 0e c4 e8 04 00 62 08 11 07 1f 00 00 00 b3 df");
  const std::string timeGps17b =
      HexBytes("b5 62 01 20 10 00 00 e2 2d 0e c4 e8 04 00 62 08 11 07 1f 00 00 00 9f 9b");
  const std::string defaultLs = HexBytes(
      "b5 62 01 26 18 00 18 de 2d 0e 00 00 00 00 00 12 00 00 00 00 00 00 00 00 00 00 00 00 00 01 83 d3");
  const RunResult r = Monitor(timeGps17a + timeGps17b + defaultLs + defaultLs + timeGps17a, {"-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = ParseRows(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[0].utc, "2021-02-23T18:04:30.000Z");
  EXPECT_EQ(rows[0].gps, "1298138687.000");
  EXPECT_EQ(rows[0].leap, "17");
  EXPECT_EQ(rows[0].leapSource, "receiver");
  EXPECT_EQ(rows[1].gps, "1298138688.000");
  EXPECT_EQ(rows[1].leapSource, "receiver");
  // The third follows its own valid 17 again.
  EXPECT_EQ(rows[2].leapSource, "receiver");
  int disagree = 0, firmware = 0;
  for (const auto& line : Lines(r.err)) {
    disagree += line.find("warning: on 2021-02-23 the receiver's GPS-UTC is 17 s") != std::string::npos;
    firmware += line.find("warning: the receiver's GPS-UTC of 18 s is its firmware's default") != std::string::npos;
  }
  EXPECT_EQ(disagree, 1) << r.err;
  EXPECT_EQ(firmware, 1) << r.err;

  // After the default and before another count the rows are the table's.
  const RunResult d = Monitor(timeGps17a + defaultLs + HexBytes("b5 62 01 21 14 00 18 de 2d 0e 07 04 00 00 c4 e8 "
                                                                 "04 00 e5 07 02 17 12 04 1d f7 51 92"),
                              {"-"});
  const auto back = ParseRows(d.out);
  ASSERT_EQ(back.size(), 2u) << d.out << d.err;
  EXPECT_EQ(back[1].sentence, "UBX-NAV-TIMEUTC");
  EXPECT_EQ(back[1].leap, "18");
  EXPECT_EQ(back[1].leapSource, "list");
}

// The log holds each frame as hexadecimal blocks between the lines around it:
// replay plays it back to the capture's bytes, as it plays the capture itself.
TEST(KalderMonitorUbx, ALoggedStreamAndTheCaptureReplayToTheSameBytes) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << UbxDir();
  const std::string dir = TempDir("monitor-ubx-log");
  for (const char* name : {"ublox-zed-f9t-rtcm3.log", "ublox-zed-f9t-ubx_nmea_l5.log", "u-blox-m8t-time.log"}) {
    SCOPED_TRACE(name);
    const std::string path = UbxDir() + "/" + name;
    const std::string log = dir + "/" + name;
    ASSERT_EQ(RunTool({"monitor", "--fresh", "--log", log, path}).status, 0);
    const RunResult fromLog = RunTool({"replay", "--pace", "none", "--to", "-", log});
    ASSERT_EQ(fromLog.status, 0) << fromLog.err;
    EXPECT_TRUE(fromLog.out == ReadFile(path)) << "the log's bytes differ";
    const RunResult fromCapture = RunTool({"replay", "--pace", "none", "--to", "-", path});
    ASSERT_EQ(fromCapture.status, 0) << fromCapture.err;
    EXPECT_TRUE(fromCapture.out == ReadFile(path)) << "the capture's bytes differ";
  }
}

}  // namespace
}  // namespace kalder_test
