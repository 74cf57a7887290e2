// The sample capture built into the program (sample/sample.nmea, embedded at build
// time), replayed by kalder monitor when no source is named.
#ifndef KALDER_TOOL_SAMPLE_H
#define KALDER_TOOL_SAMPLE_H

#include <cstddef>

#include "gps/calendar.h"

namespace kalder_tool {

const unsigned char* SampleData();
std::size_t SampleSize();

// The UTC day the sample's receiver ran on (make_sample.py): what its dates
// are checked against for a week rollover, as a receiver's against the host's
// clock, so that its two dates 1024 weeks early show as such on any day.
constexpr CivilDate kSampleDay{2026, 11, 28};

}  // namespace kalder_tool

#endif
