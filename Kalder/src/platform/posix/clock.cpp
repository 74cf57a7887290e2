#include "platform/clock.h"

#include <ctime>

namespace kalder::platform {

std::int64_t ElapsedMillis() noexcept {
  // CLOCK_MONOTONIC, not clock(): on POSIX systems clock() counts the process's
  // processor time, which stands still while the host waits for its serial port.
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t CalendarSeconds() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec);
}

bool LocalTime(std::int64_t t, std::tm& out) noexcept {
  static_assert(sizeof(time_t) == sizeof(std::int64_t), "64-bit time_t expected");
  const time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, &out) != nullptr;
}

}  // namespace kalder::platform
