#include "replay/timeline.h"

#include <cstdio>

#include "cli/chars.h"

namespace kalder_tool {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

int Number(const std::string& s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
  return v;
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Days from 1970-01-01 to a civil date, and back (Hinnant's days_from_civil and
// civil_from_days): the year starts in March so that the leap day comes last.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                                 // [0, 399]
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;         // [0, 146096]
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;                                   // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                 // [0, 11]
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int DaysInMonth(int month, std::int64_t year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

struct Field {
  std::size_t begin, length;
};

// A sentence of one line (no line end) with a good "*hh": its fields, the address
// first, the checksum not among them.
struct Parsed {
  std::vector<Field> fields;
  std::size_t star = 0;
  int timeField = -1;  // index of the time field, -1 when the sentence carries none
  enum class DateKind { None, Rmc, Zda } dateKind = DateKind::None;
};

bool ParseSentence(const std::string& text, Parsed& p) {
  if (text.size() < 4 || (text[0] != '$' && text[0] != '!')) return false;
  const std::size_t star = text.size() - 3;
  if (text[star] != '*') return false;
  const int hi = HexValue(text[star + 1]), lo = HexValue(text[star + 2]);
  if (hi < 0 || lo < 0) return false;
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(text[i]);
  if (sum != static_cast<unsigned>(hi * 16 + lo)) return false;
  p.star = star;
  std::size_t start = 1;
  for (std::size_t i = 1; i <= star; ++i) {
    if (i == star || text[i] == ',') {
      p.fields.push_back({start, i - start});
      start = i + 1;
    }
  }
  const Field& address = p.fields[0];
  if (address.length != 5 || text[address.begin] == 'P') return true;
  const std::string type = text.substr(address.begin + 2, 3);
  if (type == "RMC") {
    p.timeField = 1;
    p.dateKind = Parsed::DateKind::Rmc;
  } else if (type == "GGA" || type == "GNS") {
    p.timeField = 1;
  } else if (type == "GLL") {
    p.timeField = 5;
  } else if (type == "ZDA") {
    p.timeField = 1;
    p.dateKind = Parsed::DateKind::Zda;
  }
  return true;
}

std::string FieldText(const std::string& text, const Parsed& p, std::size_t i) {
  return i < p.fields.size() ? text.substr(p.fields[i].begin, p.fields[i].length) : std::string();
}

// hhmmss[.s...] as milliseconds of the day; false when it is not one.
bool TimeOfDayMs(const std::string& t, std::int64_t& ms) {
  if (t.size() < 6 || !AllDigits(t.substr(0, 6))) return false;
  if (t.size() > 6 && (t[6] != '.' || !AllDigits(t.substr(7)))) return false;
  const int hh = Number(t, 0, 2), mm = Number(t, 2, 2), ss = Number(t, 4, 2);
  if (hh > 23 || mm > 59 || ss > 60) return false;
  std::int64_t fraction = 0;
  for (std::size_t i = 0; i < 3; ++i) fraction = fraction * 10 + (7 + i < t.size() ? t[7 + i] - '0' : 0);
  ms = ((hh * 60 + mm) * 60 + ss) * std::int64_t{1000} + fraction;
  return true;
}

bool CivilDay(std::int64_t year, int month, int day, std::int64_t& days) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return false;
  days = DaysFromCivil(year, month, day);
  return true;
}

// The day (since 1970-01-01) a sentence's date fields name; false when it has none
// or they are malformed.
bool SentenceDay(const std::string& text, const Parsed& p, std::int64_t& days) {
  if (p.dateKind == Parsed::DateKind::Rmc) {
    const std::string d = FieldText(text, p, 9);
    if (d.size() != 6 || !AllDigits(d)) return false;
    const int yy = Number(d, 4, 2);
    return CivilDay(yy < 80 ? 2000 + yy : 1900 + yy, Number(d, 2, 2), Number(d, 0, 2), days);
  }
  if (p.dateKind == Parsed::DateKind::Zda) {
    const std::string day = FieldText(text, p, 2), month = FieldText(text, p, 3),
                      year = FieldText(text, p, 4);
    if (day.size() != 2 || month.size() != 2 || year.size() != 4 || !AllDigits(day + month + year)) {
      return false;
    }
    return CivilDay(Number(year, 0, 4), Number(month, 0, 2), Number(day, 0, 2), days);
  }
  return false;
}

// The line without its line end.
std::string Body(const std::string& capture, std::size_t begin, std::size_t length) {
  std::size_t n = length;
  while (n > 0 && (capture[begin + n - 1] == '\n' || capture[begin + n - 1] == '\r')) --n;
  return capture.substr(begin, n);
}

}  // namespace

Timeline BuildTimeline(const std::string& capture) {
  Timeline tl;
  bool havePrevious = false, haveDay = false;
  std::int64_t previousMs = 0, day = 0;
  double clock = 0.0;
  std::size_t at = 0;
  while (at < capture.size()) {
    std::size_t end = at;
    while (end < capture.size() && capture[end] != '\n' &&
           !(capture[end] == '\r' && (end + 1 >= capture.size() || capture[end + 1] != '\n'))) {
      ++end;
    }
    const std::size_t next = end < capture.size() ? end + 1 : end;
    CaptureLine line;
    line.begin = at;
    line.length = next - at;
    at = next;
    const std::string text = Body(capture, line.begin, line.length);
    line.sentence = !text.empty() && (text[0] == '$' || text[0] == '!');
    if (line.sentence) ++tl.sentences;
    Parsed p;
    std::int64_t tod = 0;
    if (line.sentence && ParseSentence(text, p) && p.timeField >= 0 &&
        TimeOfDayMs(FieldText(text, p, static_cast<std::size_t>(p.timeField)), tod)) {
      std::int64_t sentenceDay = 0;
      std::int64_t ms = 0;
      if (SentenceDay(text, p, sentenceDay)) {
        day = sentenceDay;
        haveDay = true;
        ms = day * kMsPerDay + tod;
      } else {
        // The day that puts the time nearest to the line before: across midnight
        // either way.
        ms = (haveDay ? day : 0) * kMsPerDay + tod;
        if (havePrevious) {
          if (ms - previousMs > kMsPerDay / 2) ms -= kMsPerDay;
          if (previousMs - ms > kMsPerDay / 2) ms += kMsPerDay;
        }
      }
      line.timed = true;
      if (!havePrevious) {
        line.newEpoch = true;
      } else if (ms != previousMs) {
        line.newEpoch = true;
        const double step = static_cast<double>(ms - previousMs) / 1000.0;
        if (step > 0 && step <= Timeline::kMaxStep) {
          clock += step;
          tl.period = step;
        } else {
          clock += Timeline::kJumpStep;
        }
      }
      if (line.newEpoch) ++tl.epochs;
      havePrevious = true;
      previousMs = ms;
      tl.end = clock;
    }
    line.at = clock;
    tl.lines.push_back(line);
  }
  return tl;
}

std::string RetimeLine(const std::string& line, std::int64_t utcMs) {
  const std::string text = Body(line, 0, line.size());
  Parsed p;
  std::int64_t tod = 0;
  if (!ParseSentence(text, p) || p.timeField < 0 ||
      !TimeOfDayMs(FieldText(text, p, static_cast<std::size_t>(p.timeField)), tod)) {
    return line;
  }
  std::int64_t days = utcMs / kMsPerDay;
  std::int64_t msOfDay = utcMs % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  std::int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);

  struct Replacement {
    std::size_t field;
    std::string text;
  };
  std::vector<Replacement> changes;
  const std::size_t timeIndex = static_cast<std::size_t>(p.timeField);
  const std::string oldTime = FieldText(text, p, timeIndex);
  const std::size_t decimals = oldTime.size() > 7 ? oldTime.size() - 7 : 0;
  char buffer[64];
  const int seconds = static_cast<int>(msOfDay / 1000);
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string newTime = buffer;
  if (oldTime.size() > 6) {
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(msOfDay % 1000));
    std::string fraction = buffer;
    fraction.resize(decimals, '0');  // cut to the decimals it had, or padded with zeros
    newTime += "." + fraction;
  }
  changes.push_back({timeIndex, newTime});
  const int yy = static_cast<int>(((year % 100) + 100) % 100);
  if (p.dateKind == Parsed::DateKind::Rmc && !FieldText(text, p, 9).empty()) {
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", day, month, yy);
    changes.push_back({9, buffer});
  } else if (p.dateKind == Parsed::DateKind::Zda && p.fields.size() > 4 &&
             !FieldText(text, p, 2).empty()) {
    std::snprintf(buffer, sizeof buffer, "%02d", day);
    changes.push_back({2, buffer});
    std::snprintf(buffer, sizeof buffer, "%02d", month);
    changes.push_back({3, buffer});
    std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(year));
    changes.push_back({4, buffer});
  }
  // From the last field to the first, so earlier offsets stay right.
  std::string out = text.substr(0, p.star);
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const Field& f = p.fields[it->field];
    out.replace(f.begin, f.length, it->text);
  }
  unsigned sum = 0;
  for (std::size_t i = 1; i < out.size(); ++i) sum ^= static_cast<unsigned char>(out[i]);
  std::snprintf(buffer, sizeof buffer, "*%02X", sum);
  out += buffer;
  out += line.substr(text.size());  // the line end as it was
  return out;
}

}  // namespace kalder_tool
