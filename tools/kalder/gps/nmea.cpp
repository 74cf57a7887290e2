#include "gps/nmea.h"

#include <cstdlib>

#include "cli/chars.h"

namespace kalder_tool {
namespace {

int TwoDigits(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The sentence type after the two-letter talker, or "" for proprietary and odd
// addresses.
std::string_view TypeOf(std::string_view address) {
  if (address.size() != 5 || address[0] == 'P') return {};
  return address.substr(2);
}

// A status field A (valid) or anything else, and a mode indicator that may deny it.
FixValidity StatusAndMode(std::string_view status, std::string_view mode) {
  if (status != "A") return FixValidity::Invalid;
  if (mode.size() == 1 && (mode == "N" || mode == "E" || mode == "M" || mode == "S")) {
    return FixValidity::Invalid;
  }
  return FixValidity::Valid;
}

}  // namespace

void SentenceSplitter::Feed(const unsigned char* data, std::size_t length, double stamp) {
  m_lastStamp = stamp;
  std::string& pending = m_sentence.text;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = data[i];
    const bool afterCr = m_afterCr;
    m_afterCr = c == '\r';
    if (c == '\n' || c == '\r') {
      if (m_inSentence) Complete(true);
      m_skipLine = false;
      if (c == '\r' || !afterCr) ++m_line;
      continue;
    }
    if (m_skipLine) {
      if (c != '$') {
        ++m_ignored;
        continue;
      }
      m_skipLine = false;  // a new sentence run into the overlong one
    }
    if (c == '$') {
      if (m_inSentence) Complete(false);
      m_inSentence = true;
      pending.assign(1, '$');
      m_sentence.line = m_line;
      continue;
    }
    if (!m_inSentence) {
      ++m_ignored;
      continue;
    }
    if (c < 0x20 || c > 0x7E) {
      // NUL, control or 8-bit byte inside a sentence: line noise cut it off.
      ++m_ignored;
      Complete(false);
      continue;
    }
    pending.push_back(static_cast<char>(c));
    m_sentence.stamp = stamp;
    if (pending.size() > kMaxSentence) {
      pending.resize(kMaxSentence);
      m_sentence.status = SentenceStatus::Truncated;
      m_inSentence = false;
      m_callback(m_sentence);
      pending.clear();
      m_skipLine = true;
    }
  }
}

void SentenceSplitter::Finish() {
  if (m_inSentence) Complete(false);
}

void SentenceSplitter::Complete(bool atLineEnd) {
  m_inSentence = false;
  if (m_sentence.text.size() == 1) m_sentence.stamp = m_lastStamp;  // a lone "$"
  m_sentence.status = CheckSentence(m_sentence.text, atLineEnd);
  m_callback(m_sentence);
  m_sentence.text.clear();
}

SentenceStatus CheckSentence(const std::string& text, bool atLineEnd) {
  const std::size_t n = text.size();
  if (n < 4 || text[0] != '$' || text[n - 3] != '*' || HexValue(text[n - 2]) < 0 ||
      HexValue(text[n - 1]) < 0) {
    // No "*hh" at the end. Whole only when its line ended it and no '*' began a
    // checksum that was cut short.
    const bool star = text.find('*') != std::string::npos;
    return atLineEnd && !star && n > 1 ? SentenceStatus::NoChecksum : SentenceStatus::Truncated;
  }
  unsigned sum = 0;
  for (std::size_t i = 1; i < n - 3; ++i) sum ^= static_cast<unsigned char>(text[i]);
  const unsigned want = static_cast<unsigned>(HexValue(text[n - 2]) * 16 + HexValue(text[n - 1]));
  return sum == want ? SentenceStatus::Good : SentenceStatus::BadChecksum;
}

void SplitFields(const std::string& text, std::vector<std::string_view>& fields) {
  fields.clear();
  std::string_view body(text);
  if (!body.empty() && body[0] == '$') body.remove_prefix(1);
  const auto star = body.rfind('*');
  if (star != std::string_view::npos) body = body.substr(0, star);
  std::size_t start = 0;
  for (;;) {
    const auto comma = body.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(body.substr(start));
      return;
    }
    fields.push_back(body.substr(start, comma - start));
    start = comma + 1;
  }
}

bool IsTimeSentence(const std::string& text) {
  // "$ttRMC," at least.
  if (text.size() < 7 || text[6] != ',' || text[1] == 'P') return false;
  const std::string_view type(text.data() + 3, 3);
  return type == "RMC" || type == "GGA" || type == "GLL" || type == "GNS" || type == "ZDA";
}

std::size_t ExpectedFields(std::string_view address) {
  // NMEA 0183 2.0 field counts; later versions only add fields at the end.
  const std::string_view type = TypeOf(address);
  if (type == "RMC") return 12;
  if (type == "GGA") return 15;
  if (type == "GLL") return 7;
  if (type == "GNS") return 13;
  if (type == "ZDA") return 7;
  return 0;
}

bool ValidNmeaTime(std::string_view text) {
  if (text.size() < 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  if (text.size() > 6) {
    if (text[6] != '.') return false;
    for (std::size_t i = 7; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return false;
    }
  }
  return TwoDigits(text, 0) <= 23 && TwoDigits(text, 2) <= 59 && TwoDigits(text, 4) <= 60;
}

bool ValidNmeaDate(std::string_view text) {
  if (text.size() != 6 || !AllDigits(text)) return false;
  const int day = TwoDigits(text, 0);
  const int month = TwoDigits(text, 2);
  const int yy = TwoDigits(text, 4);
  const int year = yy < 80 ? 2000 + yy : 1900 + yy;
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

TimeFields ExtractTime(const std::vector<std::string_view>& fields) {
  TimeFields out;
  if (fields.empty()) return out;
  const std::string_view type = TypeOf(fields[0]);
  auto field = [&](std::size_t i) -> std::string_view {
    return i < fields.size() ? fields[i] : std::string_view();
  };
  std::size_t timeIndex = 0;
  if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA") {
    timeIndex = 1;
  } else if (type == "GLL") {
    timeIndex = 5;
  } else {
    return out;
  }
  const std::string_view time = field(timeIndex);
  if (time.empty()) return out;  // no fix, no time: nothing to show
  out.time.assign(time.data(), time.size());
  if (!ValidNmeaTime(time)) {
    out.kind = TimeFields::Kind::Invalid;
    out.problem = "time field '" + out.time + "'";
    return out;
  }
  out.secondSixty = TwoDigits(time, 4) == 60;
  out.timeOfDay = TwoDigits(time, 0) * 3600.0 + TwoDigits(time, 2) * 60.0 +
                  std::strtod(out.time.c_str() + 4, nullptr);
  if (type == "RMC") {
    const std::string_view date = field(9);
    if (!date.empty()) {
      out.date.assign(date.data(), date.size());
      if (!ValidNmeaDate(date)) {
        out.kind = TimeFields::Kind::Invalid;
        out.problem = "date field '" + out.date + "'";
        return out;
      }
      out.hasDate = true;
    }
    out.validity = StatusAndMode(field(2), field(12));
  } else if (type == "GLL") {
    out.validity = StatusAndMode(field(6), field(7));
  } else if (type == "GGA") {
    const std::string_view q = field(6);
    out.validity = q.size() == 1 && q[0] >= '1' && q[0] <= '5' ? FixValidity::Valid
                                                                 : FixValidity::Invalid;
  } else if (type == "GNS") {
    out.validity = FixValidity::Invalid;
    for (char m : field(6)) {
      if (m == 'A' || m == 'D' || m == 'P' || m == 'R' || m == 'F') out.validity = FixValidity::Valid;
    }
  } else if (type == "ZDA") {
    const std::string_view day = field(2), month = field(3), year = field(4);
    if (!day.empty() || !month.empty() || !year.empty()) {
      // The library reads a ddmmyy text, so the year must be one it maps back.
      const bool shape = day.size() == 2 && month.size() == 2 && year.size() == 4 &&
                         AllDigits(day) && AllDigits(month) && AllDigits(year);
      const int y = shape ? TwoDigits(year, 0) * 100 + TwoDigits(year, 2) : 0;
      if (shape) {
        out.date.assign(day.data(), 2);
        out.date.append(month.data(), 2);
        out.date.append(year.data() + 2, 2);
      }
      if (!shape || y < 1980 || y > 2079 || !ValidNmeaDate(out.date)) {
        out.kind = TimeFields::Kind::Invalid;
        out.problem = "date fields '" + std::string(day) + "," + std::string(month) + "," +
                      std::string(year) + "'";
        return out;
      }
      out.hasDate = true;
    }
  }
  out.kind = TimeFields::Kind::Valid;
  return out;
}

}  // namespace kalder_tool
