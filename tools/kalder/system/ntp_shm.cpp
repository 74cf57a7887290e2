#include "system/ntp_shm.h"

#include <cmath>
#include <cstdio>

#include "cli/cli.h"

namespace kalder_tool {
namespace {

// The readers are other processes, which no std::atomic reaches: the GCC and
// Clang builtins on the segment's own fields. A sequentially consistent
// read-modify-write keeps every store before it before, and every store after
// it after, for the compiler and the processor alike.
void Bump(volatile std::int32_t* count) { __atomic_add_fetch(count, 1, __ATOMIC_SEQ_CST); }
void Store(volatile std::int32_t* field, std::int32_t value) { __atomic_store_n(field, value, __ATOMIC_SEQ_CST); }

}  // namespace

ShmTimestamp ShmTimestampOf(std::int64_t unixNs) {
  // Floored, so that a time before 1970 has its nanoseconds counted forward.
  std::int64_t sec = unixNs / 1000000000;
  std::int64_t nsec = unixNs % 1000000000;
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  return {sec, static_cast<std::int32_t>(nsec)};
}

int ShmPrecision(int decimals) {
  // ceil(-decimals * log2(10)), exactly, for the decimals a time field has.
  int precision = 0;
  double step = 1.0;
  for (int i = 0; i < decimals && i < 9; ++i) step /= 10.0;
  while (std::ldexp(1.0, precision - 1) >= step) --precision;
  return precision;
}

void WriteShmSample(NtpShmTime* segment, const ShmSample& sample) {
  volatile NtpShmTime* s = segment;
  s->mode = 1;
  Store(&s->valid, 0);
  Bump(&s->count);
  s->clockTimeStampSec = sample.clock.sec;
  s->clockTimeStampUSec = sample.clock.nsec / 1000;
  s->clockTimeStampNSec = static_cast<std::uint32_t>(sample.clock.nsec);
  s->receiveTimeStampSec = sample.receive.sec;
  s->receiveTimeStampUSec = sample.receive.nsec / 1000;
  s->receiveTimeStampNSec = static_cast<std::uint32_t>(sample.receive.nsec);
  s->leap = sample.leap;
  s->precision = sample.precision;
  Bump(&s->count);
  Store(&s->valid, 1);
}

std::string NtpShmUnitName(int unit) { return "NTP SHM unit " + std::to_string(unit); }

void CheckNtpShmUnit(int unit) {
  if (unit < 0 || unit > kNtpShmMaxUnit) {
    throw RuntimeError(NtpShmUnitName(unit) + ": no such unit (0.." + std::to_string(kNtpShmMaxUnit) + ")");
  }
}

std::string ShmTrustProblem(int unit, const ShmHolders& h) {
  const auto trusted = [&h](std::uint32_t uid) { return uid == 0 || uid == h.self; };
  const unsigned mode = h.mode & 07777u;
  const bool low = unit < 2;
  const bool modeOk = low ? mode == 0600u : (mode & 0600u) == 0600u && (mode & ~0666u) == 0;
  if (trusted(h.owner) && trusted(h.creator) && modeOk) return {};
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode);
  std::string line = NtpShmUnitName(unit) + ": the segment is " + h.ownerName + "'s";
  if (h.creator != h.owner) line += ", made by " + h.creatorName;
  line += ", mode ";
  line += octal;
  line += low ? "; units 0 and 1 are written only when root's or yours (and made by one of you), mode 0600"
              : "; from unit 2 a segment is written only when root's or yours (and made by one of you), mode 0600 to 0666";
  return line;
}

NtpShm::NtpShm(int unit) : m_unit(unit) {
  CheckNtpShmUnit(unit);
  Lock();
  try {
    Attach();
  } catch (...) {
    Unlock();
    throw;
  }
}

NtpShm::~NtpShm() {
  Detach();
  Unlock();
}

std::string NtpShm::Describe() const { return NtpShmUnitName(m_unit); }

}  // namespace kalder_tool
