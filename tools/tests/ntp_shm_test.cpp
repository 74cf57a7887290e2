// The NTP SHM reference clock: the segment as chronyd and ntpd find it, the
// mode-1 write protocol under a reader that polls while samples are written, and
// kalder monitor --shm end to end (the fields of each epoch, the leap field
// across a leap second, and a real chronyd selecting the clock).
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "chronyd.h"
#include "monitor_rows.h"
#include "cli/cli.h"
#include "gps/timerow.h"
#include "ntp_shm_reader.h"
#include "other_user.h"
#include "receiver_clock.h"
#include "receiver_port.h"
#include "system/ntp_shm.h"
#include "tool_process.h"
#include "ubx_reference.h"

namespace kalder_test {
namespace {

using kalder_tool::NtpShm;
using kalder_tool::NtpShmTime;
using kalder_tool::ShmSample;

TEST(NtpShm, PrecisionIsTheFieldsStepRoundedUp) {
  const struct {
    int decimals, precision;
  } cases[] = {{0, 0}, {1, -3}, {2, -6}, {3, -9}, {6, -19}, {9, -29}};
  for (const auto& c : cases) EXPECT_EQ(kalder_tool::ShmPrecision(c.decimals), c.precision) << c.decimals;
}

TEST(NtpShm, TimesAreWholeNanosecondsFromTheFieldsUp) {
  // The receiver's field to the kernel's count, and that into the segment's
  // seconds and nanoseconds: integers all the way, so ".014" stays 14 ms.
  const struct {
    kalder_tool::CivilDate date;
    const char* field;
    int cycles;
    std::int64_t ns;
  } fields[] = {
      {{2017, 1, 1}, "000000.014", 0, 1483228800014000000},
      {{2016, 12, 31}, "235960.5", 0, 1483228799500000000},  // 23:59:60 counts as 23:59:59 again
      {{1999, 8, 22}, "000231.42", 1, 1554595351420000000},  // a rollover moved on to 2019-04-07
      {{2026, 11, 28}, "235959.999999999", 0, 1795910399999999999},
      {{1970, 1, 1}, "000000", 0, 0},
  };
  for (const auto& f : fields) {
    kalder_tool::NmeaTime time;
    ASSERT_TRUE(kalder_tool::ParseNmeaTime(f.field, time)) << f.field;
    EXPECT_EQ(kalder_tool::KernelUtcNs(f.date, time, f.cycles), f.ns) << f.field;
  }
  const struct {
    std::int64_t ns;
    std::int64_t sec;
    std::int32_t nsec;
  } stamps[] = {{1483228800014000000, 1483228800, 14000000},
                {1483228799999999999, 1483228799, 999999999},
                {0, 0, 0},
                {-500000000, -1, 500000000},
                {-1000000000, -1, 0}};
  for (const auto& c : stamps) {
    const auto t = kalder_tool::ShmTimestampOf(c.ns);
    EXPECT_EQ(t.sec, c.sec) << c.ns;
    EXPECT_EQ(t.nsec, c.nsec) << c.ns;
  }
}

TEST(NtpShm, SampleFieldsAndTheCountProtocol) {
  NtpShmTime segment {};
  segment.count = 41;  // a segment a former writer left
  ShmSample s;
  s.clock = {1483228799, 250123456};
  s.receive = {1483228799, 312987654};
  s.leap = 1;
  s.precision = -6;
  kalder_tool::WriteShmSample(&segment, s);
  EXPECT_EQ(segment.mode, 1);
  EXPECT_EQ(segment.count, 43);  // bumped before and after the fields
  EXPECT_EQ(segment.valid, 1);
  EXPECT_EQ(segment.clockTimeStampSec, 1483228799);
  EXPECT_EQ(segment.clockTimeStampUSec, 250123);
  EXPECT_EQ(segment.clockTimeStampNSec, 250123456u);
  EXPECT_EQ(segment.receiveTimeStampSec, 1483228799);
  EXPECT_EQ(segment.receiveTimeStampUSec, 312987);
  EXPECT_EQ(segment.receiveTimeStampNSec, 312987654u);
  EXPECT_EQ(segment.leap, 1);
  EXPECT_EQ(segment.precision, -6);
}

TEST(NtpShm, SegmentIsMadeAsReadersExpectAndAWrongOneRefused) {
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0) << "no free SHM unit from 100 to 255";
  {
    // Made by the writer: the claimed segment goes, the unit stays ours but
    // for this moment.
    RemoveShmSegment(scratch.unit);
    NtpShm shm(scratch.unit);
    ShmReader reader(scratch.unit);
    ASSERT_TRUE(reader.Attached());
    EXPECT_EQ(reader.Size(), 96u);
    EXPECT_EQ(reader.Mode(), 0666u);
    EXPECT_FALSE(reader.Read().has_value());  // nothing written yet
    ShmSample s;
    s.clock = {1700000000, 5000};
    shm.Write(s);
    const auto got = reader.Read();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->clockTimeStampSec, 1700000000);
    EXPECT_EQ(got->clockTimeStampNSec, 5000u);
  }
  // Another program's segment under the key, of another size.
  ScratchUnit other(64);
  ASSERT_GE(other.unit, 0);
  try {
    NtpShm shm(other.unit);
    ADD_FAILURE() << "a 64-byte segment was taken";
  } catch (const kalder_tool::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "NTP SHM unit " + std::to_string(other.unit) + ": the segment is 64 bytes, not 96");
  }
  for (int unit : {-1, 256}) EXPECT_THROW(NtpShm{unit}, kalder_tool::RuntimeError) << unit;
}

TEST(NtpShm, PollingReaderNeverTakesAHalfWrittenSample) {
  // Each sample's fields all derive from its index: a copy that mixes two
  // samples shows it. The reader polls flat out while another process (as
  // chronyd is to kalder) writes.
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0);
  ShmReader reader(scratch.unit);
  ASSERT_TRUE(reader.Attached());
  constexpr int kSamples = 200000;
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    NtpShm shm(scratch.unit);
    for (int i = 0; i < kSamples; ++i) {
      ShmSample s;
      s.clock = {1000000000 + i, (i % 1000) * 1000};
      s.receive = {1000000001 + i, (i % 997) * 1000};
      s.leap = i % 3;
      shm.Write(s);
    }
    ::_exit(0);
  }
  std::uint64_t taken = 0, mixed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    int status = 0;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(writer, SIGKILL);
      ::waitpid(writer, nullptr, 0);
      FAIL() << "the writer did not finish";
    }
    const bool done = ::waitpid(writer, &status, WNOHANG) == writer;
    const auto got = reader.Read();
    if (got) {
      ++taken;
      const std::int64_t i = got->clockTimeStampSec - 1000000000;
      const bool whole = got->clockTimeStampNSec == static_cast<std::uint32_t>(i % 1000) * 1000u &&
                         got->clockTimeStampUSec == static_cast<std::int32_t>(i % 1000) &&
                         got->receiveTimeStampSec == got->clockTimeStampSec + 1 &&
                         got->receiveTimeStampNSec == static_cast<std::uint32_t>(i % 997) * 1000u &&
                         got->receiveTimeStampUSec == static_cast<std::int32_t>(i % 997) &&
                         got->leap == static_cast<int>(i % 3);
      if (!whole) ++mixed;
    }
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      break;
    }
  }
  EXPECT_GT(taken, 0u);
  EXPECT_EQ(mixed, 0u) << "of " << taken << " samples taken";
}

double Now() {
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The SHM line of monitor's summary: count, median, 5 % and 95 %.
struct ShmSummary {
  bool found = false;
  int count = 0;
  double median = 0, low = 0, high = 0;
};
ShmSummary ParseShmSummary(const std::string& err) {
  std::smatch m;
  ShmSummary s;
  static const std::regex kLine(
      R"(\n  offset SHM +([0-9]+), median (-?[0-9.]+) ms, 5-95% (-?[0-9.]+) \.\. (-?[0-9.]+) ms\n)");
  if (std::regex_search(err, m, kLine)) {
    s.found = true;
    s.count = std::stoi(m[1]);
    s.median = std::stod(m[2]);
    s.low = std::stod(m[3]);
    s.high = std::stod(m[4]);
  }
  return s;
}

TEST(KalderMonitorShm, OneSamplePerEpochWithFixAndDateAndTheLeapFieldAcrossTheLeapSecond) {
  // Epochs across a leap second at the end of today (the list written here has
  // one), each written in two pieces 40 ms apart: the sample's receive time is
  // the first piece's. Before them, an epoch with the host's date and one
  // without a fix: neither is sent. Milliseconds, as the receiver sent them:
  // ".014" is 14000000 ns, not the 13999939 of a double's seconds.
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0);
  const std::string dir = TempDir("shm_leap");
  const std::int64_t today = TodayMs();
  WriteFile(dir + "/leap-seconds.list", LeapListEndingWithASecond(today));
  const std::int64_t midnight = today / 1000 + 86400;  // the next, as the kernel counts
  ReceiverPort port;
  ASSERT_FALSE(port.name.empty()) << "openpty failed";
  SampleCollector collector(scratch.unit);
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap-file", dir + "/leap-seconds.list",
                       "--shm", std::to_string(scratch.unit), port.name});
  ASSERT_TRUE(WaitFor([&] { return port.Raw(); }, 20000)) << monitor.Err();
  const ReceiverStamp day = StampOf(today), next = StampOf(today + 86400 * 1000);
  struct Epoch {
    std::string time, date, status;
    std::int64_t clock;  // the sample's clockTimeStampSec, or 0 for none
    int leap;
  };
  const Epoch epochs[] = {
      {"235956.014", "", "", 0, 0},                  // GGA only: the host's date
      {"235957.014", day.ddmmyy, "V", 0, 0},         // no fix
      {"235958.014", day.ddmmyy, "A", midnight - 2, 1},
      {"235959.014", day.ddmmyy, "A", midnight - 1, 1},
      {"235960.014", day.ddmmyy, "A", midnight - 1, 1},  // the clock repeats 23:59:59, as the kernel's does
      {"000000.014", next.ddmmyy, "A", midnight, 0},
      {"000001.014", next.ddmmyy, "A", midnight + 1, 0},
  };
  std::vector<double> firstBytes;
  for (const Epoch& e : epochs) {
    std::string text;
    if (!e.date.empty()) {
      text += Checked("GPRMC," + e.time + "," + e.status + ",4722.72991,N,00832.91006,E,0.007,," + e.date + ",,,A");
    }
    text += Checked("GPGGA," + e.time + ",4722.72991,N,00832.91006,E," + (e.status == "V" ? "0" : "1") +
                    ",08,1.0,500.0,M,48.0,M,,");
    firstBytes.push_back(Now());
    port.Write(text.substr(0, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    port.Write(text.substr(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  // The last epoch goes out when the line has been idle for a moment.
  ASSERT_TRUE(WaitFor([&] { return collector.Samples().size() >= 5; }, 10000));
  monitor.Signal(SIGTERM);
  const RunResult r = monitor.Finish(20000);
  collector.Stop();
  EXPECT_EQ(r.status, 0) << r.err;

  const auto samples = collector.Samples();
  ASSERT_EQ(samples.size(), 5u) << r.err;
  std::vector<double> offsets;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const NtpShmTime& t = samples[i];
    const Epoch& e = epochs[i + 2];
    SCOPED_TRACE("epoch " + e.time);
    EXPECT_EQ(t.mode, 1);
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.count % 2, 0);
    EXPECT_EQ(t.clockTimeStampSec, e.clock);
    EXPECT_EQ(t.clockTimeStampNSec, 14000000u);
    EXPECT_EQ(t.clockTimeStampUSec, 14000);
    EXPECT_EQ(t.receiveTimeStampUSec, static_cast<int>(t.receiveTimeStampNSec / 1000));
    EXPECT_EQ(t.leap, e.leap);
    EXPECT_EQ(t.precision, -9);  // milliseconds
    // The first piece's read, not the second's 40 ms later.
    const double received = ReceiveOf(t);
    EXPECT_GE(received, firstBytes[i + 2] - 1e-6);
    EXPECT_LT(received, firstBytes[i + 2] + 0.030);
    offsets.push_back((received - ClockOf(t)) * 1000.0);
  }
  std::sort(offsets.begin(), offsets.end());
  const ShmSummary summary = ParseShmSummary(r.err);
  ASSERT_TRUE(summary.found) << r.err;
  EXPECT_EQ(summary.count, 5);
  EXPECT_NEAR(summary.median, offsets[2], 0.1);
  EXPECT_NE(r.err.find("  shm samples      5 (NTP SHM unit " + std::to_string(scratch.unit) + ")\n"),
            std::string::npos)
      << r.err;
}

TEST(KalderMonitorShm, RefusalsAreOneLine) {
  // A unit out of range is a mistake on the command line (status 2, before
  // anything is opened); a segment of another size is trouble with the world
  // (status 1). One line each.
  ScratchUnit scratch(200);
  ASSERT_GE(scratch.unit, 0);
  const struct {
    std::string unit;
    int status;
    std::string line;
  } cases[] = {
      {"256", 2, "kalder: monitor: --shm: 256 is out of range [0, 255] (see 'kalder monitor --help')\n"},
      {"-1", 2, "kalder: monitor: --shm: -1 is out of range [0, 255] (see 'kalder monitor --help')\n"},
      {std::to_string(scratch.unit), 1,
       "kalder: NTP SHM unit " + std::to_string(scratch.unit) + ": the segment is 200 bytes, not 96\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTool({"monitor", "--no-log", "--live", "--shm", c.unit, "-"}, "");
    EXPECT_EQ(r.status, c.status) << c.unit;
    EXPECT_EQ(r.err, c.line);
  }
}

// Two epochs of a receiver with a fix, dated now: what a feed has to write.
std::string EpochsOfNow() {
  std::string text;
  for (std::int64_t k = 0; k < 2; ++k) {
    const ReceiverStamp s = StampOf(UtcNowMs() + k * 1000);
    text += Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A");
  }
  return text;
}

// The unit's segment as a user makes it (nullptr: root), with mode; handed to
// root afterwards (IPC_SET uid 0, mode 0600) when giveToRoot, which its creator
// may do and keep the owner's rights. False when the key has a segment already.
bool MakeSegmentAs(const OtherUser* user, int unit, int mode, bool giveToRoot) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (user != nullptr && !user->Become()) ::_exit(2);
    const int id = ::shmget(static_cast<key_t>(kalder_tool::kNtpShmKeyBase + unit), sizeof(NtpShmTime),
                            IPC_CREAT | IPC_EXCL | mode);
    if (id < 0) ::_exit(1);
    if (giveToRoot) {
      shmid_ds info {};
      ::shmctl(id, IPC_STAT, &info);
      info.shm_perm.uid = 0;
      info.shm_perm.gid = 0;
      info.shm_perm.mode = 0600;
      if (::shmctl(id, IPC_SET, &info) != 0) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The unit's count field: how many times it was written to (two a sample).
int WriteCount(int unit) {
  ShmReader reader(unit);
  if (!reader.Attached()) return -1;
  const auto sample = reader.Read();
  return sample ? sample->count : 0;
}

TEST(KalderMonitorShm, ASegmentAnotherUserCouldWriteIsRefusedBeforeTheFirstSample) {
  // Another user makes the segment first, as the attacker of chronyd's unit
  // does, and writes into it later: whatever its owner and mode say by then,
  // the creator keeps the owner's rights. Units 0 and 1 are root's (or the
  // user's own) with mode 0600; from unit 2, root's or the user's.
  OtherUser other;
  std::string skip;
  if (!FindOtherUser(other, skip)) GTEST_SKIP() << skip;
  const std::string lowRule = "; units 0 and 1 are written only when root's or yours (and made by one of you), mode 0600\n";
  const std::string highRule =
      "; from unit 2 a segment is written only when root's or yours (and made by one of you), mode 0600 to 0666\n";
  // A unit from 100 on is claimed by making its segment, for each case anew:
  // one found free and then removed may be claimed meanwhile by a test beside.
  constexpr int kHigh = -1;
  const struct {
    int unit;
    bool byOther, giveToRoot;
    int mode;
    std::string line;  // empty: taken
  } cases[] = {
      {1, true, false, 0666, "the segment is kalder-test's, mode 0666" + lowRule},
      {1, true, true, 0666, "the segment is root's, made by kalder-test, mode 0600" + lowRule},
      {1, false, false, 0666, "the segment is root's, mode 0666" + lowRule},
      {1, false, false, 0600, ""},
      {kHigh, true, false, 0666, "the segment is kalder-test's, mode 0666" + highRule},
      {kHigh, true, true, 0666, "the segment is root's, made by kalder-test, mode 0600" + highRule},
      {kHigh, false, false, 0666, ""},
      {kHigh, false, false, 0600, ""},
  };
  for (const auto& k : cases) {
    auto c = k;
    SCOPED_TRACE(std::string(c.unit == kHigh ? "unit from 100" : "unit 1") +
                 (c.byOther ? " made by kalder-test" : " made by root") + (c.giveToRoot ? ", given to root" : ""));
    const OtherUser* maker = c.byOther ? &other : nullptr;
    if (c.unit == kHigh) {
      for (int unit = 100; unit <= kalder_tool::kNtpShmMaxUnit && c.unit == kHigh; ++unit) {
        if (MakeSegmentAs(maker, unit, c.mode, c.giveToRoot)) c.unit = unit;
      }
      ASSERT_NE(c.unit, kHigh) << "no free SHM unit from 100 to 255";
    } else if (!MakeSegmentAs(maker, c.unit, c.mode, c.giveToRoot)) {
      continue;  // unit 1 is a real daemon's on some machines: leave it be
    }
    const RunResult r =
        RunTool({"monitor", "--no-log", "--live", "--leap", "18", "--shm", std::to_string(c.unit), "-"}, EpochsOfNow());
    if (c.line.empty()) {
      EXPECT_EQ(r.status, 1) << r.err;  // its live stream ended
      EXPECT_EQ(WriteCount(c.unit), 4) << r.err;  // both epochs
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "kalder: NTP SHM unit " + std::to_string(c.unit) + ": " + c.line);
      EXPECT_EQ(WriteCount(c.unit), 0);
    }
    RemoveShmSegment(c.unit);
  }
}

// A NAV-TIMELS announcing a second inserted at the end of today (lsChange +1,
// timeToLsEvent to the next midnight, both valid): the samples of today say leap
// 1 where the leap table (--leap 18) has none. The frame's Fletcher sum is made
// here, over class, id, length and payload.
TEST(KalderMonitorShm, ANavTimeLsAnnouncementIsTheLeapField) {
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0);
  const std::int64_t now = UtcNowMs();
  if (TodayMs() + 86400000 - now < 10000) GTEST_SKIP() << "too near midnight for an announcement of today";
  const std::int32_t toEvent = static_cast<std::int32_t>((TodayMs() + 86400000 - now) / 1000);
  std::string frame = HexBytes("b5 62 01 26 18 00");
  const unsigned char payload[24] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 18, 2, 1,
                                     static_cast<unsigned char>(toEvent), static_cast<unsigned char>(toEvent >> 8),
                                     static_cast<unsigned char>(toEvent >> 16), 0, 0, 0, 0, 0, 0, 0, 0, 3};
  frame.append(reinterpret_cast<const char*>(payload), sizeof payload);
  unsigned a = 0, b = 0;
  for (std::size_t i = 2; i < frame.size(); ++i) {
    a = (a + static_cast<unsigned char>(frame[i])) & 0xFF;
    b = (b + a) & 0xFF;
  }
  frame += static_cast<char>(a);
  frame += static_cast<char>(b);
  const RunResult r = RunTool(
      {"monitor", "--no-log", "--live", "--leap", "18", "--shm", std::to_string(scratch.unit), "-"}, frame + EpochsOfNow());
  EXPECT_EQ(r.status, 1) << r.err;  // its live stream ended
  ShmReader reader(scratch.unit);
  ASSERT_TRUE(reader.Attached());
  const auto sample = reader.Read();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->count, 4) << r.err;  // both epochs
  EXPECT_EQ(sample->leap, 1);
}

TEST(KalderMonitorShm, ASecondMonitorOnAUnitIsRefused) {
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0);
  ReceiverPort port;
  ASSERT_FALSE(port.name.empty()) << "openpty failed";
  ToolProcess first({"monitor", "--no-log", "--shm", std::to_string(scratch.unit), port.name});
  ASSERT_TRUE(WaitFor([&] { return port.Raw(); }, 20000)) << first.Err();
  const RunResult second =
      RunTool({"monitor", "--no-log", "--live", "--shm", std::to_string(scratch.unit), "-"}, EpochsOfNow());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "kalder: NTP SHM unit " + std::to_string(scratch.unit) + ": busy: another process (pid " +
                            std::to_string(first.Pid()) + ") writes its samples\n");
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Finish(20000).status, 0);
  // The unit is free again once the first has gone, however it went.
  const RunResult third =
      RunTool({"monitor", "--no-log", "--live", "--shm", std::to_string(scratch.unit), "-"}, EpochsOfNow());
  EXPECT_EQ(third.status, 1) << third.err;  // served, until its live stream ended
  EXPECT_EQ(third.err.find("busy"), std::string::npos) << third.err;
}

TEST(KalderMonitorShm, ARemovedSegmentIsMadeAgainAndOnlyLiveSegmentsCount) {
  // ipcrm under a running feed, and then: nobody (the feed makes the segment
  // again for the daemon that starts next), a restarted daemon that made it
  // first (the feed takes that one), or another user that made it (refused,
  // said once; samples wait).
  OtherUser other;
  std::string skip;
  const bool haveOther = FindOtherUser(other, skip);
  enum class After { Nobody, Daemon, OtherUser };
  for (const After after : {After::Nobody, After::Daemon, After::OtherUser}) {
    if (after == After::OtherUser && !haveOther) {
      std::printf("another user's segment after the removal not tried: %s\n", skip.c_str());
      continue;
    }
    SCOPED_TRACE(after == After::Nobody ? "nobody" : after == After::Daemon ? "a daemon" : "another user");
    ScratchUnit scratch;
    ASSERT_GE(scratch.unit, 0);
    ReceiverPort port;
    ASSERT_FALSE(port.name.empty()) << "openpty failed";
    ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--shm",
                         std::to_string(scratch.unit), port.name});
    ASSERT_TRUE(WaitFor([&] { return port.Raw(); }, 20000)) << monitor.Err();
    auto epoch = [&](std::int64_t k) {
      const ReceiverStamp s = StampOf(UtcNowMs() + k);
      port.Write(Checked("GPRMC," + s.time + ",A,4722.72991,N,00832.91006,E,0.0,," + s.ddmmyy + ",,,A"));
    };
    // An epoch is written when the next begins, and its row printed after its
    // sample: three epochs, two samples, then the removal.
    auto rows = [&](std::size_t n) {
      return monitor.WaitForOutput([n](const std::string& out) { return Lines(out).size() >= n + 1; }, 10000);
    };
    for (std::int64_t k = 0; k < 3; ++k) epoch(k * 10);
    ASSERT_TRUE(rows(2)) << monitor.Err();
    ASSERT_EQ(WriteCount(scratch.unit), 4);
    RemoveShmSegment(scratch.unit);
    if (after == After::Daemon) {
      ASSERT_TRUE(MakeSegmentAs(nullptr, scratch.unit, 0600, false));
    } else if (after == After::OtherUser) {
      ASSERT_TRUE(MakeSegmentAs(&other, scratch.unit, 0666, false));
    }
    // Three more: the last goes out at the stop.
    for (std::int64_t k = 3; k < 6; ++k) epoch(k * 10);
    ASSERT_TRUE(rows(5)) << monitor.Err();
    monitor.Signal(SIGTERM);
    const RunResult r = monitor.Finish(20000);
    EXPECT_EQ(r.status, 0) << r.err;
    auto summary = ParseSummary(r.err);
    const std::string unit = "(NTP SHM unit " + std::to_string(scratch.unit) + ")";
    if (after == After::OtherUser) {
      EXPECT_EQ(summary["shm samples"], "2 " + unit + ", made again 0, not written 4") << r.err;
      EXPECT_NE(r.err.find("kalder: NTP SHM unit " + std::to_string(scratch.unit) +
                           " was removed, and no segment can take its place: NTP SHM unit " +
                           std::to_string(scratch.unit) + ": the segment is kalder-test's, mode 0666;"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(WriteCount(scratch.unit), 0);
    } else {
      EXPECT_EQ(summary["shm samples"], "6 " + unit + ", made again 1, not written 0") << r.err;
      EXPECT_NE(r.err.find("kalder: NTP SHM unit " + std::to_string(scratch.unit) +
                           " was removed; its samples go into the segment there now\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(WriteCount(scratch.unit), 8);  // the four samples since the removal
      ShmReader reader(scratch.unit);
      EXPECT_EQ(reader.Mode(), after == After::Nobody ? 0666u : 0600u);
    }
  }
}

TEST(KalderMonitorShm, ChronydSelectsTheClockAndAgreesOnTheOffset) {
  // A real capture (or, without them, one of our own) retimed into a
  // pseudo-terminal, monitor on it feeding chronyd. Then the same with the receiver's clock
  // 250 ms ahead: both say the host is 250 ms further behind (negative: in
  // chrony's words, the local clock behind the source).
  std::map<int, std::pair<double, double>> measured;  // shift: chrony's offset, monitor's median
  for (const int shift : {0, 250}) {
    SCOPED_TRACE("--shift " + std::to_string(shift));
    ScratchUnit scratch;
    ASSERT_GE(scratch.unit, 0);
    const std::string dir = TempDir("chrony_" + std::to_string(shift));
    std::string skip;
    Chronyd chronyd(dir,
                    {"refclock SHM " + std::to_string(scratch.unit) +
                     " refid KALD dpoll -2 poll 2 filter 8 precision 1e-3"},
                    skip);
    if (!skip.empty()) GTEST_SKIP() << skip;

    std::vector<std::string> replayArgs = {"replay", "--retime", "--shift", std::to_string(shift),
                                           "--loop", "3"};
    replayArgs.push_back(MillisecondCapture(dir));
    ToolProcess replay(replayArgs);
    ASSERT_TRUE(replay.WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; },
                                     20000))
        << replay.Err();
    const std::string link = Lines(replay.Out())[0];
    ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "--shm",
                         std::to_string(scratch.unit), link});

    std::vector<std::string> selected;
    WaitFor([&] {
      monitor.Drain();
      selected = chronyd.Selected("KALD");
      return !selected.empty();
    }, 40000);
    monitor.Signal(SIGTERM);
    const RunResult m = monitor.Finish(20000);
    replay.Signal(SIGTERM);
    replay.Finish(20000);
    ASSERT_FALSE(selected.empty()) << "chronyd never selected KALD: " << chronyd.Log() << m.err;

    const ShmSummary summary = ParseShmSummary(m.err);
    ASSERT_TRUE(summary.found) << m.err;
    EXPECT_GE(summary.count, 3);
    // The measured offset of chrony's last sample (the bracketed one), in ms.
    const double chronyMs = std::stod(selected[8]) * 1000.0;
    EXPECT_NEAR(chronyMs, summary.median, 5.0) << m.err;
    measured[shift] = {chronyMs, summary.median};
  }
  // What stays at --shift 0 is the capture's own delay from each second to its
  // first sentence; the shift comes on top of it, with the same sign in both.
  EXPECT_NEAR(measured[250].first - measured[0].first, -250.0, 5.0);
  EXPECT_NEAR(measured[250].second - measured[0].second, -250.0, 5.0);
  EXPECT_LT(measured[250].first, 0.0);
}

}  // namespace
}  // namespace kalder_test
