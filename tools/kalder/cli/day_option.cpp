#include "cli/day_option.h"

#include <string>

#include "cli/chars.h"
#include "cli/cli.h"

namespace kalder_tool {

CivilDate ParseDayOption(const char* text, const char* option) {
  const std::string s = text;
  bool shape = s.size() == 10 && s[4] == '-' && s[7] == '-';
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && IsDigit(s[i]);
  CivilDate date;
  if (shape) date = {std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))};
  if (shape && !IsRealDate(date)) throw UsageError(NoSuchDayError(option, s, NoSuchDay(date)));
  if (!shape || !InTwoDigitWindow(date.year)) {
    throw UsageError(std::string(option) + ": expected a date YYYY-MM-DD of 1980 to 2079, not '" + Quoted(s) + "'");
  }
  return date;
}

std::string NoSuchDayError(const std::string& option, const std::string& text, const std::string& why) {
  return option + ": no such day: '" + Quoted(text) + "' (" + why + ")";
}

}  // namespace kalder_tool
