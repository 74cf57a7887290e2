// The three row formats of kalder monitor:
//   table  aligned columns under a header, suspect dates marked "!" (the default)
//   tsv    tab-separated, one header line, empty fields where there is no value
//   jsonl  one JSON object per line, null where there is no value
// Seconds are printed with three decimals, like the milliseconds of the UTC column.
#ifndef KALDER_TOOL_OUTPUT_H
#define KALDER_TOOL_OUTPUT_H

#include <cstdio>
#include <string>

#include "gps/timerow.h"

namespace kalder_tool {

enum class Format { Table, Tsv, Jsonl };

// "table", "tsv" or "jsonl"; false for anything else.
bool ParseFormat(const char* text, Format& format);

class RowWriter {
public:
  RowWriter(std::FILE* out, Format format) : m_out(out), m_format(format) {}
  // The header line (table and tsv; nothing for jsonl). Written once, before rows.
  void Header();
  void Write(const TimeRow& row);

private:
  std::FILE* m_out;
  Format m_format;
  std::string m_line;  // reused for every row
};

// s with the characters JSON requires escaped, escaped.
std::string JsonEscape(const std::string& s);

// A count of milliseconds as seconds with three decimals: -13970 is "-13.970".
void AppendMilliseconds(std::string& out, std::int64_t ms);

}  // namespace kalder_tool

#endif
