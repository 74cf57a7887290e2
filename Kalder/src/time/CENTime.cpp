// CENTime: the GPS time value and its UTC and NMEA 0183 conversions.
#include <kalder/CENTime.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "time/civil.h"
#include "time/leading_number.h"
#include "time/week_normalise.h"

namespace {

using kalder::time_detail::NormaliseWeek;
using kalder::time_detail::WeekTime;

static_assert(sizeof(int) == 4, "the week is a 32-bit int");

// Local copies of the class constants: reading these never odr-uses the class's
// inline variables, which would then be emitted and exported.
constexpr double kSecondsPerWeek = 604800.0;
constexpr double kGpsEpochUnix = 315964800.0;
constexpr std::int64_t kGpsEpochUnixInt = 315964800;
static_assert(kGpsEpochUnix == static_cast<double>(kGpsEpochUnixInt));
// 1970-01-01 to 1980-01-06: 10 years of 365 days, 2 leap days (1972, 1976),
// 5 days of January 1980.
static_assert(kGpsEpochUnixInt == std::int64_t{10 * 365 + 2 + 5} * 86400);

// Beyond +-2^62 whole seconds no int week can hold the instant, and up to there
// adding the day count of any int calendar fields (below 2^57 s) stays in int64.
constexpr double kMaxWholeSeconds = 4611686018427387904.0;  // 2^62

void Store(CENTime& t, WeekTime n) {
  t.m_nWeek = n.week;
  t.m_dSecOfWeek = n.secOfWeek;
}

// NormaliseWeek, with its first case, a value already in range, taken here
// without a call.
inline WeekTime Normalised(std::int64_t week, double secOfWeek) noexcept {
  if (secOfWeek >= 0.0 && secOfWeek < kSecondsPerWeek && week >= INT_MIN && week <= INT_MAX) {
    return WeekTime{static_cast<int>(week), secOfWeek};
  }
  return NormaliseWeek(week, secOfWeek);
}

// SetTime(double, int), which the other setters call directly rather than
// through the exported symbol.
void SetFromGpsSeconds(CENTime& t, double gpsSeconds, int leapSeconds) noexcept {
  t.m_nLeapSeconds = leapSeconds;
  const double q = std::trunc(gpsSeconds / kSecondsPerWeek);
  if (std::isnan(q)) {
    Store(t, NormaliseWeek(0, gpsSeconds));  // the NaN rule
    return;
  }
  // The truncated week is taken in 64 bits, so that a week just beyond int whose
  // remainder brings it back (or a quotient rounded up to 2^31) still lands
  // exactly; within int this is the 32-bit truncation itself. The product is
  // exact (|q| < 2^33, W < 2^20).
  if (!(std::fabs(q) < 8589934592.0)) {  // 2^33: no int week can hold it
    Store(t, NormaliseWeek(0, std::copysign(HUGE_VAL, q)));  // saturates by sign
    return;
  }
  const std::int64_t w = static_cast<std::int64_t>(q);
  const double s = gpsSeconds - static_cast<double>(w) * kSecondsPerWeek;
  Store(t, Normalised(w, s));
}

}  // namespace

CENTime::CENTime() : m_nWeek(0), m_dSecOfWeek(0.0), m_nLeapSeconds(0) { SetTime(); }

CENTime::CENTime(int week, double secOfWeek, int leapSeconds)
    : m_nWeek(0), m_dSecOfWeek(0.0), m_nLeapSeconds(0) {
  SetTime(week, secOfWeek, leapSeconds);
}

CENTime::CENTime(const CENTime& other)
    : m_nWeek(other.m_nWeek),
      m_dSecOfWeek(other.m_dSecOfWeek),
      m_nLeapSeconds(other.m_nLeapSeconds) {}

CENTime::~CENTime() = default;

const CENTime& CENTime::operator=(const CENTime& other) {
  m_nLeapSeconds = other.m_nLeapSeconds;
  m_nWeek = other.m_nWeek;
  m_dSecOfWeek = other.m_dSecOfWeek;
  SetTime(m_nWeek, m_dSecOfWeek, m_nLeapSeconds);
  return *this;
}

const CENTime& CENTime::operator+=(double seconds) {
  m_dSecOfWeek += seconds;
  Store(*this, Normalised(m_nWeek, m_dSecOfWeek));
  return *this;
}

const CENTime& CENTime::operator-=(double seconds) {
  m_dSecOfWeek -= seconds;
  Store(*this, Normalised(m_nWeek, m_dSecOfWeek));
  return *this;
}

void CENTime::SetTime() {
  const double now = static_cast<double>(kalder::platform::CalendarSeconds());
  SetFromGpsSeconds(*this, now - kGpsEpochUnix, 0);
}

void CENTime::SetTime(int week, double secOfWeek, int leapSeconds) {
  m_nLeapSeconds = leapSeconds;
  m_nWeek = week;
  m_dSecOfWeek = secOfWeek;
  Store(*this, Normalised(m_nWeek, m_dSecOfWeek));
}

void CENTime::SetTime(double gpsSeconds, int leapSeconds) {
  SetFromGpsSeconds(*this, gpsSeconds, leapSeconds);
}

double CENTime::GetGPSTime() const {
  return m_nWeek * kSecondsPerWeek + m_dSecOfWeek;
}

void CENTime::SetTimeUTC(int day, int month, int year, int hour, int minute,
                         double second, int leapSeconds) {
  // The whole seconds are truncated toward zero in 64 bits, not to int: the
  // calendar carries any count, and a second of 1e10 means 1e10 seconds. NaN
  // reads as 0 whole seconds (its fraction, NaN, then stores the epoch);
  // magnitudes beyond 2^62 and infinities saturate, as no int week reaches them.
  double whole = 0.0;
  double fraction = 0.0;
  if (std::isnan(second)) {
    fraction = second;
  } else if (std::fabs(second) < kMaxWholeSeconds) {
    whole = std::trunc(second);
    // fmod(second, 1.0) without the library call: the difference is exact (the
    // truncation is zero, or has the sign and binade of second) and differs from
    // fmod only in the sign of a zero result, which the sum below cannot show:
    // its first term is never -0.0.
    fraction = second - whole;
  } else {
    whole = second > 0.0 ? kMaxWholeSeconds : -kMaxWholeSeconds;
  }
  const std::int64_t unixSeconds = kalder::civil::SecondsFromFields(
      year, month, day, hour, minute, static_cast<std::int64_t>(whole));
  // Added in this order, each sum rounded on its own: hosts compare these bits,
  // so neither the order nor the separate roundings may change.
  const double gps = (static_cast<double>(unixSeconds) - kGpsEpochUnix) + fraction +
                     static_cast<double>(leapSeconds);
  SetFromGpsSeconds(*this, gps, leapSeconds);
}

void CENTime::GetTimeUTC(int& day, int& month, int& year, int& hour, int& minute,
                         double& second) const {
  // Read as the normalised value, so that fields written directly (or copied
  // unnormalised) give the same instant and a fraction in [0, 1).
  const WeekTime n = Normalised(m_nWeek, m_dSecOfWeek);
  // The whole seconds in integers: a double sum of epoch, weeks and seconds
  // rounds up near a whole second and would count that second twice once the
  // fraction is added back. secOfWeek - floor(secOfWeek) is exact for
  // secOfWeek >= 0, and equals fmod(secOfWeek, 1.0).
  const double whole = std::floor(n.secOfWeek);  // [0, 604799]
  const std::int64_t unixSeconds = kGpsEpochUnixInt + std::int64_t{604800} * n.week +
                            static_cast<std::int64_t>(whole) - m_nLeapSeconds;
  // |unix| < 2^31 * 604800 + 2^32, about 41 million years: the year fits an int.
  const kalder::civil::Fields f = kalder::civil::FieldsFromSeconds(unixSeconds);
  day = f.day;
  month = f.month;
  year = static_cast<int>(f.year);
  hour = f.hour;
  minute = f.minute;
  second = (n.secOfWeek - whole) + f.second;
  // A fraction within 2^-48 of 1 (possible only in the first 16 s of a week,
  // where the seconds are that fine) added to 59 rounds to 60.0, which would read
  // as a leap second: keep the field below 60.
  if (second >= 60.0) second = std::nextafter(60.0, 0.0);
}

void CENTime::SetTimeUTC_NMEA0183(const char* time, const char* date) {
  using kalder::time_detail::LeadingDouble;
  using kalder::time_detail::LeadingInteger;

  // The current UTC date and time of day are the defaults.
  SetTime();
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = 0.0;
  GetTimeUTC(day, month, year, hour, minute, second);

  if (time != nullptr) {
    double t = LeadingDouble(time);
    double h = std::trunc(t / 10000.0);
    // Not finite, or an hour beyond int: read as a text that is no number.
    if (!(h >= INT_MIN && h <= INT_MAX)) {
      t = 0.0;
      h = 0.0;
    }
    hour = static_cast<int>(h);
    // The products in 64-bit integers (hour * 10000 exceeds int from hour
    // 214749), then converted: exact, as t < 2^53.
    t = t - static_cast<double>(static_cast<std::int64_t>(hour) * 10000);
    minute = static_cast<int>(std::trunc(t / 100.0));  // |t| < 10001
    second = t - static_cast<double>(static_cast<std::int64_t>(minute) * 100);
  }

  if (date != nullptr) {
    std::int64_t d = LeadingInteger(date);
    // A day beyond int: read as a text that is no number.
    if (d / 10000 > INT_MAX || d / 10000 < INT_MIN) d = 0;
    day = static_cast<int>(d / 10000);
    d -= static_cast<std::int64_t>(day) * 10000;
    month = static_cast<int>(d / 100);
    const int y = static_cast<int>(d - std::int64_t{month} * 100);
    year = y < 80 ? y + 2000 : y + 1900;
  }

  SetTimeUTC(day, month, year, hour, minute, second, 0);
}
