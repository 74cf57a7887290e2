#include "gps/sentence.h"

#include <algorithm>

#include "cli/chars.h"

namespace kalder_tool {
namespace {

// The time-bearing kinds, for every talker.
constexpr SentenceKind kTimeKinds[] = {
    // type  time  date form               date  fields  validity                   status mode
    {"RMC", 1, DateForm::Ddmmyy, 9, 12, ValidityRule::StatusMode, 2, 12},
    {"GGA", 1, DateForm::None, 0, 15, ValidityRule::FixQuality, 6, 0},
    {"GLL", 5, DateForm::None, 0, 7, ValidityRule::StatusMode, 6, 7},
    {"GNS", 1, DateForm::None, 0, 13, ValidityRule::ModeLetters, 6, 0},
    {"ZDA", 1, DateForm::DayMonthYear, 2, 7, ValidityRule::None, 0, 0},
};

constexpr std::size_t kKinds = sizeof kTimeKinds / sizeof kTimeKinds[0];

// A type's three letters as one number.
constexpr unsigned TypeCode(const char* type) {
  return static_cast<unsigned char>(type[0]) << 16 | static_cast<unsigned char>(type[1]) << 8 |
         static_cast<unsigned char>(type[2]);
}

struct TypeCodes {
  unsigned of[kKinds];
  constexpr TypeCodes() : of() {
    for (std::size_t k = 0; k < kKinds; ++k) of[k] = TypeCode(kTimeKinds[k].type);
  }
};
constexpr TypeCodes kTypeCodes{};

// The caller must have checked that both characters exist and are digits; nothing is tested here.
// In "2079", at 2 gives 79.
int TwoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool AllDigits(std::string_view s) {
  // An empty text is not a number, so a missing field fails here instead of passing with no
  // character tested.
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

FixValidity StatusAndMode(std::string_view status, std::string_view mode) {
  if (status != "A") return FixValidity::Invalid;
  // An empty mode passes, so a sentence without the indicator is judged by its status alone. The
  // same holds for letters not listed here.
  if (mode == "N" || mode == "E" || mode == "M" || mode == "S") return FixValidity::Invalid;
  return FixValidity::Valid;
}

FixValidity Validity(const SentenceKind& kind, const SentenceFields& field) {
  switch (kind.validity) {
    case ValidityRule::None: return FixValidity::Unknown;
    case ValidityRule::StatusMode: return StatusAndMode(field[kind.statusField], field[kind.modeField]);
    case ValidityRule::FixQuality: {
      const std::string_view q = field[kind.statusField];
      return q.size() == 1 && q[0] >= '1' && q[0] <= '5' ? FixValidity::Valid : FixValidity::Invalid;
    }
    case ValidityRule::ModeLetters:
      for (char m : field[kind.statusField]) {
        if (m == 'A' || m == 'D' || m == 'P' || m == 'R' || m == 'F') return FixValidity::Valid;
      }
      return FixValidity::Invalid;
  }
  return FixValidity::Unknown;
}

// ZDA's "dd,mm,yyyy"; false unless all three name a real day of 1980-2079 (the
// years a retimed RMC beside it can also write).
bool ParseDayMonthYear(std::string_view day, std::string_view month, std::string_view year, CivilDate& date) {
  // The sizes are tested before TwoDigits indexes the texts; the day and month need their leading
  // zero.
  if (day.size() != 2 || month.size() != 2 || year.size() != 4 || !AllDigits(day) || !AllDigits(month) ||
      !AllDigits(year)) {
    return false;
  }
  // "2017" becomes 20 * 100 + 17. The date is written before it is checked, so on false it may
  // hold a day that does not exist.
  date = {TwoDigits(year, 0) * 100 + TwoDigits(year, 2), TwoDigits(month, 0), TwoDigits(day, 0)};
  return InTwoDigitWindow(date.year) && IsRealDate(date);
}

}  // namespace

unsigned NmeaChecksum(const char* begin, const char* end) {
  unsigned sum = 0;
  // The cast keeps a byte above 127 from being sign-extended, so the sum stays within 0-255. An
  // empty range gives 0.
  for (const char* p = begin; p < end; ++p) sum ^= static_cast<unsigned char>(*p);
  return sum;
}

SentenceStatus CheckSentence(std::string_view text, bool atLineEnd) {
  // The sum starts after "$" and runs over "*hh" as well, as the overload expects. An empty text
  // has no byte to skip, hence the guard before the + 1.
  return CheckSentence(text, atLineEnd, text.empty() ? 0 : NmeaChecksum(text.data() + 1, text.data() + text.size()));
}

SentenceStatus CheckSentence(std::string_view text, bool atLineEnd, unsigned sumAfterDollar) {
  const std::size_t n = text.size();
  const int high = n >= 4 ? HexValue(text[n - 2]) : -1;
  const int low = n >= 4 ? HexValue(text[n - 1]) : -1;
  if (high < 0 || low < 0 || text[n - 3] != '*' || text[0] != '$') {
    // No "*hh" at the end. Whole only when its line ended it and no '*' began a
    // checksum that was cut short.
    const bool star = text.find('*') != std::string_view::npos;
    return atLineEnd && !star && n > 1 ? SentenceStatus::NoChecksum : SentenceStatus::Truncated;
  }
  // The body's sum: "*hh" taken out again.
  const unsigned body = sumAfterDollar ^ static_cast<unsigned char>(text[n - 3]) ^
                        static_cast<unsigned char>(text[n - 2]) ^ static_cast<unsigned char>(text[n - 1]);
  return body == static_cast<unsigned>(high * 16 + low) ? SentenceStatus::Good : SentenceStatus::BadChecksum;
}

void SplitFields(std::string_view body, SentenceFields& fields, std::size_t most) {
  fields.m_size = 0;
  if (most > SentenceFields::kMost) most = SentenceFields::kMost;
  if (most == 0) return;
  if (!body.empty() && body[0] == '$') body.remove_prefix(1);
  const auto star = body.rfind('*');
  if (star != std::string_view::npos) body = body.substr(0, star);
  // One pass: fields are short, a search call per field costs more than it saves.
  const char* start = body.data();
  const char* const end = start + body.size();
  std::size_t n = 0;
  for (const char* p = start; p != end; ++p) {
    if (*p != ',') continue;
    fields.m_at[n++] = std::string_view(start, static_cast<std::size_t>(p - start));
    if (n == most) {
      fields.m_size = n;
      return;
    }
    start = p + 1;
  }
  fields.m_at[n++] = std::string_view(start, static_cast<std::size_t>(end - start));
  fields.m_size = n;
}

const SentenceKind* TimeKindOf(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  if (n != 0 && *p == '$') ++p, --n;
  // "ttRMC" then the end of the address.
  if (n < 5 || p[0] == 'P' || (n > 5 && p[5] != ',' && p[5] != '*')) return nullptr;
  // Most sentences are of other kinds: one comparison a kind tells them.
  const unsigned code = TypeCode(p + 2);
  for (std::size_t k = 0; k < kKinds; ++k) {
    if (kTypeCodes.of[k] == code) return &kTimeKinds[k];
  }
  return nullptr;
}

bool ParseNmeaTime(std::string_view t, NmeaTime& time) {
  if (t.size() < 6 || !AllDigits(t.substr(0, 6))) return false;
  NmeaTime v;
  v.hour = TwoDigits(t, 0);
  v.minute = TwoDigits(t, 2);
  v.second = TwoDigits(t, 4);
  if (v.hour > 23 || v.minute > 59 || v.second > 60) return false;
  if (t.size() > 6) {
    if (t[6] != '.') return false;
    const std::string_view digits = t.substr(7);
    if (!digits.empty() && !AllDigits(digits)) return false;
    v.decimals = static_cast<int>(digits.size());
    // Up to 15 digits exactly in a double, the rest below its precision anyway:
    // their value over a power of ten, both exact, rounded once.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const std::size_t used = std::min<std::size_t>(digits.size(), 15);
    std::uint64_t numerator = 0;
    for (std::size_t i = 0; i < used; ++i) numerator = numerator * 10 + static_cast<unsigned>(digits[i] - '0');
    v.fraction = static_cast<double>(numerator) / kPowersOfTen[used];
  }
  time = v;
  return true;
}

bool ParseDdmmyy(std::string_view text, CivilDate& date) {
  if (text.size() != 6 || !AllDigits(text)) return false;
  // "311216" is day 31, month 12 and year digits 16. The braces follow CivilDate's order of year,
  // month, day, the reverse of the text's.
  const CivilDate d{YearOfTwoDigits(TwoDigits(text, 4)), TwoDigits(text, 2), TwoDigits(text, 0)};
  if (!IsRealDate(d)) return false;
  date = d;
  return true;
}

SentenceTime ReadTime(const SentenceKind& kind, const SentenceFields& field, std::string* problem) {
  SentenceTime out;
  const std::string_view time = field[kind.timeField];
  if (time.empty()) return out;  // no fix, no time: nothing to show
  if (!ParseNmeaTime(time, out.time)) {
    out.status = SentenceTime::Status::Invalid;
    if (problem != nullptr) *problem = "time field '" + std::string(time) + "'";
    return out;
  }
  switch (kind.dateForm) {
    case DateForm::None: break;
    case DateForm::Ddmmyy: {
      const std::string_view date = field[kind.dateField];
      if (date.empty()) break;
      if (!ParseDdmmyy(date, out.date)) {
        out.status = SentenceTime::Status::Invalid;
        if (problem != nullptr) *problem = "date field '" + std::string(date) + "'";
        return out;
      }
      out.hasDate = true;
      break;
    }
    case DateForm::DayMonthYear: {
      const std::string_view day = field[kind.dateField], month = field[kind.dateField + 1],
                             year = field[kind.dateField + 2];
      if (day.empty() && month.empty() && year.empty()) break;
      if (!ParseDayMonthYear(day, month, year, out.date)) {
        out.status = SentenceTime::Status::Invalid;
        if (problem != nullptr) {
          *problem = "date fields '" + std::string(day) + "," + std::string(month) + "," + std::string(year) + "'";
        }
        return out;
      }
      out.hasDate = true;
      break;
    }
  }
  out.validity = Validity(kind, field);
  out.status = SentenceTime::Status::Valid;
  return out;
}

}  // namespace kalder_tool
