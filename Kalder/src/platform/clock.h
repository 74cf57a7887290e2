// The clocks the library reads.
#ifndef KALDER_PLATFORM_CLOCK_H
#define KALDER_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

namespace kalder::platform {

// Milliseconds of wall-clock time elapsed, as the C runtime's clock() counts them
// on Windows (1000 a second, from a fixed point; only differences of two readings
// mean anything). Read in 64 bits: a difference never wraps, where a 32-bit
// clock() wraps or stops after 2^31 ms (24.8 days). Unaffected by changes of the
// system time, and running while the process waits (unlike clock() on POSIX
// systems, which counts processor time).
std::int64_t ElapsedMillis() noexcept;

// The current calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
std::int64_t CalendarSeconds() noexcept;

// t broken down as local time (the process's time zone). False if the system
// cannot represent it.
bool LocalTime(std::int64_t t, std::tm& out) noexcept;

}  // namespace kalder::platform

#endif
