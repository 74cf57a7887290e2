#include "frame/clock.h"

#include <chrono>
#include <ctime>

namespace kalder::platform {

std::int64_t MonotonicMillis() noexcept {
  // steady_clock, not std::clock: on Linux std::clock counts the process's CPU
  // time, which stands still while the host waits for its serial port.
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t CalendarSeconds() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec);
}

bool LocalTime(std::int64_t t, std::tm& out) noexcept {
  const std::time_t tt = static_cast<std::time_t>(t);
  static_assert(sizeof(std::time_t) == sizeof(std::int64_t), "64-bit time_t expected");
  return localtime_r(&tt, &out) != nullptr;
}

}  // namespace kalder::platform
