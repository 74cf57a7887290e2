// The NTP shared-memory reference clock ("SHM"), the segment chronyd, ntpd and
// ntpsec read a time source's samples from: one sample is the receiver's time of
// an epoch and the host's clock when that epoch began to arrive.
//
// POSIX: the System V segment of key 0x4E545030 + unit ("NTP0" + unit), 96
// bytes, created when absent with mode 0600 for units 0 and 1 (which ntpd
// expects to be root's) and 0666 from unit 2 on. Whoever can write a segment
// sets the clock of the host its reader runs on, so one that somebody else made
// is written only when it passes ShmTrustProblem. Windows: the named file
// mapping ntpd for Windows opens, "Global\NTP<unit>", or "NTP<unit>" for a user
// without the privilege to create a global name.
//
// One writer a unit: a second one's samples would alternate with the first's
// (a second monitor on a unit is refused as a second one on a serial port is).
//
// Samples are written in mode 1: valid cleared, count bumped, the fields, count
// bumped, valid set, each step a compiler and memory barrier, so that a reader
// that finds count the same before and after its copy and valid set has a
// whole sample.
#ifndef KALDER_TOOL_NTP_SHM_H
#define KALDER_TOOL_NTP_SHM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalder_tool {

// The segment's layout on 64-bit Linux and Windows (struct shmTime of the
// readers: time_t is 64 bits, int 32, and the struct is padded to 8 bytes).
struct NtpShmTime {
  std::int32_t mode;
  std::int32_t count;
  std::int64_t clockTimeStampSec;     // the receiver's UTC, seconds since 1970
  std::int32_t clockTimeStampUSec;
  std::int32_t padding0;
  std::int64_t receiveTimeStampSec;   // the host's clock then
  std::int32_t receiveTimeStampUSec;
  std::int32_t leap;                  // 0 none, 1 a second inserted, 2 deleted at this day's end
  std::int32_t precision;             // log2 of the resolution, in seconds
  std::int32_t nsamples;
  std::int32_t valid;
  std::uint32_t clockTimeStampNSec;
  std::uint32_t receiveTimeStampNSec;
  std::int32_t dummy[8];
  std::int32_t padding1;
};
static_assert(sizeof(NtpShmTime) == 96, "the segment is 96 bytes");
static_assert(offsetof(NtpShmTime, receiveTimeStampSec) == 24, "time_t alignment");
static_assert(offsetof(NtpShmTime, valid) == 48, "valid where the readers look");
static_assert(offsetof(NtpShmTime, receiveTimeStampNSec) == 56, "nanoseconds after valid");

constexpr std::uint32_t kNtpShmKeyBase = 0x4E545030;  // "NTP0"
constexpr int kNtpShmMaxUnit = 255;                    // ntpd's refclock units

// A time as seconds and nanoseconds since 1970-01-01 UTC (0 <= nsec < 1e9).
struct ShmTimestamp {
  std::int64_t sec = 0;
  std::int32_t nsec = 0;
};

// Nanoseconds since 1970 (either sign) as a ShmTimestamp.
ShmTimestamp ShmTimestampOf(std::int64_t unixNs);

struct ShmSample {
  ShmTimestamp clock;    // the receiver's UTC of the epoch
  ShmTimestamp receive;  // the host's clock when its first byte was read
  int leap = 0;
  int precision = 0;
};

// log2 of the resolution of a time field with this many decimals, rounded up
// (never claiming a finer step than the field has): 0 for whole seconds, -3 for
// tenths, -6 for hundredths, -9 for milliseconds.
int ShmPrecision(int decimals);

// Writes one sample into a segment with the mode-1 protocol.
void WriteShmSample(NtpShmTime* segment, const ShmSample& sample);

// "NTP SHM unit 2": a unit as messages and the summary name it.
std::string NtpShmUnitName(int unit);

// Throws RuntimeError for a unit outside 0..kNtpShmMaxUnit, whose key would be
// another program's (a command refuses such a unit on its command line).
void CheckNtpShmUnit(int unit);

// Who holds a System V segment: its owner's and its creator's user ids (the
// creator keeps the owner's rights whoever the owner is made), its permission
// bits, and the user id of this process.
struct ShmHolders {
  std::uint32_t owner = 0, creator = 0, self = 0;
  unsigned mode = 0;
  std::string ownerName, creatorName;  // "root", "uid 1001" when the name is unknown
};

// Why a writer must not trust the unit's segment, one line naming the unit, or
// "" when it may. Owner and creator must each be root or this process's user,
// as must be whoever made a unit's segment, and then:
//   units 0 and 1  mode 0600 (what ntpd and chronyd ask of them);
//   from unit 2    the owner may read and write it, and nobody may execute it
//                  (0600 and 0666 are the modes chronyd and ntpd make).
// A segment made by another user reaches the clock with whatever that user
// writes beside this process's samples, whatever its owner and mode say now.
std::string ShmTrustProblem(int unit, const ShmHolders& holders);

class NtpShm {
public:
  // Takes the unit for this process (RuntimeError "... busy ..." when another
  // process has it), then attaches its segment (Attach).
  explicit NtpShm(int unit);
  ~NtpShm();
  NtpShm(const NtpShm&) = delete;
  NtpShm& operator=(const NtpShm&) = delete;

  // Attaches the unit's segment, creating it when absent (the one attached
  // before, if any, is let go). Throws RuntimeError (one line naming the unit)
  // for a segment of another size, one ShmTrustProblem refuses, or a system
  // that refuses it; nothing is attached then.
  void Attach();
  bool Attached() const { return m_segment != nullptr; }
  // True when the segment attached has been removed (ipcrm): it lives on for
  // those attached, but a reader that starts now no longer finds it. Windows:
  // a mapping lives as long as somebody holds it; never.
  bool Removed() const;

  // Into the attached segment.
  void Write(const ShmSample& sample) { WriteShmSample(m_segment, sample); }
  // For the summary: "NTP SHM unit 2".
  std::string Describe() const;

private:
  // The unit's lock, each system's own (posix/, windows/ntp_shm.cpp).
  void Lock();
  void Unlock();
  void Detach();

  int m_unit;
  NtpShmTime* m_segment = nullptr;
  [[maybe_unused]] int m_id = -1;             // POSIX: the segment's id
  [[maybe_unused]] int m_lock = -1;           // POSIX: the socket whose name is the unit's lock
  [[maybe_unused]] void* m_handle = nullptr;  // Windows: the mapping
  [[maybe_unused]] void* m_mutex = nullptr;   // Windows: the named mutex that is the unit's lock
};

}  // namespace kalder_tool

#endif
