// The sample capture built into the program (sample/sample.nmea, embedded at build
// time), replayed by kalder monitor when no source is named.
#ifndef KALDER_TOOL_SAMPLE_H
#define KALDER_TOOL_SAMPLE_H

#include <cstddef>

namespace kalder_tool {

const unsigned char* SampleData();
std::size_t SampleSize();

}  // namespace kalder_tool

#endif
