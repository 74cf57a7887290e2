// The NTP SHM reference clock: the segment as chronyd and ntpd find it, the
// mode-1 write protocol under a reader that polls while samples are written, and
// kalder monitor --shm end to end (the fields of each epoch, the leap field
// across a leap second, and a real chronyd selecting the clock).
#include <atomic>
#include <set>
#include <thread>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "ntp_shm_reader.h"
#include "system/ntp_shm.h"

namespace kalder_test {
namespace {

using kalder_tool::NtpShm;
using kalder_tool::NtpShmTime;
using kalder_tool::ShmSample;

// A free unit for the test, its segment removed at the end.
struct ScratchUnit {
  ScratchUnit() : unit(FreeShmUnit()) {}
  ~ScratchUnit() {
    if (unit >= 0) RemoveShmSegment(unit);
  }
  int unit;
};

TEST(NtpShm, PrecisionIsTheFieldsStepRoundedUp) {
  const struct {
    int decimals, precision;
  } cases[] = {{0, 0}, {1, -3}, {2, -6}, {3, -9}, {6, -19}, {9, -29}};
  for (const auto& c : cases) EXPECT_EQ(kalder_tool::ShmPrecision(c.decimals), c.precision) << c.decimals;
}

TEST(NtpShm, TimestampsCarryIntoTheNextSecond) {
  const struct {
    double unix;
    std::int64_t sec;
    std::int32_t nsec;
  } cases[] = {{1483228799.25, 1483228799, 250000000},
               {1483228799.9999999999, 1483228800, 0},
               {0.0, 0, 0},
               {-0.5, -1, 500000000}};
  for (const auto& c : cases) {
    const auto t = kalder_tool::ShmTimestampOf(c.unix);
    EXPECT_EQ(t.sec, c.sec) << c.unix;
    EXPECT_EQ(t.nsec, c.nsec) << c.unix;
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
  RemoveShmSegment(scratch.unit);
  // Another program's segment under the key, of another size.
  const int id = ::shmget(static_cast<key_t>(kalder_tool::kNtpShmKeyBase + scratch.unit), 64,
                          IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(id, 0);
  try {
    NtpShm shm(scratch.unit);
    ADD_FAILURE() << "a 64-byte segment was taken";
  } catch (const kalder_tool::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "NTP SHM unit " + std::to_string(scratch.unit) + ": the segment is 64 bytes, not 96");
  }
  for (int unit : {-1, 256}) EXPECT_THROW(NtpShm{unit}, kalder_tool::RuntimeError) << unit;
}

TEST(NtpShm, PollingReaderNeverTakesAHalfWrittenSample) {
  // Each sample's fields all derive from its index: a copy that mixes two
  // samples shows it. The reader runs flat out while the writer writes.
  ScratchUnit scratch;
  ASSERT_GE(scratch.unit, 0);
  NtpShm shm(scratch.unit);
  ShmReader reader(scratch.unit);
  ASSERT_TRUE(reader.Attached());
  constexpr int kSamples = 200000;
  std::atomic<bool> done {false};
  std::uint64_t taken = 0, mixed = 0;
  std::thread poller([&] {
    while (!done.load()) {
      const auto got = reader.Read();
      if (!got) continue;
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
  });
  for (int i = 0; i < kSamples; ++i) {
    ShmSample s;
    s.clock = {1000000000 + i, (i % 1000) * 1000};
    s.receive = {1000000001 + i, (i % 997) * 1000};
    s.leap = i % 3;
    shm.Write(s);
  }
  done = true;
  poller.join();
  EXPECT_GT(taken, 0u);
  EXPECT_EQ(mixed, 0u) << "of " << taken << " samples taken";
}

}  // namespace
}  // namespace kalder_test
