// The UBX messages of u-blox receivers that carry time, read into the values a
// time row is made from. Fields are little-endian; offsets are into the payload.
//
//   NAV-TIMEGPS  01 20, 16 bytes: iTOW U4 ms at 0, fTOW I4 ns at 4 (-500000 to
//                500000), week I2 at 8, leapS I1 at 10, valid X1 at 11 (bit 0
//                towValid, 1 weekValid, 2 leapSValid), tAcc U4 ns at 12.
//                GPS time = week x 604800 s + iTOW ms + fTOW ns.
//   NAV-TIMEUTC  01 21, 20 bytes: iTOW U4, tAcc U4 at 4, nano I4 at 8, year U2 at
//                12, month, day, hour, min, sec U1 at 14-18, valid X1 at 19 (bit 0
//                validTOW, 1 validWKN, 2 validUTC). UTC = the fields + nano ns.
//   NAV-PVT      01 07, 92 bytes (84 on u-blox 7): iTOW U4, year U2 at 4, month,
//                day, hour, min, sec U1 at 6-10, valid X1 at 11 (bit 0 validDate,
//                1 validTime), tAcc U4 at 12, nano I4 at 16.
//   TIM-TP       0D 01, 16 bytes: towMS U4, towSubMS U4 at 4 (2^-32 ms), qErr I4
//                ps at 8, week U2 at 12, flags X1 at 14 (bit 0 time base UTC, bit 4
//                qErr not valid), refInfo X1 at 15 (bits 0-3 the GNSS of a GNSS
//                time base: 0 GPS). The time of the next pulse, in its time base.
//   NAV-TIMELS   01 26, 24 bytes: iTOW U4, srcOfCurrLs U1 at 8 (0 the firmware's
//                default, which may be out of date; 255 unknown), currLs I1 at 9,
//                lsChange I1 at 11, timeToLsEvent I4 s at 12, valid X1 at 23 (bit 0
//                validCurrLs, 1 validTimeToLsEvent).
//
// A longer payload is read as far as these fields go: newer protocol versions add
// fields at the end. A payload of none is a poll, which a host sends: no time.
//
// Example: B5 62 01 20 10 00, then 18 DE 2D 0E C4 E8 04 00 62 08 12 07 1F 00 00 00,
// then the checksum B4 E5: iTOW 237887000 ms, fTOW 321732 ns, week 2146, leapS 18,
// all three valid, tAcc 31 ns: GPS 2146 x 604800 + 237887.000321732 s, which is
// 1298138687.000 s, UTC 2021-02-23T18:04:29.000Z with the receiver's 18 s.
#ifndef KALDER_TOOL_GPS_UBX_H
#define KALDER_TOOL_GPS_UBX_H

#include <cstdint>
#include <string_view>

namespace kalder_tool {

enum class UbxMessage { NavTimeGps, NavTimeUtc, NavPvt, TimTp, NavTimeLs };

// "UBX-NAV-TIMEGPS", "UBX-NAV-TIMEUTC", "UBX-NAV-PVT", "UBX-TIM-TP", "UBX-NAV-TIMELS":
// the SENTENCE of its rows.
const char* UbxMessageName(UbxMessage message);
// "TIMEGPS", "TIMEUTC", "NAV-PVT", "TIM-TP", "TIMELS": the same in the eight
// characters of the table's SENTENCE column.
const char* UbxMessageShortName(UbxMessage message);

// An instant to the nanosecond.
struct UbxInstant {
  enum class Scale {
    Gps,  // ms since 1980-01-06 00:00:00 on the GPS scale
    Utc,  // ms since 1970-01-01 00:00:00 UTC, 86400 s a day (as Unix time counts)
  } scale = Scale::Gps;
  std::int64_t ms = 0;
  std::int32_t ns = 0;        // 0-999999 more
  bool secondSixty = false;   // Utc read from second 60 of a minute (a leap second):
                              // ms is then that of the same instant in second 59
};

// What one time message says.
struct UbxTime {
  UbxMessage message = UbxMessage::NavTimeGps;
  std::uint32_t towMs = 0;  // iTOW, the GPS time of week of the navigation epoch
                            // (TIM-TP: towMS, the pulse's time of week in its base)

  // The instant it names (TIM-TP: its next pulse). None for NAV-TIMELS, for
  // UTC fields that name no real time, and for TIM-TP in a GNSS time base other
  // than GPS (gnss says which).
  bool hasInstant = false;
  UbxInstant instant;
  bool valid = false;       // the message's own validity bits; TIM-TP always
  bool utcBase = false;     // TIM-TP: its week and time of week count UTC
  int gnss = 0;             // TIM-TP in a GNSS base: 0 GPS, 1 GLONASS, 2 BeiDou, 3 Galileo

  bool hasWeek = false;     // NAV-TIMEGPS and TIM-TP: the week in the message
  int week = 0;
  bool hasTacc = false;     // NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT
  std::uint32_t taccNs = 0;
  bool hasQerr = false;     // TIM-TP unless its flags say the value is not valid
  std::int32_t qerrPs = 0;

  // GPS-UTC as the receiver has it: NAV-TIMEGPS and NAV-TIMELS.
  bool hasLeap = false;
  int leap = 0;
  bool leapValid = false;       // leapSValid; validCurrLs with a source other than 0
  bool firmwareDefault = false; // NAV-TIMELS srcOfCurrLs 0

  // A leap second announced (NAV-TIMELS with validTimeToLsEvent).
  bool hasAnnouncement = false;
  int leapChange = 0;             // lsChange: +1 inserted, -1 deleted, 0 none
  std::int32_t secondsToEvent = 0;  // timeToLsEvent: until it (negative: since it)
};

enum class UbxVerdict {
  NotTime,  // another message, or a poll with no payload
  Short,    // one of these messages with a payload too short for its fields
  Read,     // time filled in
};

// frame is a whole UBX frame as the scanner hands it on (sync to checksum, the
// checksum already checked). Short sets time.message alone, for the complaint.
UbxVerdict ReadUbxTime(std::string_view frame, UbxTime& time);

}  // namespace kalder_tool

#endif
