#include "nmea.h"

namespace kalder_tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int TwoDigits(const std::string& s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

bool AllDigits(const std::string& s) {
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

}  // namespace

void SentenceSplitter::Feed(const unsigned char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = data[i];
    if (m_skipLine) {
      if (c == '\n') {
        ++m_line;
        m_skipLine = false;
        continue;
      }
      if (c == '\r') {
        m_skipLine = false;
        continue;
      }
      if (c != '$') {
        ++m_ignored;
        continue;
      }
      m_skipLine = false;  // a new sentence run into the overlong one
    }
    if (c == '\n' || c == '\r') {
      if (m_inSentence) Complete();
      if (c == '\n') ++m_line;
      continue;
    }
    if (c == '$') {
      if (m_inSentence) Complete();
      m_inSentence = true;
      m_pending.assign(1, '$');
      m_pendingLine = m_line;
      continue;
    }
    if (!m_inSentence) {
      ++m_ignored;
      continue;
    }
    if (c < 0x20 || c > 0x7E) {
      // NUL, control or 8-bit byte inside a sentence: line noise cut it off.
      ++m_ignored;
      Complete();
      continue;
    }
    m_pending.push_back(static_cast<char>(c));
    if (m_pending.size() > kMaxSentence) {
      m_pending.resize(kMaxSentence);
      m_callback(Sentence{m_pending, m_pendingLine, SentenceStatus::Truncated});
      m_inSentence = false;
      m_pending.clear();
      m_skipLine = true;
    }
  }
}

void SentenceSplitter::Finish() {
  if (m_inSentence) Complete();
}

void SentenceSplitter::Complete() {
  m_inSentence = false;
  const Sentence sentence{m_pending, m_pendingLine, CheckSentence(m_pending)};
  m_pending.clear();
  m_callback(sentence);
}

SentenceStatus CheckSentence(const std::string& text) {
  const std::size_t n = text.size();
  if (n < 4 || text[0] != '$' || text[n - 3] != '*') return SentenceStatus::Truncated;
  const int high = HexValue(text[n - 2]);
  const int low = HexValue(text[n - 1]);
  if (high < 0 || low < 0) return SentenceStatus::Truncated;
  unsigned sum = 0;
  for (std::size_t i = 1; i < n - 3; ++i) sum ^= static_cast<unsigned char>(text[i]);
  return sum == static_cast<unsigned>(high * 16 + low) ? SentenceStatus::Good
                                                       : SentenceStatus::BadChecksum;
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::string body = text.substr(text.empty() || text[0] != '$' ? 0 : 1);
  const auto star = body.rfind('*');
  if (star != std::string::npos) body.resize(star);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto comma = body.find(',', start);
    fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos
                                                                    : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool ValidNmeaTime(const std::string& text) {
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

bool ValidNmeaDate(const std::string& text) {
  if (text.size() != 6 || !AllDigits(text)) return false;
  const int day = TwoDigits(text, 0);
  const int month = TwoDigits(text, 2);
  const int yy = TwoDigits(text, 4);
  const int year = yy < 80 ? 2000 + yy : 1900 + yy;
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

TimeFields ExtractTime(const std::vector<std::string>& fields) {
  TimeFields out;
  if (fields.empty() || fields[0].size() != 5 || fields[0][0] == 'P') return out;
  const std::string type = fields[0].substr(2);
  auto field = [&](std::size_t i) -> std::string {
    return i < fields.size() ? fields[i] : std::string();
  };
  std::size_t timeIndex = 0;
  if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA") {
    timeIndex = 1;
  } else if (type == "GLL") {
    timeIndex = 5;
  } else {
    return out;
  }
  out.time = field(timeIndex);
  if (out.time.empty()) return out;  // no fix, no time: nothing to show
  if (!ValidNmeaTime(out.time)) {
    out.kind = TimeFields::Kind::Invalid;
    out.problem = "time field '" + out.time + "'";
    return out;
  }
  if (type == "RMC") {
    out.date = field(9);
    if (!out.date.empty()) {
      if (!ValidNmeaDate(out.date)) {
        out.kind = TimeFields::Kind::Invalid;
        out.problem = "date field '" + out.date + "'";
        return out;
      }
      out.hasDate = true;
    }
  } else if (type == "ZDA") {
    const std::string day = field(2), month = field(3), year = field(4);
    if (!day.empty() || !month.empty() || !year.empty()) {
      // The library reads a ddmmyy text, so the year must be one it maps back.
      const bool shape = day.size() == 2 && month.size() == 2 && year.size() == 4 &&
                         AllDigits(day) && AllDigits(month) && AllDigits(year);
      const int y = shape ? std::stoi(year) : 0;
      out.date = shape ? day + month + year.substr(2) : std::string();
      if (!shape || y < 1980 || y > 2079 || !ValidNmeaDate(out.date)) {
        out.kind = TimeFields::Kind::Invalid;
        out.problem = "date fields '" + day + "," + month + "," + year + "'";
        return out;
      }
      out.hasDate = true;
    }
  }
  out.kind = TimeFields::Kind::Valid;
  return out;
}

}  // namespace kalder_tool
