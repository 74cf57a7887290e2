// kalder monitor's samples for the host's NTP daemon, through NTP SHM (--shm),
// chrony's SOCK refclock (--sock) or both: one per epoch that has a valid fix
// and a date of its own, each the receiver's UTC of the epoch and the host's
// clock when the epoch's first byte was read.
//
// A sample more than a day from the host's clock is no time to set a clock by,
// whatever the row says of it (a rollover fixed against a wrong --reference, a
// date gone wrong in any other way): it goes to no daemon, is counted, and is
// said once. A daemon that steps its clock (chrony's makestep) would otherwise
// take it.
#ifndef KALDER_TOOL_MONITOR_CLOCK_FEED_H
#define KALDER_TOOL_MONITOR_CLOCK_FEED_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gps/leap.h"
#include "monitor/offsets.h"

namespace kalder_tool {

class ShmFeed;
class SockFeed;

constexpr std::int64_t kFarSampleNs = 86400LL * 1000000000;

struct EpochSample {
  std::int64_t receiveNs = 0;  // the host's clock at the epoch's first byte (HostClockNs)
  std::int64_t clockNs = 0;    // the receiver's UTC of the epoch (KernelUtcNs)
  int decimals = -1;           // of its time field; -1: whole seconds without a point
  std::int64_t line = 0;       // the line of the epoch's sentence, for the message
};

// The leap field of both kinds of sample for an instant (UTC seconds since
// 1970): 1 when its UTC day ends with an inserted second in the table, 2 with a
// deleted one, else 0.
int LeapField(double utcUnix, const LeapChoice& leap);

// A leap second the receiver announces (UBX NAV-TIMELS): change +1 inserted, -1
// deleted, 0 none, secondsToEvent after (negative: before) heardNs, the host's
// clock when the message came. A leap second falls at a UTC midnight, so the
// day it ends is the one before the midnight nearest that instant: the
// host's clock may be hours off and still name it.
struct LeapAnnouncement {
  int change = 0;
  std::int64_t day = 0;  // the UTC day (since 1970) that ends with it
};
LeapAnnouncement AnnouncementOf(int change, std::int64_t heardNs, std::int32_t secondsToEvent);

// The line of chrony.conf for a refclock, from the offsets of its samples (the
// host's clock minus the receiver's, ms): "refclock SHM 2 refid GPS offset 0.130
// delay 0.006". offset is the median, with its sign; delay the 5-95 % width,
// rounded up to the millisecond (at least one), since chrony counts half the
// delay into the source's error bound: a bound as wide as the samples are.
std::string ChronyRefclockLine(const std::string& refclock, const OffsetStats::Figures& figures);

class ClockFeed {
public:
  explicit ClockFeed(const LeapChoice& leap);
  ~ClockFeed();
  ClockFeed(const ClockFeed&) = delete;
  ClockFeed& operator=(const ClockFeed&) = delete;

  // --shm UNIT: RuntimeError as NtpShm's (status 1 before any sample).
  void AddShm(int unit);
  // --sock PATH: never fails; a daemon that is not there yet is said once.
  void AddSock(const std::string& path);

  // One epoch, to every feed.
  void Offer(const EpochSample& sample);

  // The receiver's latest word on the next leap second: the leap field of the
  // day it names is the receiver's (1 inserted, 2 deleted), of the other days
  // the table's.
  void Announce(const LeapAnnouncement& announcement) { m_announced = announcement; }

  // The summary's lines of every feed, and the far samples kept back.
  void Print(std::FILE* out) const;

private:
  const LeapChoice& m_leap;
  LeapAnnouncement m_announced;
  std::unique_ptr<ShmFeed> m_shm;
  std::unique_ptr<SockFeed> m_sock;
  std::uint64_t m_far = 0;
};

}  // namespace kalder_tool

#endif
