#include "monitor/output.h"

#include <cinttypes>
#include <cstring>

namespace kalder_tool {
namespace {

void AppendUnsigned(std::string& out, std::uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void AppendInt(std::string& out, std::int64_t value) {
  // Negated as unsigned: INT64_MIN has no positive int64.
  if (value < 0) out.push_back('-');
  AppendUnsigned(out, value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

// text right-aligned in width (left-aligned when left), then one space.
void Cell(std::string& out, const std::string& text, std::size_t width, bool left = false) {
  if (!left && text.size() < width) out.append(width - text.size(), ' ');
  out += text;
  if (left && text.size() < width) out.append(width - text.size(), ' ');
}

const char* ValidText(Validity v, bool json) {
  switch (v) {
    case Validity::Valid: return json ? "true" : "yes";
    case Validity::Invalid: return json ? "false" : "no";
    case Validity::Unknown: break;
  }
  return json ? "null" : "";
}

std::string Offset(const TimeRow& r) {
  if (!r.hasOffset) return std::string();
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", r.offsetMs);
  return text;
}

}  // namespace

bool ParseFormat(const char* text, Format& format) {
  if (std::strcmp(text, "table") == 0) {
    format = Format::Table;
  } else if (std::strcmp(text, "tsv") == 0) {
    format = Format::Tsv;
  } else if (std::strcmp(text, "jsonl") == 0) {
    format = Format::Jsonl;
  } else {
    return false;
  }
  return true;
}

void AppendMilliseconds(std::string& out, std::int64_t ms) {
  // Digits of the magnitude after the sign: -500 ms is "-0.500". Negated as
  // unsigned, as INT64_MIN has no positive int64.
  const std::uint64_t m = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  if (ms < 0) out.push_back('-');
  AppendUnsigned(out, m / 1000);
  const unsigned f = static_cast<unsigned>(m % 1000);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + f / 100));
  out.push_back(static_cast<char>('0' + f / 10 % 10));
  out.push_back(static_cast<char>('0' + f % 10));
}

void RowWriter::Header() {
  switch (m_format) {
    case Format::Table:
      std::fprintf(m_out, "%6s  %-8s %-24s %6s %11s %17s %4s %-8s %-8s %-5s %-10s %9s %s\n",
                   "LINE", "SENTENCE", "UTC", "WEEK", "SOW", "GPS SECONDS", "LEAP", "FROM",
                   "DATE", "VALID", "CHECK", "OFFSET", "SUSPECT");
      break;
    case Format::Tsv:
      std::fputs("line\tsentence\tutc\tweek\tsow\tgps_seconds\tleap\tleap_source\tdate_source\t"
                 "valid\tcheck\toffset_ms\tsuspect\n",
                 m_out);
      break;
    case Format::Jsonl:
      break;
  }
}

void RowWriter::Write(const TimeRow& r) {
  std::string& s = m_line;
  s.clear();
  std::string sow, gps, line, week, leap;
  AppendMilliseconds(sow, r.sowMs);
  AppendMilliseconds(gps, r.gpsMs);
  AppendInt(line, r.line);
  AppendInt(week, r.week);
  AppendInt(leap, r.leap);
  const char* check = r.checksum ? "ok" : "nochecksum";
  switch (m_format) {
    case Format::Table: {
      Cell(s, line, 6);
      s += "  ";
      Cell(s, r.sentence, 8, true);
      s += ' ';
      Cell(s, r.utc, 24, true);
      s += ' ';
      Cell(s, week, 6);
      s += ' ';
      Cell(s, sow, 11);
      s += ' ';
      Cell(s, gps, 17);
      s += ' ';
      Cell(s, leap, 4);
      s += ' ';
      Cell(s, r.leapSource, 8, true);
      s += ' ';
      Cell(s, r.dateSource, 8, true);
      s += ' ';
      const char* valid = ValidText(r.valid, false);
      Cell(s, *valid != '\0' ? valid : "-", 5, true);
      s += ' ';
      Cell(s, check, 10, true);
      s += ' ';
      Cell(s, r.hasOffset ? Offset(r) : "-", 9);
      if (!r.suspect.empty()) {
        s += " ! ";
        s += r.suspect;
      }
      s += '\n';
      break;
    }
    case Format::Tsv:
      s += line + '\t' + r.sentence + '\t' + r.utc + '\t' + week + '\t' + sow + '\t' + gps +
           '\t' + leap + '\t' + r.leapSource + '\t' + r.dateSource + '\t' +
           ValidText(r.valid, false) + '\t' + check + '\t' + Offset(r) + '\t' + r.suspect + '\n';
      break;
    case Format::Jsonl: {
      const std::string suspect =
          r.suspect.empty() ? std::string("null") : "\"" + JsonEscape(r.suspect) + "\"";
      s += "{\"line\":" + line + ",\"sentence\":\"" + JsonEscape(r.sentence) + "\",\"utc\":\"" +
           JsonEscape(r.utc) + "\",\"week\":" + week + ",\"sow\":" + sow + ",\"gps_seconds\":" +
           gps + ",\"leap\":" + leap + ",\"leap_source\":\"" + JsonEscape(r.leapSource) +
           "\",\"date_source\":\"" + JsonEscape(r.dateSource) + "\",\"valid\":" +
           ValidText(r.valid, true) + ",\"check\":\"" + check + "\",\"offset_ms\":" +
           (r.hasOffset ? Offset(r) : std::string("null")) + ",\"suspect\":" + suspect + "}\n";
      break;
    }
  }
  std::fwrite(s.data(), 1, s.size(), m_out);
}

std::string JsonEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace kalder_tool
