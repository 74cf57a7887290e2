// A UTC day given on a command line (monitor --date, --reference; replay
// --leap-at): "YYYY-MM-DD" of 1980-2079, the years a receiver's two-digit year
// can name.
#ifndef KALDER_TOOL_CLI_DAY_OPTION_H
#define KALDER_TOOL_CLI_DAY_OPTION_H

#include "gps/calendar.h"

namespace kalder_tool {

// The day text names; UsageError naming option for anything else ("2019-4-7",
// "2019-02-29", "2080-01-01").
CivilDate ParseDayOption(const char* text, const char* option);

}  // namespace kalder_tool

#endif
