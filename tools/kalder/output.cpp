/*
 * Maps a format name to a Format and prints time rows to m_out as an aligned table, tab-separated
 * lines or one JSON object per line. Header and Write switch on the same m_format and share ten
 * columns in one order, so a column has to change in both, with its width in the table. JSON rows
 * name their own fields, and only they pass their strings through JsonEscape.
 */
#include "output.h"

#include <cinttypes>
#include <cstring>

namespace kalder_tool {

// Matches the whole name, case included. On false, format keeps the value it had.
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

void RowWriter::Header() {
  switch (m_format) {
    case Format::Table:
      std::fprintf(m_out, "%6s  %-8s %-24s %6s %11s %17s %4s %-8s %-8s %s\n", "LINE",
                   "SENTENCE", "UTC", "WEEK", "SOW", "GPS SECONDS", "LEAP", "FROM", "DATE",
                   "SUSPECT");
      break;
    case Format::Tsv:
      std::fputs("line\tsentence\tutc\tweek\tsow\tgps_seconds\tleap\tleap_source\tdate_source\t"
                 "suspect\n",
                 m_out);
      break;
    case Format::Jsonl:
      break;
  }
}

void RowWriter::Write(const TimeRow& r) {
  switch (m_format) {
    case Format::Table:
      std::fprintf(m_out, "%6" PRId64 "  %-8s %-24s %6d %11.3f %17.3f %4d %-8s ", r.line,
                   r.sentence.c_str(), r.utc.c_str(), r.week, r.secOfWeek, r.gpsSeconds, r.leap,
                   r.leapSource.c_str());
      // The date source is padded only when a suspect note follows, so other rows end without the
      // padding.
      if (r.suspect.empty()) {
        std::fprintf(m_out, "%s\n", r.dateSource.c_str());
      } else {
        std::fprintf(m_out, "%-8s ! %s\n", r.dateSource.c_str(), r.suspect.c_str());
      }
      break;
    case Format::Tsv:
      std::fprintf(m_out, "%" PRId64 "\t%s\t%s\t%d\t%.3f\t%.3f\t%d\t%s\t%s\t%s\n", r.line,
                   r.sentence.c_str(), r.utc.c_str(), r.week, r.secOfWeek, r.gpsSeconds, r.leap,
                   r.leapSource.c_str(), r.dateSource.c_str(), r.suspect.c_str());
      break;
    case Format::Jsonl: {
      // The quotes are added here, not in the format below, so that an empty suspect comes out as
      // a bare null.
      const std::string suspect =
          r.suspect.empty() ? std::string("null") : "\"" + JsonEscape(r.suspect) + "\"";
      std::fprintf(m_out,
                   "{\"line\":%" PRId64
                   ",\"sentence\":\"%s\",\"utc\":\"%s\",\"week\":%d,\"sow\":%.3f,"
                   "\"gps_seconds\":%.3f,\"leap\":%d,\"leap_source\":\"%s\","
                   "\"date_source\":\"%s\",\"suspect\":%s}\n",
                   r.line, JsonEscape(r.sentence).c_str(), JsonEscape(r.utc).c_str(), r.week,
                   r.secOfWeek, r.gpsSeconds, r.leap, JsonEscape(r.leapSource).c_str(),
                   JsonEscape(r.dateSource).c_str(), suspect.c_str());
      break;
    }
  }
}

std::string JsonEscape(const std::string& s) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass through; as negative chars they
  // would count as below 0x20.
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
