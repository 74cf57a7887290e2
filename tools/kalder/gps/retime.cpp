#include "gps/retime.h"

#include "gps/calendar.h"

namespace kalder_tool {
namespace {

void AppendDigits(std::string& out, std::int64_t value, int digits) {
  char text[20];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(text, static_cast<std::size_t>(digits));
}

}  // namespace

RetimedUtc RetimedUtcOf(std::int64_t hostMs, const RetimeRule& rule) {
  RetimedUtc utc;
  std::int64_t ms = hostMs;
  bool sixty = false;
  if (rule.leap) {
    const std::int64_t dayEnd = (DaysFromCivil(rule.leapDay) + 1) * kMsPerDay;
    sixty = ms >= dayEnd && ms < dayEnd + 1000;
    if (ms >= dayEnd) ms -= 1000;  // from the inserted second on, a second behind
  }
  SplitUtcMs(ms, utc.date, utc.msOfDay);
  if (sixty) utc.msOfDay += 1000;  // 23:59:59.x read once more, as 23:59:60.x
  utc.date = AddDays(utc.date, 7 * rule.weekOffset);
  return utc;
}

void AppendRetimed(std::string& out, std::string_view text, const SentenceKind& kind, bool checksum,
                   const RetimedUtc& utc) {
  const CivilDate& date = utc.date;
  const std::int64_t msOfDay = utc.msOfDay;
  const std::size_t start = out.size();
  // The body between "$" and "*hh", field by field.
  std::string_view body = text.substr(1);
  if (checksum && body.size() >= 3) body.remove_suffix(3);
  out.push_back('$');
  std::size_t field = 0, at = 0;
  bool dated = false;  // ZDA: its day field was not empty, so month and year follow it
  for (;;) {
    const std::size_t comma = body.find(',', at);
    const std::string_view value = body.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    if (field == kind.timeField) {
      // Inside an inserted second: 23:59 and second 60.
      const std::int64_t seconds = msOfDay / 1000;
      const bool sixty = seconds >= kSecondsPerDay;
      AppendDigits(out, sixty ? 23 : seconds / 3600, 2);
      AppendDigits(out, sixty ? 59 : seconds / 60 % 60, 2);
      AppendDigits(out, sixty ? 60 : seconds % 60, 2);
      const auto point = value.find('.');
      if (point != std::string_view::npos) {
        out.push_back('.');
        const std::size_t decimals = value.size() - point - 1;
        const std::size_t cut = decimals < 3 ? decimals : 3;
        AppendDigits(out, (msOfDay % 1000) / (cut == 0 ? 1000 : cut == 1 ? 100 : cut == 2 ? 10 : 1),
                     static_cast<int>(cut));
        out.append(decimals - cut, '0');
      }
    } else if (kind.dateForm == DateForm::Ddmmyy && field == kind.dateField && !value.empty()) {
      AppendDigits(out, date.day, 2);
      AppendDigits(out, date.month, 2);
      AppendDigits(out, ((date.year % 100) + 100) % 100, 2);
    } else if (kind.dateForm == DateForm::DayMonthYear && field == kind.dateField && !value.empty()) {
      dated = true;
      AppendDigits(out, date.day, 2);
    } else if (dated && field == kind.dateField + 1) {
      AppendDigits(out, date.month, 2);
    } else if (dated && field == kind.dateField + 2) {
      AppendDigits(out, date.year, 4);
    } else {
      out.append(value.data(), value.size());
    }
    if (comma == std::string_view::npos) break;
    out.push_back(',');
    at = comma + 1;
    ++field;
  }
  if (checksum) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned sum = NmeaChecksum(out.data() + start + 1, out.data() + out.size());
    out.push_back('*');
    out.push_back(kHex[sum >> 4 & 0xF]);
    out.push_back(kHex[sum & 0xF]);
  }
}

}  // namespace kalder_tool
