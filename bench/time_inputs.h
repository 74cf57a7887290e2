// Inputs of the time benchmarks: 256 UTC instants between 1980 and 2040 with
// fractional seconds, cycled through so that no conversion can be folded away.
#ifndef KALDER_BENCH_TIME_INPUTS_H
#define KALDER_BENCH_TIME_INPUTS_H

#include <cmath>
#include <cstdint>

namespace kbench {

struct UtcFields {
  int day, month, year, hour, minute;
  double second;
  int leapSeconds;
};

struct GpsValue {
  int week;
  double secOfWeek;
  int leapSeconds;
};

constexpr int kInputs = 256;

// Valid calendar fields (days 1-28 so that every month has them).
inline const UtcFields* UtcInputs() {
  static UtcFields inputs[kInputs];
  static const bool filled = [] {
    std::uint32_t x = 12345u;
    auto next = [&x](std::uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return static_cast<int>((x >> 8) % n);
    };
    for (UtcFields& f : inputs) {
      f.year = 1980 + next(61);
      f.month = 1 + next(12);
      f.day = 1 + next(28);
      f.hour = next(24);
      f.minute = next(60);
      f.second = next(60) + next(1000) / 1000.0;
      f.leapSeconds = 18;
    }
    return true;
  }();
  (void)filled;
  return inputs;
}

// GPS weeks 0-3300 with seconds of week, leap offset 18.
inline const GpsValue* GpsInputs() {
  static GpsValue inputs[kInputs];
  static const bool filled = [] {
    std::uint32_t x = 777u;
    auto next = [&x](std::uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return static_cast<int>((x >> 8) % n);
    };
    for (GpsValue& v : inputs) {
      v.week = next(3300);
      v.secOfWeek = next(604800) + next(1000) / 1000.0;
      v.leapSeconds = 18;
    }
    return true;
  }();
  (void)filled;
  return inputs;
}

// The GPS seconds of a value into week and seconds of week, as the time value
// stores them (truncated week, then one normalising step either way).
struct Stored {
  int week;
  double secOfWeek;
};

inline Stored StoreGpsSeconds(double gps) {
  Stored s{static_cast<int>(gps / 604800.0), 0.0};
  s.secOfWeek = gps - s.week * 604800.0;
  while (s.secOfWeek >= 604800.0) { s.secOfWeek -= 604800.0; ++s.week; }
  while (s.secOfWeek < 0.0) { s.secOfWeek += 604800.0; --s.week; }
  return s;
}

// UTC seconds since 1970 of a GPS value, truncated to whole seconds.
inline std::int64_t UnixSeconds(const GpsValue& v) {
  return static_cast<std::int64_t>(315964800.0 + 604800.0 * v.week + v.secOfWeek -
                                   v.leapSeconds);
}

struct UtcOut {
  int day, month, year, hour, minute;
  double second;
};

}  // namespace kbench

#endif
