// A second reader of UBX and RTCM 3 for the tests, written apart from the host's
// (bit by bit where the host uses tables, plain byte offsets where it uses
// structures), so that the host's framing and decoding are checked against
// something other than themselves. Its own values are checked by hand in the
// tests against the captures' bytes.
#ifndef KALDER_TOOL_TESTS_UBX_REFERENCE_H
#define KALDER_TOOL_TESTS_UBX_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kalder_test {

// "b5 62 01 ..." into its bytes.
std::string HexBytes(const std::string& hex);

struct ReferenceFrame {
  bool ubx = true;           // else RTCM 3
  std::uint64_t offset = 0;  // of its first byte
  std::string bytes;         // the whole frame
};

struct ReferenceScan {
  std::vector<ReferenceFrame> frames;  // the good ones, in order
  std::uint64_t badUbx = 0;            // B5 62 and a length, but the sum is wrong or the input ends
  std::uint64_t badRtcm3 = 0;
  std::string text;                    // the input with the good frames cut out
};

// Every good frame of data, and data without them.
ReferenceScan ReferenceFrames(const std::string& data);

// The fields of one UBX time message as its layout has them.
struct ReferenceTime {
  unsigned cls = 0, id = 0;
  std::int64_t gpsMs = 0;  // GPS-scale messages: week x 604800000 + iTOW (TIM-TP: towMS) + whole ms of fTOW
  std::int64_t ns = 0;     // the rest, 0-999999
  std::int64_t utcMs = 0;  // UTC-scale messages: ms since 1970 (second 60 as 59), and ns as above
  bool utc = false;        // the instant is utcMs
  bool valid = false;
  std::uint32_t tow = 0;
  int week = -1;
  std::int64_t tacc = -1;  // -1: none
  bool hasQerr = false;    // TIM-TP, unless its flags say not valid
  std::int64_t qerr = 0;
  int leap = 0;
  bool leapValid = false;
};

// false for a message other than NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT and TIM-TP.
bool ReferenceDecode(const std::string& frame, ReferenceTime& time);

}  // namespace kalder_test

#endif
