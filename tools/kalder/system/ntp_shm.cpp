#include "system/ntp_shm.h"

#include <atomic>
#include <cmath>

namespace kalder_tool {
namespace {

// The readers are other processes: the compiler must neither drop nor reorder
// these stores, and the processor must make them visible in this order.
void Barrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

}  // namespace

ShmTimestamp ShmTimestampOf(double unixSeconds) {
  const double whole = std::floor(unixSeconds);
  auto nsec = static_cast<std::int64_t>(std::llround((unixSeconds - whole) * 1e9));
  auto sec = static_cast<std::int64_t>(whole);
  if (nsec >= 1000000000) {
    nsec -= 1000000000;
    ++sec;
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
  s->valid = 0;
  Barrier();
  s->count = s->count + 1;
  Barrier();
  s->clockTimeStampSec = sample.clock.sec;
  s->clockTimeStampUSec = sample.clock.nsec / 1000;
  s->clockTimeStampNSec = static_cast<std::uint32_t>(sample.clock.nsec);
  s->receiveTimeStampSec = sample.receive.sec;
  s->receiveTimeStampUSec = sample.receive.nsec / 1000;
  s->receiveTimeStampNSec = static_cast<std::uint32_t>(sample.receive.nsec);
  s->leap = sample.leap;
  s->precision = sample.precision;
  Barrier();
  s->count = s->count + 1;
  Barrier();
  s->valid = 1;
  Barrier();
}

}  // namespace kalder_tool
