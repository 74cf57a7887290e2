// GPS - UTC from the receiver when it knows it, from the leap table otherwise.
//
// u-blox receivers report their count of leap seconds: NAV-TIMEGPS's leapS with
// its leapSValid bit, NAV-TIMELS's currLs with validCurrLs and its source. At a
// cold start they report their firmware's default (srcOfCurrLs 0), which may be
// years out of date. The rule:
//   - a count the receiver says is valid, and whose source is not the firmware's
//     default, is the rows' offset (source "receiver"); the latest report holds,
//     so a receiver that stops saying so gives the rows back to the table;
//   - otherwise the table's offset for the row's instant, as LeapChoice gives it;
//     but an offset fixed with --leap N always wins: the user said so;
//   - the first time a valid count disagrees with the table (or --leap) at a
//     row's instant, one warning names both; the first time the receiver reports
//     its firmware's default, one warning says so. Each is said once a run.
// With the receiver's count a row is never "expired": the table's expiry then
// says nothing about it.
#ifndef KALDER_TOOL_GPS_RECEIVER_LEAP_H
#define KALDER_TOOL_GPS_RECEIVER_LEAP_H

#include <functional>
#include <string>

#include "gps/leap.h"

namespace kalder_tool {

class ReceiverLeap {
public:
  // A warning, one line without its end ("kalder: warning: ...").
  using Warn = std::function<void(const std::string& line)>;

  // table must outlive this. warn defaults to a line on standard error.
  explicit ReceiverLeap(const LeapChoice& table, Warn warn = {});

  // What one message said (UbxTime's hasLeap fields).
  void Hear(int count, bool valid, bool firmwareDefault);

  struct Decision {
    int offset = 0;         // GPS - UTC, s
    bool receiver = false;  // the receiver's count: LeapSource::Receiver
  };
  // For an instant given as UTC seconds since 1970 (second 59 for an inserted
  // second 60, as ApplyLeap takes it), or on the GPS scale.
  Decision AtUtc(double utcUnix);
  Decision AtGps(double gpsSeconds);
  // The latest report is a count to trust: until then every decision is the
  // table's, and a caller may take the table's offset without asking.
  bool Known() const { return m_known; }

private:
  Decision Decide(int tableOffset, double utcUnix);

  const LeapChoice& m_table;
  Warn m_warn;
  bool m_known = false;  // the latest report is a count to trust
  int m_count = 0;
  bool m_warnedDisagree = false;
  bool m_warnedDefault = false;
};

}  // namespace kalder_tool

#endif
