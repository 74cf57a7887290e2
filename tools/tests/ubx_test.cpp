// UBX time messages: every one of the u-blox captures read as the tests' own
// reader reads it, their first ones against values worked out by hand from their
// bytes, the receiver's leap count against the table, the rows made of them, and
// their retiming read back.
#include <map>
#include <set>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cli/host_leap.h"
#include "gps/frames.h"
#include "gps/receiver_leap.h"
#include "gps/scanner.h"
#include "gps/ubx.h"
#include "gps/ubx_retime.h"
#include "gps/ubx_row.h"
#include "tool_process.h"
#include "ubx_reference.h"

namespace kalder_test {
namespace {

using namespace kalder_tool;

std::string UbxDir() { return SharedDir() + "/ubx"; }

bool HaveCaptures() {
  struct stat st {};
  return ::stat(UbxDir().c_str(), &st) == 0;
}

#define NEED_CAPTURES() \
  if (!HaveCaptures()) GTEST_SKIP() << "no u-blox captures at " << UbxDir()

// A frame with the given class, id and payload. ReadUbxTime trusts the
// scanner's check, so the sum here is left zero.
std::string Frame(unsigned cls, unsigned id, const std::string& payload) {
  std::string f = HexBytes("b5 62");
  f.push_back(static_cast<char>(cls));
  f.push_back(static_cast<char>(id));
  f.push_back(static_cast<char>(payload.size() & 0xFF));
  f.push_back(static_cast<char>(payload.size() >> 8));
  return f + payload + std::string(2, '\0');
}

// The first frames of u-blox-m8t-time.log (at 594, 916, 940 and 968).
const std::string kM8tTimTp = HexBytes("b5 62 0d 01 10 00 b0 9b 2d 0e 00 00 00 00 15 ef ff ff 62 08 0b 0f 2a 63");
const std::string kM8tTimeGps = HexBytes("b5 62 01 20 10 00 18 de 2d 0e c4 e8 04 00 62 08 12 07 1f 00 00 00 b4 e5");
const std::string kM8tTimeUtc =
    HexBytes("b5 62 01 21 14 00 18 de 2d 0e 07 04 00 00 c4 e8 04 00 e5 07 02 17 12 04 1d f7 51 92");
const std::string kM8tTimeLs = HexBytes(
    "b5 62 01 26 18 00 18 de 2d 0e 00 00 00 00 01 12 00 00 00 00 00 00 00 00 00 00 00 00 00 01 84 e3");

TEST(UbxTime, EveryTimeMessageOfTheCapturesAsTheReferenceReadsIt) {
  NEED_CAPTURES();
  const struct {
    const char* name;
    int timeGps, timeUtc, pvt, timTp, timeLs;  // as the captures' README counts them
  } kCaptures[] = {
      {"u-blox-m8t-time.log", 151, 151, 0, 152, 151},
      {"ublox-zed-f9t-ubx_nmea_l5.log", 9, 0, 9, 0, 0},
      {"ublox-glo.log", 300, 0, 299, 0, 1},
      {"ublox-zed-f9t-rtcm3.log", 26, 0, 26, 0, 0},
      {"ublox-neo-m8t.log", 39, 0, 0, 0, 0},
  };
  for (const auto& c : kCaptures) {
    SCOPED_TRACE(c.name);
    std::map<UbxMessage, int> counts;
    for (const ReferenceFrame& f : ReferenceFrames(ReadFile(UbxDir() + "/" + c.name)).frames) {
      if (!f.ubx) continue;
      SCOPED_TRACE(f.offset);
      UbxTime t;
      const UbxVerdict verdict = ReadUbxTime(f.bytes, t);
      ReferenceTime r;
      const bool timed = ReferenceDecode(f.bytes, r);
      if (verdict == UbxVerdict::NotTime) {
        EXPECT_FALSE(timed);
        continue;
      }
      ASSERT_EQ(verdict, UbxVerdict::Read);
      ++counts[t.message];
      if (t.message == UbxMessage::NavTimeLs) continue;  // no instant; below
      ASSERT_TRUE(timed);
      EXPECT_EQ(t.towMs, r.tow);
      ASSERT_TRUE(t.hasInstant);
      EXPECT_EQ(t.instant.scale == UbxInstant::Scale::Utc, r.utc);
      EXPECT_EQ(t.instant.ms, r.utc ? r.utcMs : r.gpsMs);
      EXPECT_EQ(t.instant.ns, r.ns);
      EXPECT_EQ(t.valid, r.valid);
      EXPECT_EQ(t.hasWeek ? t.week : -1, r.week);
      EXPECT_EQ(t.hasTacc ? static_cast<std::int64_t>(t.taccNs) : -1, r.tacc);
      EXPECT_EQ(t.hasQerr, r.hasQerr);
      if (r.hasQerr) {
        EXPECT_EQ(t.qerrPs, r.qerr);
      }
      EXPECT_EQ(t.hasLeap, r.cls == 0x01 && r.id == 0x20);
      if (t.hasLeap) {
        EXPECT_EQ(t.leap, r.leap);
        EXPECT_EQ(t.leapValid, r.leapValid);
      }
    }
    EXPECT_EQ(counts[UbxMessage::NavTimeGps], c.timeGps);
    EXPECT_EQ(counts[UbxMessage::NavTimeUtc], c.timeUtc);
    EXPECT_EQ(counts[UbxMessage::NavPvt], c.pvt);
    EXPECT_EQ(counts[UbxMessage::TimTp], c.timTp);
    EXPECT_EQ(counts[UbxMessage::NavTimeLs], c.timeLs);
  }
}

// Values read off the bytes by hand: little-endian fields at the layout's offsets.
TEST(UbxTime, FirstMessagesOfTheCaptures) {
  UbxTime t;
  // TIM-TP: towMS 0E2D9BB0 = 237870000, week 0862 = 2146, qErr FFFFEF15 = -4331,
  // flags 0B: a UTC time base, qErr valid. The pulse is at UTC 2146 weeks and
  // 237870 s from 1980-01-06, Unix 315964800 + 1297900800 + 237870 = 1614103470.
  ASSERT_EQ(ReadUbxTime(kM8tTimTp, t), UbxVerdict::Read);
  EXPECT_EQ(t.message, UbxMessage::TimTp);
  EXPECT_TRUE(t.utcBase && t.valid && t.hasQerr && !t.hasTacc && !t.hasLeap);
  EXPECT_EQ(t.qerrPs, -4331);
  EXPECT_EQ(t.instant.scale, UbxInstant::Scale::Utc);
  EXPECT_EQ(t.instant.ms, 1614103470000);
  EXPECT_EQ(t.instant.ns, 0);

  // NAV-TIMEGPS: iTOW 0E2DDE18 = 237887000, fTOW 0004E8C4 = 321732 ns, week 2146,
  // leapS 12 = 18, valid 07, tAcc 1F = 31.
  ASSERT_EQ(ReadUbxTime(kM8tTimeGps, t), UbxVerdict::Read);
  EXPECT_EQ(t.instant.scale, UbxInstant::Scale::Gps);
  EXPECT_EQ(t.instant.ms, 1298138687000);  // 2146 x 604800000 + 237887000
  EXPECT_EQ(t.instant.ns, 321732);
  EXPECT_TRUE(t.valid && t.hasLeap && t.leapValid);
  EXPECT_EQ(t.leap, 18);
  EXPECT_EQ(t.taccNs, 31u);

  // NAV-TIMEUTC: tAcc 0407 = 1031, nano 321732, 07E5-02-17 12:04:1D = 2021-02-23
  // 18:04:29, valid F7.
  ASSERT_EQ(ReadUbxTime(kM8tTimeUtc, t), UbxVerdict::Read);
  EXPECT_EQ(t.instant.scale, UbxInstant::Scale::Utc);
  EXPECT_EQ(t.instant.ms, 1614103469000);
  EXPECT_EQ(t.instant.ns, 321732);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.taccNs, 1031u);

  // NAV-TIMELS: srcOfCurrLs 1 (GPS and GLONASS), currLs 18, valid 01.
  ASSERT_EQ(ReadUbxTime(kM8tTimeLs, t), UbxVerdict::Read);
  EXPECT_FALSE(t.hasInstant);
  EXPECT_TRUE(t.hasLeap && t.leapValid && !t.firmwareDefault && !t.hasAnnouncement);
  EXPECT_EQ(t.leap, 18);

  // ublox-glo.log at 988, NAV-TIMEGPS with valid 03: no leapSValid, tAcc
  // FFFFFFFF; and its only NAV-TIMELS, at 132224: source FF, valid 02 (only the
  // event), lsChange 0, timeToLsEvent FFFF2DFB = -53765 s.
  ASSERT_EQ(ReadUbxTime(HexBytes("b5 62 01 20 10 00 c8 2b a4 12 9d 0f 00 00 dc 08 12 03 ff ff ff ff 7b 05"), t),
            UbxVerdict::Read);
  EXPECT_TRUE(t.valid && t.hasLeap && !t.leapValid);
  EXPECT_EQ(t.instant.ms, 1371999149000);  // 2268 x 604800000 + 312749000, and 3997 ns
  EXPECT_EQ(t.instant.ns, 3997);
  EXPECT_EQ(t.taccNs, 4294967295u);
  ASSERT_EQ(ReadUbxTime(HexBytes("b5 62 01 26 18 00 d8 bd a7 12 00 00 00 00 ff 12 06 00 fb 2d ff ff dc 08 03 00 "
                                 "00 00 00 02 b3 bb"),
                        t),
            UbxVerdict::Read);
  EXPECT_TRUE(t.hasLeap && !t.leapValid && !t.firmwareDefault && t.hasAnnouncement);
  EXPECT_EQ(t.leapChange, 0);
  EXPECT_EQ(t.secondsToEvent, -53765);
}

TEST(UbxTime, PayloadsShortLongAndOdd) {
  const std::string pvt = kM8tTimeUtc.substr(6, 20);  // a time of day to build NAV-PVTs from
  std::string pvt84(84, '\0');
  pvt84.replace(0, 4, pvt.substr(0, 4));   // iTOW
  pvt84.replace(4, 7, pvt.substr(12, 7));  // 2021-02-23 18:04:29
  pvt84[11] = '\x03';                      // validDate, validTime
  pvt84.replace(16, 4, HexBytes("18 fc ff ff"));  // nano -1000
  std::string noDate = pvt84;
  noDate[6] = '\x0d';  // month 13
  std::string tpGlonass = kM8tTimTp.substr(6, 16);
  tpGlonass[14] = '\x10';  // a GNSS time base, qErr not valid
  tpGlonass[15] = '\x01';  // GLONASS
  std::string tpGps = tpGlonass;
  tpGps[15] = '\x00';
  const struct {
    const char* name;
    std::string frame;
    UbxVerdict verdict;
    bool hasInstant, valid;
  } kCases[] = {
      {"a poll for NAV-TIMEGPS", HexBytes("b5 62 01 20 00 00 21 64"), UbxVerdict::NotTime, false, false},
      {"NAV-EOE", HexBytes("b5 62 01 61 04 00 c8 25 a5 12 0a b2"), UbxVerdict::NotTime, false, false},
      {"NAV-TIMEGPS of 15 bytes", Frame(0x01, 0x20, kM8tTimeGps.substr(6, 15)), UbxVerdict::Short, false, false},
      {"NAV-TIMEGPS of 20 bytes", Frame(0x01, 0x20, kM8tTimeGps.substr(6, 16) + "more"), UbxVerdict::Read, true, true},
      {"NAV-PVT of 84 bytes (u-blox 7)", Frame(0x01, 0x07, pvt84), UbxVerdict::Read, true, true},
      {"NAV-PVT of 83 bytes", Frame(0x01, 0x07, pvt84.substr(0, 83)), UbxVerdict::Short, false, false},
      {"NAV-PVT of month 13", Frame(0x01, 0x07, noDate), UbxVerdict::Read, false, false},
      {"TIM-TP in GLONASS time", Frame(0x0D, 0x01, tpGlonass), UbxVerdict::Read, false, true},
      {"TIM-TP in GPS time", Frame(0x0D, 0x01, tpGps), UbxVerdict::Read, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UbxTime t;
    EXPECT_EQ(ReadUbxTime(c.frame, t), c.verdict);
    if (c.verdict != UbxVerdict::Read) continue;
    EXPECT_EQ(t.hasInstant, c.hasInstant);
    EXPECT_EQ(t.valid, c.valid);
  }
  UbxTime t;
  ASSERT_EQ(ReadUbxTime(Frame(0x01, 0x07, pvt84), t), UbxVerdict::Read);
  EXPECT_EQ(t.instant.ms, 1614103468999);  // 18:04:29 less 1000 ns
  EXPECT_EQ(t.instant.ns, 999000);
  ASSERT_EQ(ReadUbxTime(Frame(0x0D, 0x01, tpGps), t), UbxVerdict::Read);
  EXPECT_EQ(t.instant.scale, UbxInstant::Scale::Gps);
  EXPECT_EQ(t.instant.ms, 1298138670000);  // 2146 x 604800000 + 237870000
  EXPECT_FALSE(t.hasQerr);
  ASSERT_EQ(ReadUbxTime(Frame(0x0D, 0x01, tpGlonass), t), UbxVerdict::Read);
  EXPECT_EQ(t.gnss, 1);
}

LeapChoice TestList() { return LeapChoice::Make(nullptr, KALDER_TEST_LEAP_LIST, HostLeap()); }

TEST(ReceiverLeap, TheReceiversValidCountElseTheTable) {
  // 2023-06-28 12:00:00 UTC; the list gives 18 s.
  const double utc = 1687953600.0, gps = utc - 315964800.0 + 18.0;
  const LeapChoice list = TestList();
  const LeapChoice fixed = LeapChoice::Make("17", nullptr, HostLeap());
  const std::string listName = std::string("the leap-second list ") + KALDER_TEST_LEAP_LIST;
  struct Report {
    int count;
    bool valid, firmwareDefault;
  };
  const struct {
    const char* name;
    const LeapChoice* table;
    std::vector<Report> reports;  // heard in turn, each followed by a row at gps
    std::vector<int> offsets;     // of each row
    bool receiver;                // the last row's offset is the receiver's
    std::vector<std::string> warnings;
  } kCases[] = {
      {"no report", &list, {}, {}, false, {}},
      {"a valid count, as the table", &list, {{18, true, false}, {18, true, false}}, {18, 18}, true, {}},
      {"a count not said valid", &list, {{15, false, false}}, {18}, false, {}},
      {"a valid count against the table", &list, {{17, true, false}, {17, true, false}}, {17, 17}, true,
       {"kalder: warning: on 2023-06-28 the receiver's GPS-UTC is 17 s, " + listName +
        "'s 18 s; rows take the receiver's"}},
      {"the firmware's default", &list, {{16, true, true}, {16, true, true}}, {18, 18}, false,
       {"kalder: warning: the receiver's GPS-UTC of 16 s is its firmware's default, which may be out of "
        "date; rows take " + listName + "'s"}},
      {"valid, then no longer", &list, {{18, true, false}, {18, false, false}}, {18, 18}, false, {}},
      {"--leap 17 against the receiver", &fixed, {{18, true, false}}, {17}, false,
       {"kalder: warning: on 2023-06-28 the receiver's GPS-UTC is 18 s, --leap's 17 s; rows take --leap's"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    ReceiverLeap leap(*c.table, [&](const std::string& line) { warnings.push_back(line); });
    std::vector<int> offsets;
    ReceiverLeap::Decision d = leap.AtUtc(utc);
    EXPECT_FALSE(d.receiver);
    for (const Report& r : c.reports) {
      leap.Hear(r.count, r.valid, r.firmwareDefault);
      d = leap.AtGps(gps);
      offsets.push_back(d.offset);
      EXPECT_EQ(leap.AtUtc(utc).offset, d.offset);
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(d.receiver, c.receiver);
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Every time message of a capture made a row as monitor would: the leap count
// heard before the row of the same frame.
struct CaptureRows {
  std::vector<TimeRow> rows;
  std::vector<std::string> warnings;
};

CaptureRows RowsOf(const std::string& data, const LeapChoice& table) {
  CaptureRows out;
  ReceiverLeap leap(table, [&](const std::string& line) { out.warnings.push_back(line); });
  for (const ReferenceFrame& f : ReferenceFrames(data).frames) {
    UbxTime t;
    if (!f.ubx || ReadUbxTime(f.bytes, t) != UbxVerdict::Read) continue;
    if (t.hasLeap) leap.Hear(t.leap, t.leapValid, t.firmwareDefault);
    TimeRow row;
    if (FillUbxTime(row, t, leap, table)) out.rows.push_back(row);
  }
  return out;
}

std::string Sow(const TimeRow& r) {
  return std::to_string(r.sowMs / 1000) + "." + std::to_string(1000 + r.sowMs % 1000).substr(1);
}

std::string Utc(const TimeRow& r) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", r.utc.year, r.utc.month, r.utc.day,
                r.utc.hour, r.utc.minute, r.utc.second, r.utc.millisecond);
  return text;
}

TEST(UbxRows, LeapSourcesAndTimesOnTheCaptures) {
  NEED_CAPTURES();
  const LeapChoice list = TestList();
  // leapSValid and validCurrLs throughout: every row takes the receiver's 18 s
  // but the first, a TIM-TP before any count was heard.
  CaptureRows m8t = RowsOf(ReadFile(UbxDir() + "/u-blox-m8t-time.log"), list);
  ASSERT_EQ(m8t.rows.size(), 151u + 151u + 152u);
  EXPECT_EQ(m8t.warnings, std::vector<std::string>{});
  std::map<LeapSource, int> sources;
  for (const TimeRow& r : m8t.rows) ++sources[r.leapSource];
  EXPECT_EQ(sources[LeapSource::List], 1);
  EXPECT_EQ(sources[LeapSource::Receiver], 453);
  // The pulse one second after the NAV-TIMEGPS that follows it.
  const TimeRow& pulse = m8t.rows[0];
  EXPECT_EQ(pulse.sentence, "UBX-TIM-TP");
  EXPECT_EQ(pulse.gpsMs, 1298138688000);
  EXPECT_EQ(pulse.week, 2146);
  EXPECT_EQ(Sow(pulse), "237888.000");
  EXPECT_EQ(Utc(pulse), "2021-02-23T18:04:30.000");
  EXPECT_EQ(pulse.valid, Validity::Valid);
  EXPECT_EQ(m8t.rows[1].sentence, "UBX-NAV-TIMEGPS");
  EXPECT_EQ(m8t.rows[1].gpsMs, 1298138687000);
  EXPECT_EQ(m8t.rows[1].leap, 18);
  EXPECT_EQ(m8t.rows[2].sentence, "UBX-NAV-TIMEUTC");
  EXPECT_EQ(Utc(m8t.rows[2]), "2021-02-23T18:04:29.000");
  EXPECT_EQ(m8t.rows[2].gpsMs, 1298138687000);

  // No leapSValid, and a NAV-TIMELS without validCurrLs: the table's 18 s, and
  // the date the capture's header gives.
  CaptureRows glo = RowsOf(ReadFile(UbxDir() + "/ublox-glo.log"), list);
  ASSERT_EQ(glo.rows.size(), 300u + 299u);
  EXPECT_EQ(glo.warnings, std::vector<std::string>{});
  for (const TimeRow& r : glo.rows) ASSERT_EQ(r.leapSource, LeapSource::List);
  EXPECT_EQ(glo.rows[0].sentence, "UBX-NAV-TIMEGPS");
  EXPECT_EQ(Utc(glo.rows[0]), "2023-06-28T14:52:11.000");  // GPS 1371999149.000003997 less 18 s
  EXPECT_EQ(glo.rows[1].sentence, "UBX-NAV-PVT");
  EXPECT_EQ(Utc(glo.rows[1]), "2023-06-28T14:52:12.000");  // and 4206 ns
}

TEST(UbxRows, AWrongLeapCountWarnsOnce) {
  // The NAV-TIMEGPS of u-blox-m8t-time.log at 916 with leapS 17 (11) for 18 (12).
  // Its sum by hand: CK_A loses 1 (B4 to B3); leapS is the 15th of the 20 bytes
  // summed, so it counts 20 - 14 = 6 times in CK_B, which loses 6 (E5 to DF).
  const std::string wrong = HexBytes("b5 62 01 20 10 00 18 de 2d 0e c4 e8 04 00 62 08 11 07 1f 00 00 00 b3 df");
  const std::string data = kM8tTimTp + wrong + kM8tTimeUtc + wrong;
  EXPECT_EQ(ReferenceFrames(data).frames.size(), 4u);
  const LeapChoice list = TestList();
  const CaptureRows r = RowsOf(data, list);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.warnings, std::vector<std::string>{"kalder: warning: on 2021-02-23 the receiver's GPS-UTC is 17 s, "
                                                 "the leap-second list " KALDER_TEST_LEAP_LIST
                                                 "'s 18 s; rows take the receiver's"});
  EXPECT_EQ(r.rows[1].leap, 17);
  EXPECT_EQ(r.rows[1].leapSource, LeapSource::Receiver);
  EXPECT_EQ(Utc(r.rows[1]), "2021-02-23T18:04:30.000");  // GPS 1298138687 less 17 s
  EXPECT_EQ(r.rows[2].gpsMs, 1298138686000);              // UTC 18:04:29 and 17 s
}

TEST(UbxRows, AnExpiredTableDoesNotMarkTheReceiversRows) {
  const std::string dir = TempDir("ubx_expired");
  // Expires 2020-01-01 (NTP 3786825600).
  WriteFile(dir + "/old.list", "#@\t3786825600\n2272060800\t10\n3692217600\t37\n");
  const LeapChoice old = LeapChoice::Make(nullptr, (dir + "/old.list").c_str(), HostLeap());
  testing::internal::CaptureStderr();
  const CaptureRows r = RowsOf(kM8tTimTp + kM8tTimeGps + kM8tTimeUtc, old);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].leapSource, LeapSource::Expired);  // before the receiver's count
  EXPECT_EQ(r.rows[1].leapSource, LeapSource::Receiver);
  EXPECT_EQ(r.rows[2].leapSource, LeapSource::Receiver);
  EXPECT_EQ(err, "kalder: warning: " + dir +
                     "/old.list expired on 2020-01-01;\n"
                     "kalder: GPS-UTC after that is its last offset, a guess (marked 'expired')\n");
}

TEST(UbxRows, TheSameTimesAsTheSentencesOfTheirEpochs) {
  NEED_CAPTURES();
  const std::string path = UbxDir() + "/ublox-zed-f9t-ubx_nmea_l5.log";
  const RunResult nmea = RunTool({"monitor", "--no-log", "--format", "tsv", "--leap-file", KALDER_TEST_LEAP_LIST, path});
  ASSERT_EQ(nmea.status, 0) << nmea.err;
  std::set<std::string> sentenceTimes;  // week, sow, utc
  for (const auto& line : Lines(nmea.out)) {
    const auto f = Tabs(line);
    if (f[0] != "line") sentenceTimes.insert(f.at(3) + " " + f.at(4) + " " + f.at(2));
  }
  ASSERT_EQ(sentenceTimes.size(), 9u);
  const LeapChoice list = TestList();
  std::set<std::string> ubxTimes;
  for (const TimeRow& r : RowsOf(ReadFile(path), list).rows) {
    ubxTimes.insert(std::to_string(r.week) + " " + Sow(r) + " " + Utc(r) + "Z");
  }
  EXPECT_EQ(ubxTimes, sentenceTimes);
}

TEST(UbxRetime, OneShiftReadBackWithGoodChecksums) {
  // A NAV-PVT of ublox-zed-f9t-ubx_nmea_l5.log (at 777): 2025-07-31 19:33:34, nano -119216.
  NEED_CAPTURES();
  std::string pvt;
  for (const ReferenceFrame& f : ReferenceFrames(ReadFile(UbxDir() + "/ublox-zed-f9t-ubx_nmea_l5.log")).frames) {
    if (f.offset == 777) pvt = f.bytes;
  }
  ASSERT_EQ(pvt.size(), 100u);
  const std::string epoch = kM8tTimTp + kM8tTimeGps + kM8tTimeUtc + kM8tTimeLs + pvt;
  const std::int64_t kWeek = 604800000;
  const struct {
    const char* name;
    UbxShift shift;
  } kCases[] = {
      {"a second on", {1000, 1000}},
      {"across the end of the week", {kWeek - 237887000 + 5, kWeek - 237887000 + 5}},
      {"ten weeks back", {-10 * kWeek - 3, -10 * kWeek - 3}},
      {"across an inserted leap second", {86400000, 86399000}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const ReferenceScan in = ReferenceFrames(epoch);
    ASSERT_EQ(in.frames.size(), 5u);
    for (const ReferenceFrame& f : in.frames) EXPECT_TRUE(AppendRetimedUbx(out, f.bytes, c.shift));
    const ReferenceScan back = ReferenceFrames(out);
    ASSERT_EQ(back.frames.size(), 5u);  // every checksum good
    EXPECT_EQ(back.badUbx, 0u);
    for (std::size_t i = 0; i < 5; ++i) {
      ReferenceTime was, is;
      if (!ReferenceDecode(in.frames[i].bytes, was)) {  // NAV-TIMELS: its iTOW alone
        const auto tow = [](const std::string& f) {
          return static_cast<std::int64_t>(static_cast<unsigned char>(f[6]) | static_cast<unsigned char>(f[7]) << 8 |
                                           static_cast<unsigned char>(f[8]) << 16 |
                                           static_cast<std::int64_t>(static_cast<unsigned char>(f[9])) << 24);
        };
        const std::int64_t moved = tow(in.frames[i].bytes) + c.shift.gpsMs;
        EXPECT_EQ(tow(back.frames[i].bytes), (moved % kWeek + kWeek) % kWeek);
        continue;
      }
      ASSERT_TRUE(ReferenceDecode(back.frames[i].bytes, is));
      SCOPED_TRACE(i);
      if (was.utc) {
        EXPECT_EQ(is.utcMs - was.utcMs, c.shift.utcMs);
      } else {
        EXPECT_EQ(is.gpsMs - was.gpsMs, c.shift.gpsMs);
      }
      // The nanoseconds of the instant stay; so do nano's and fTOW's for a
      // shift of whole seconds.
      EXPECT_EQ(is.ns, was.ns);
      const std::size_t sub = was.id == 0x20 ? 4 : was.id == 0x21 ? 8 : was.id == 0x07 ? 16 : 4;  // fTOW, nano
      if (c.shift.utcMs % 1000 == 0) {
        EXPECT_EQ(back.frames[i].bytes.substr(6 + sub, 4), in.frames[i].bytes.substr(6 + sub, 4));
      }
      EXPECT_EQ((is.tow - static_cast<std::int64_t>(was.tow) - (was.cls == 0x0D ? c.shift.utcMs : c.shift.gpsMs)) % kWeek,
                0);
      EXPECT_EQ(is.valid, was.valid);
      EXPECT_EQ(is.tacc, was.tacc);
      EXPECT_EQ(is.qerr, was.qerr);
      EXPECT_EQ(is.leap, was.leap);
    }
  }
  // A week beyond its field: the frame as it was.
  std::string out;
  EXPECT_FALSE(AppendRetimedUbx(out, kM8tTimeGps, {-2147 * kWeek, -2147 * kWeek}));
  EXPECT_EQ(out, kM8tTimeGps);
  out.clear();
  EXPECT_FALSE(AppendRetimedUbx(out, HexBytes("b5 62 01 61 04 00 c8 25 a5 12 0a b2"), {1000, 1000}));
  EXPECT_EQ(out, HexBytes("b5 62 01 61 04 00 c8 25 a5 12 0a b2"));
}

}  // namespace
}  // namespace kalder_test
