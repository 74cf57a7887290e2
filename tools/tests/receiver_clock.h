// Instants near the host's clock as a receiver writes them, for the tests whose
// sentences must be dated today (a sample more than a day from the host's clock
// never reaches it) or a whole number of week rollovers before today. The
// fields come from the C library's calendar (gmtime_r), not from the code under
// test.
#ifndef KALDER_TOOL_TESTS_RECEIVER_CLOCK_H
#define KALDER_TOOL_TESTS_RECEIVER_CLOCK_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace kalder_test {

constexpr std::int64_t kRolloverMs = 1024LL * 7 * 86400 * 1000;  // 1024 weeks

inline std::int64_t UtcNowMs() {
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The fields of an instant (ms since 1970): "hhmmss" with decimals (up to
// three), "ddmmyy", "YYYY-MM-DD".
struct ReceiverStamp {
  std::string time, ddmmyy, date;
};

inline ReceiverStamp StampOf(std::int64_t utcMs, int decimals = 2) {
  const std::int64_t floorMs = utcMs >= 0 ? utcMs : utcMs - 999;
  const time_t seconds = static_cast<time_t>(floorMs / 1000);
  const int ms = static_cast<int>(utcMs - static_cast<std::int64_t>(seconds) * 1000);
  tm t {};
  ::gmtime_r(&seconds, &t);
  char time[40], ddmmyy[40], date[40];
  std::snprintf(time, sizeof time, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
  std::string timeField = time;
  if (decimals > 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", ms);
    timeField += std::string(fraction).substr(0, static_cast<std::size_t>(decimals) + 1);
  }
  std::snprintf(ddmmyy, sizeof ddmmyy, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return {timeField, ddmmyy, date};
}

// Today's UTC midnight, ms since 1970.
inline std::int64_t TodayMs() {
  const std::int64_t now = UtcNowMs();
  return now - now % (86400LL * 1000);
}

// An IERS leap-second list holding the steps up to 2017 and one more, the
// second inserted at the end of the UTC day that begins at dayMs (TAI-UTC 38
// from the next midnight), valid a week past it. NTP seconds count from 1900.
inline std::string LeapListEndingWithASecond(std::int64_t dayMs) {
  const long long next = (dayMs / 1000 + 86400) + 2208988800LL;
  std::string list = "#@\t" + std::to_string(next + 7 * 86400) + "\n";
  const long long steps[][2] = {
      {2272060800, 10}, {2287785600, 11}, {2303683200, 12}, {2335219200, 13}, {2366755200, 14},
      {2398291200, 15}, {2429913600, 16}, {2461449600, 17}, {2492985600, 18}, {2524521600, 19},
      {2571782400, 20}, {2603318400, 21}, {2634854400, 22}, {2698012800, 23}, {2776982400, 24},
      {2840140800, 25}, {2871676800, 26}, {2918937600, 27}, {2950473600, 28}, {2982009600, 29},
      {3029443200, 30}, {3076704000, 31}, {3124137600, 32}, {3345062400, 33}, {3439756800, 34},
      {3550089600, 35}, {3644697600, 36}, {3692217600, 37}};
  for (const auto& s : steps) list += std::to_string(s[0]) + "\t" + std::to_string(s[1]) + "\n";
  list += std::to_string(next) + "\t38\n";
  return list;
}

}  // namespace kalder_test

#endif
