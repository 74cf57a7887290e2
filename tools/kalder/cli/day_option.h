// A UTC day given on a command line (monitor --date, --reference; replay
// --leap-at): "YYYY-MM-DD" of 1980-2079, the years a receiver's two-digit year
// can name.
#ifndef KALDER_TOOL_CLI_DAY_OPTION_H
#define KALDER_TOOL_CLI_DAY_OPTION_H

#include <string>

#include "gps/calendar.h"

namespace kalder_tool {

// The day text names; UsageError naming option for anything else: a day that
// does not exist says why ("--date: no such day: '2019-02-29' (February 2019
// has 28 days)"), another text or year the form ("2019-4-7", "2080-01-01").
CivilDate ParseDayOption(const char* text, const char* option);

// The words of every command for a text of the right form that names no day:
// "OPTION: no such day: 'TEXT' (WHY)", why as NoSuchDay (gps/calendar.h) says.
std::string NoSuchDayError(const std::string& option, const std::string& text, const std::string& why);

}  // namespace kalder_tool

#endif
