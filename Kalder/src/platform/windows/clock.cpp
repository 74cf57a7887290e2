// The C runtime's time services on Windows: _time64 and _localtime64_s for the
// calendar, and the performance counter for clock()'s wall-clock milliseconds.
#include "platform/clock.h"

#include <time.h>
#include <windows.h>

namespace kalder::platform {

std::int64_t ElapsedMillis() noexcept {
  // clock() counts wall-clock milliseconds here too, but returns a 32-bit long
  // that stops at LONG_MAX after 24.8 days; the counter it is built on does not.
  // The frequency is fixed at boot and the reads cannot fail on any Windows since
  // XP, so neither result is checked.
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const std::int64_t f = frequency.QuadPart;
  const std::int64_t c = count.QuadPart;
  // Split so that c * 1000 cannot overflow, however long the machine has run.
  return c / f * 1000 + c % f * 1000 / f;
}

std::int64_t CalendarSeconds() noexcept { return _time64(nullptr); }

bool LocalTime(std::int64_t t, std::tm& out) noexcept {
  const __time64_t value = t;
  return _localtime64_s(&out, &value) == 0;
}

}  // namespace kalder::platform
