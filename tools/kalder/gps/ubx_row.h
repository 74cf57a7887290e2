// The time columns of a row made from a UBX time message, the counterpart of
// FillTime (gps/timerow.h) for a sentence.
#ifndef KALDER_TOOL_GPS_UBX_ROW_H
#define KALDER_TOOL_GPS_UBX_ROW_H

#include "gps/receiver_leap.h"
#include "gps/timerow.h"
#include "gps/ubx.h"

namespace kalder_tool {

// Fills week, seconds of week and GPS seconds (rounded to the millisecond), UTC,
// the offset and its source, valid and the sentence name from time, with GPS -
// UTC by leap's rule for the message's instant: a GPS-scale instant is shown as
// it is, a UTC one (NAV-TIMEUTC, NAV-PVT, TIM-TP in a UTC base) is moved onto the
// GPS scale by that offset. table is the one leap decides with. False, with row
// untouched, when the message names no instant (UbxTime::hasInstant).
//
// The first TIM-TP of a NEO-M8T in a UTC base, week 2146 and towMS 237870000, is
// the pulse at UTC 2146 x 604800 + 237870 s after 1980-01-06, which with 18 s is
// GPS 1298138688.000: week 2146, 237888.000 s, 2021-02-23T18:04:30.000Z.
bool FillUbxTime(TimeRow& row, const UbxTime& time, ReceiverLeap& leap, const LeapChoice& table);

}  // namespace kalder_tool

#endif
