// Clocks the library reads.
#ifndef KALDER_FRAME_CLOCK_H
#define KALDER_FRAME_CLOCK_H

#include <cstdint>
#include <ctime>

namespace kalder::platform {

// Milliseconds of a monotonic clock: for elapsed time only. Unaffected by changes
// of the system time; differences of two readings do not wrap.
std::int64_t MonotonicMillis() noexcept;

// The current calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
std::int64_t CalendarSeconds() noexcept;

// t broken down as local time (the process's time zone). False if the C library
// cannot represent it.
bool LocalTime(std::int64_t t, std::tm& out) noexcept;

}  // namespace kalder::platform

#endif
