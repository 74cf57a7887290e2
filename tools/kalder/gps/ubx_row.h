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
// Also the row's SENTENCE and its short form, tacc_ns and qerr_ps where the
// message has them, and its date source: the message's own.
bool FillUbxTime(TimeRow& row, const UbxTime& time, ReceiverLeap& leap, const LeapChoice& table);

// The message's instant on the GPS scale in seconds, unrounded: a UTC one
// moved by offset (GPS - UTC, s). time must have an instant.
double UbxGpsSeconds(const UbxTime& time, int offset);

// A sentence's row, filled with the table's offset, given the receiver's count
// where leap's rule takes it: the UTC as sent, the GPS columns moved by the
// difference, the source "receiver". Nothing changes while leap does not know
// the count (ReceiverLeap::Known), or when --leap wins over it.
void TakeReceiverLeap(TimeRow& row, ReceiverLeap& leap);

}  // namespace kalder_tool

#endif
