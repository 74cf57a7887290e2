// The forms kalder time reads an instant in and shows it in besides GPS week and
// seconds: UTC as an ISO 8601 calendar date (2017-01-01T00:00:00.25) or ordinal
// date (2017-001), Unix seconds, the Modified Julian Date, the week modulo 1024
// that old receivers send (10 bits), the day of the week, which is shown
// only: it names no instant, and the time scales of the other GNSS and TAI:
//
//   TAI      GPS + 19 s, as a calendar date: GPS 1167264018.25 is TAI
//            2017-01-01T00:00:37.250 (TAI - UTC was 37 s then).
//   GST      Galileo System Time: GPS time, its weeks counted from GPS week 1024
//            (1999-08-22 00:00:00 GST): GST week = GPS week - 1024, the same time
//            of week. GPS week 1930, 18.25 s is GST week 906, 18.25 s.
//   BDT      BeiDou Time: GPS - 14 s, its weeks counted from 2006-01-01 00:00:00
//            UTC (GPS - UTC was 14 s then), which is GPS week 1356, 14 s: GPS
//            week 1930, 18.25 s is BDT week 574, 4.25 s; GPS week 1930, 10 s is
//            BDT week 573, 604796 s.
//   GLONASS  UTC + 3 h, with its leap seconds, as the GLONASS satellites count
//            it: the four-year interval N4 (1 from 1996-01-01, a leap year, on),
//            the day in it NT (1 to 1461) and the time of day. UTC
//            2017-01-01T00:00:00.25 is N4 6, day 367, 03:00:00.250.
//
// Unix seconds and the MJD count UTC days of 86400 s, as POSIX does: inside a
// leap second (2016-12-31T23:59:60.5) they read as the next day's first second
// (1483228800.5, MJD 57754.000005787), and neither can name a leap second. The
// ordinal date and the day of the week of a leap second are those of the day it
// ends; in GLONASS time it is 02:59:60 of the next day. All of it goes through
// CENTime and gps/calendar.h.
#ifndef KALDER_TOOL_TIME_FORMS_H
#define KALDER_TOOL_TIME_FORMS_H

#include <cstdint>
#include <string>

#include <kalder/CENTime.h>

#include "gps/calendar.h"

namespace kalder_tool {

// A UTC instant as typed.
struct UtcText {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  double second = 0.0;  // [0, 61): 60 and above is a leap second

  bool SecondSixty() const { return second >= 60.0; }
};

enum class UtcRead {
  Read,
  Malformed,  // not of the form
  NoSuchDay,  // of the form, but no day of the calendar: why (when given) says so
};

// "YYYY-MM-DD" (its midnight) or "YYYY-MM-DDThh:mm:ss[.f...][Z]", a space allowed
// for the T: a real day, hh 00-23, mm 00-59, ss 00-60. For "2017-02-29", why is
// "February 2017 has 28 days".
UtcRead ParseCalendarUtc(const std::string& text, UtcText& utc, std::string* why = nullptr);

// The same with the day as an ordinal, "YYYY-DDD[Thh:mm:ss[.f...][Z]]": DDD is
// 001 to 365, or 366 in a leap year.
UtcRead ParseOrdinalUtc(const std::string& text, UtcText& utc, std::string* why = nullptr);

// t set to the UTC instant on the GPS scale with leap offset 0, as the library's
// UTC setters leave it (the leap offset is the caller's: timerow.h ApplyLeap).
// Second 60 is handed to the library as 59: the caller adds the leap second.
void SetFromUtc(const UtcText& utc, CENTime& t);

// The same from Unix seconds or an MJD (UTC days since 1858-11-17). False when
// the instant lies beyond the weeks CENTime holds (some 41 million years).
bool SetFromUnix(double unixSeconds, CENTime& t);
bool SetFromMjd(double mjd, CENTime& t);

// t set to GPS week and seconds of week (any, carried into the week), leap
// offset 0. False when the week shown, the seconds rounded to the millisecond
// and carried, would not fit CENTime's 32 bits: 2147483647 and 604799.9996 s
// would be week 2147483648.
bool SetFromGpsWeek(std::int64_t week, double seconds, CENTime& t);
// The same from a GST or BDT week and time of week (see above).
bool SetFromGstWeek(std::int64_t week, double seconds, CENTime& t);
bool SetFromBdtWeek(std::int64_t week, double seconds, CENTime& t);

// The full GPS week of a 10-bit week (0-1023): of the weeks 1024 apart, the
// latest that is not after referenceWeek (a receiver reports no time from the
// future), as monitor's --fix-rollover places a date within 1024 weeks before
// its reference.
int FullWeek(int tenBitWeek, int referenceWeek);

// What kalder time shows besides week, seconds and UTC, of a value rounded to
// the millisecond (timerow.h RoundedToMs) whose leap offset is set;
// inLeapSecond: UTC reads 23:59:60 there.
struct OtherForms {
  std::string unixSeconds;  // "1483228800.250"
  std::string mjd;          // "57754.000002894": 9 decimals, less than 0.1 ms
  std::string ordinalDate;  // "2017-001"
  std::string dayOfWeek;    // "Sunday"
  int tenBitWeek = 0;       // week modulo 1024 (0-1023)
  int rollovers = 0;        // whole 1024-week periods before it (negative before 1980)
  std::string tai;          // "2017-01-01T00:00:37.250"
  std::string gst;          // "906 18.250": week and time of week
  std::string bdt;          // "574 4.250"
  std::string glonass;      // "N4 6, day 367, 03:00:00.250"
};
OtherForms OtherFormsOf(const CENTime& shown, bool inLeapSecond);

}  // namespace kalder_tool

#endif
