// kalder replay on captures of UBX frames, alone and among sentences: the bytes
// unchanged without --retime, epochs paced by iTOW, and --retime (with --leap-at)
// read back by kalder monitor.
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "monitor_rows.h"
#include "tool_process.h"
#include "ubx_reference.h"

namespace kalder_test {
namespace {

const char* const kCaptures[] = {"u-blox-m8t-time.log", "ublox-glo.log", "ublox-neo-m8t.log",
                                 "ublox-zed-f9t-rtcm3.log", "ublox-zed-f9t-ubx_nmea_l5.log"};

std::string Capture(const char* name) { return SharedDir() + "/ubx/" + name; }

bool HaveCaptures() {
  struct stat st {};
  return ::stat(Capture(kCaptures[0]).c_str(), &st) == 0;
}

std::vector<Row> MonitorRows(const std::string& data, std::string* err = nullptr) {
  const RunResult r =
      RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file", KALDER_TEST_LEAP_LIST, "-"}, data);
  EXPECT_EQ(r.status, 0) << r.err;
  if (err != nullptr) *err = r.err;
  return ParseRows(r.out);
}

std::int64_t Ms(const std::string& decimal) {
  std::string digits = decimal;
  digits.erase(digits.find('.'), 1);
  return std::stoll(digits);
}

bool IsUbx(const Row& row) { return row.sentence.compare(0, 4, "UBX-") == 0; }

TEST(KalderReplayUbx, WithoutRetimeTheBytesGoOutUnchanged) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << SharedDir() << "/ubx";
  for (const char* name : kCaptures) {
    SCOPED_TRACE(name);
    const RunResult r = RunTool({"replay", "--pace", "none", "--to", "-", Capture(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == ReadFile(Capture(name))) << "the bytes differ";
  }
}

// ublox-neo-m8t.log holds no time sentence: its 39 epochs, a second apart by
// iTOW, take 38 s of the capture's clock, 0.95 s at --speed 40. A stream with
// sentences and frames (the l5 capture: 9 epochs of both) plays each epoch once.
TEST(KalderReplayUbx, FramesArePacedByTheirTimeOfWeek) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << SharedDir() << "/ubx";
  const struct {
    const char* name;
    const char* epochs;
    double least;  // seconds at --speed 40
  } cases[] = {{"ublox-neo-m8t.log", "  epochs           39", 38.0 / 40},
               {"ublox-zed-f9t-ubx_nmea_l5.log", "  epochs           9", 8.0 / 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunTool({"replay", "--speed", "40", "--no-wait", "--to", "-", Capture(c.name)});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == ReadFile(Capture(c.name)));
    EXPECT_NE(r.err.find(std::string(c.epochs) + "\n"), std::string::npos) << r.err;
    EXPECT_GE(took, c.least);
  }
}

// --retime read back: every frame's checksum good, the same rows, every UBX row
// moved by one shift of whole milliseconds, the sentences of an epoch by the
// same (the l5 capture's UTC groups each hold its UBX and its NMEA rows).
TEST(KalderReplayUbx, RetimedFramesReadBackWithOneShift) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << SharedDir() << "/ubx";
  for (const char* name : kCaptures) {
    SCOPED_TRACE(name);
    const std::string original = ReadFile(Capture(name));
    const RunResult r = RunTool({"replay", "--pace", "none", "--retime", "--to", "-", Capture(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), original.size());
    const ReferenceScan before = ReferenceFrames(original), after = ReferenceFrames(r.out);
    EXPECT_EQ(after.frames.size(), before.frames.size());
    EXPECT_EQ(after.badUbx, before.badUbx);
    std::string err;
    const auto old = MonitorRows(original), now = MonitorRows(r.out, &err);
    EXPECT_NE(err.find("  checksum errors  0\n"), std::string::npos) << err;
    ASSERT_EQ(now.size(), old.size());
    std::set<std::int64_t> shifts;
    std::map<std::string, std::set<std::string>> kindsAt;  // UTC -> the rows' sentences
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i].sentence, old[i].sentence);
      EXPECT_EQ(now[i].byteOffset, old[i].byteOffset);
      shifts.insert(Ms(now[i].gps) - Ms(old[i].gps));
      kindsAt[now[i].utc].insert(IsUbx(now[i]) ? "UBX" : "NMEA");
    }
    ASSERT_EQ(shifts.size(), 1u) << "shifts from " << *shifts.begin() << " to " << *shifts.rbegin();
    if (std::string(name) == "ublox-zed-f9t-ubx_nmea_l5.log") {
      EXPECT_EQ(kindsAt.size(), 9u);
      for (const auto& [utc, kinds] : kindsAt) EXPECT_EQ(kinds.size(), 2u) << utc;
    }
  }
}

// --leap-at played into the frames: the NAV-TIMELS of every epoch announce it,
// counting down to it, and the count goes from 18 to 19 there, in NAV-TIMELS
// and NAV-TIMEGPS alike; NAV-TIMEGPS and NAV-TIMEUTC of an epoch still name the
// same instant. The play (151 epochs) is placed with --shift to cross the end of
// today at its 60th second.
TEST(KalderReplayUbx, LeapAtIsPlayedIntoTheFrames) {
  if (!HaveCaptures()) GTEST_SKIP() << "no UBX captures at " << SharedDir() << "/ubx";
  const std::int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t dayEnd = (nowMs / 86400000 + 1) * 86400000;
  const std::time_t day = static_cast<std::time_t>(nowMs / 1000);
  std::tm tm {};
  ::gmtime_r(&day, &tm);
  char leapDay[16];
  std::strftime(leapDay, sizeof leapDay, "%Y-%m-%d", &tm);
  const std::string shift = std::to_string(dayEnd - nowMs - 60000);
  const RunResult r = RunTool({"replay", "--pace", "none", "--retime", "--shift", shift, "--leap-at", leapDay, "--to",
                               "-", Capture("u-blox-m8t-time.log")});
  ASSERT_EQ(r.status, 0) << r.err;

  int lastToEvent = 0, announced = 0, countsAfter = 0;
  for (const ReferenceFrame& f : ReferenceFrames(r.out).frames) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.bytes.data()) + 6;
    if (!f.ubx || f.bytes[2] != 0x01 || f.bytes[3] != 0x26) continue;
    const int toEvent = static_cast<int>(p[12] | p[13] << 8 | p[14] << 16 | static_cast<unsigned>(p[15]) << 24);
    EXPECT_EQ(p[11], 1);             // lsChange: one inserted
    EXPECT_EQ(p[23] & 0x03, 0x03);   // both valid
    EXPECT_EQ(p[9], toEvent > 0 ? 18 : 19) << toEvent;
    if (announced > 0) {
      EXPECT_EQ(toEvent, lastToEvent - 1);
    }
    lastToEvent = toEvent;
    ++announced;
    countsAfter += toEvent <= 0;
  }
  EXPECT_EQ(announced, 151);
  EXPECT_GT(countsAfter, 60);
  EXPECT_LT(countsAfter, 100);

  const auto rows = MonitorRows(r.out);
  int leap18 = 0, leap19 = 0;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].sentence != "UBX-NAV-TIMEGPS") continue;
    ASSERT_EQ(rows[i + 1].sentence, "UBX-NAV-TIMEUTC");
    EXPECT_EQ(rows[i].gps, rows[i + 1].gps);
    EXPECT_EQ(rows[i].utc, rows[i + 1].utc);
    EXPECT_EQ(rows[i].leapSource, "receiver");
    leap18 += rows[i].leap == "18";
    leap19 += rows[i].leap == "19";
  }
  EXPECT_EQ(leap18 + leap19, 151);
  EXPECT_EQ(leap19, countsAfter);
}

}  // namespace
}  // namespace kalder_test
