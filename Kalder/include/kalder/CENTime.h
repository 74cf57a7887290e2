// CENTime: an instant on the GPS time scale.
//
// GPS time counts SI seconds from the GPS epoch, 1980-01-06 00:00:00 UTC, with no
// leap seconds. It is usually written as a week number and the seconds into that
// week: week 0 began at the epoch, week 1930 on Sunday 2017-01-01 00:00:00 GPS
// (2016-12-31 23:59:42 UTC), and a week holds 604800 s. Unlike a receiver's
// broadcast week, the week here is not taken modulo 1024: it counts on, and is
// negative before the epoch.
//
// UTC lags GPS time by the leap seconds inserted since 1980. The value carries that
// offset, GPS - UTC in whole seconds (18 since 2017-01-01), so that it can convert
// to and from UTC calendar fields:
//
//     GPS seconds = UTC seconds since 1980-01-06 + m_nLeapSeconds
//
// The offset never enters the GPS time itself (GetGPSTime ignores it).
//
//     CENTime t;                                  // now, from the system clock
//     t.SetTimeUTC(1, 1, 2017, 0, 0, 0.0, 18);    // week 1930, 18.0 s, offset 18
//     t += 3600.0;                                // one hour later
//     double gps = t.GetGPSTime();                // 1930 * 604800 + 3618
//
// Invariant: after every constructor except the copy constructor, and after every
// setter, assignment and shift, 0.0 <= m_dSecOfWeek < 604800.0 with whole weeks
// carried into m_nWeek.
//
// Values that do not fit: the week is a 32-bit int. A time whose week would fall
// outside [INT_MIN, INT_MAX], or whose seconds are infinite, is stored as the
// nearest end of the range, week INT_MAX or INT_MIN with 0.0 seconds; NaN seconds
// store the GPS epoch (week 0, 0.0 seconds). Nothing here is undefined or hangs for
// any input.
//
// The fields are public and their order, types and the virtual slot order
// (destructor, then operator=) are part of the binary interface.
#ifndef KALDER_CENTIME_H
#define KALDER_CENTIME_H

#include <kalder/kalder_export.h>

class KALDER_EXPORT CENTime {
public:
  static constexpr double SECONDS_PER_WEEK = 604800.0;
  // 1980-01-06 00:00:00 UTC in seconds since 1970-01-01 00:00:00 UTC:
  // 3657 days (10 years, two of them leap, plus 5 days) * 86400.
  static constexpr double GPS_EPOCH_UNIX = 315964800.0;

  // The current system time (UTC seconds from the GPS epoch, whole seconds), with a
  // leap offset of 0: the UTC conversions then give back the system's UTC clock.
  CENTime();
  // SetTime(week, secOfWeek, leapSeconds).
  CENTime(int week, double secOfWeek, int leapSeconds);
  // Copies the three fields as they are, without normalising.
  CENTime(const CENTime& other);
  virtual ~CENTime();

  // Copies week, seconds and leap offset from other, then normalises.
  virtual const CENTime& operator=(const CENTime& other);

  // Shift by a number of seconds (either sign), then normalise.
  const CENTime& operator+=(double seconds);
  const CENTime& operator-=(double seconds);

  // The system clock's current UTC time in whole seconds, leap offset 0.
  void SetTime();
  // Stores the three quantities and normalises: SetTime(10, -0.5, 0) is week 9,
  // 604799.5 s; SetTime(10, 604800.0, 0) is week 11, 0.0 s.
  void SetTime(int week, double secOfWeek, int leapSeconds);
  // Continuous GPS seconds from the epoch (either sign): SetTime(-1.0, 0) is
  // week -1, 604799.0 s; SetTime(1209600.5, 3) is week 2, 0.5 s, offset 3.
  void SetTime(double gpsSeconds, int leapSeconds);

  // m_nWeek * 604800.0 + m_dSecOfWeek. Exact while the total is below 2^53 s
  // times the resolution wanted: about 1 ns for the current weeks.
  double GetGPSTime() const;

  // Sets the value from UTC calendar fields (day first). month is 1-12, year the
  // full year, second may carry a fraction. Out-of-range fields carry as timegm
  // does: month 13 of 2016 is January 2017, day 0 is the last day of the month
  // before, second 60 is the first second of the next minute. Every int year is
  // accepted, before 1970 included.
  void SetTimeUTC(int day, int month, int year, int hour, int minute,
                  double second, int leapSeconds);
  // The UTC fields of the value: UTC = GPS - m_nLeapSeconds. second carries the
  // fraction of m_dSecOfWeek, in [0, 60). A value whose year does not fit an int
  // gives the fields of the nearest end of that range.
  void GetTimeUTC(int& day, int& month, int& year, int& hour, int& minute,
                  double& second) const;
  // Sets the value from NMEA 0183 fields: time "hhmmss[.sss]" and date "ddmmyy".
  // Two-digit years 00-79 are 2000-2079, 80-99 are 1980-1999. A null date keeps
  // today's UTC date, a null time today's UTC time of day. Texts are read as the
  // C library reads numbers: a text that does not start with one reads as 0. The
  // leap offset becomes 0.
  //     SetTimeUTC_NMEA0183("123519.25", "230394")  // 1994-03-23 12:35:19.25,
  //                                                 // week 741, 304519.25 s
  void SetTimeUTC_NMEA0183(const char* time, const char* date);

  int m_nWeek;            // GPS week from the epoch; negative before it
  double m_dSecOfWeek;    // seconds into the week, [0, 604800)
  int m_nLeapSeconds;     // GPS - UTC in whole seconds; used only for UTC fields
};

#endif
