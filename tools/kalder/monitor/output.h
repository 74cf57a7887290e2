// The rows of kalder monitor, in three formats:
//   table  aligned columns under a header (the default): LINE, SENTENCE, UTC,
//          WEEK, SOW and FLAGS, within 80 columns; --wide: every column, with
//          suspect dates marked "!"
//   tsv    every column, tab-separated, one header line, empty fields where there
//          is no value
//   jsonl  every column, one JSON object per line, null where there is no value
// Seconds are printed with three decimals, like the milliseconds of the UTC column.
// tsv and jsonl also give the row's byte offset in the stream and, for UBX
// messages, the accuracy and the pulse's quantisation error they state (tacc_ns,
// qerr_ps); the tables show a UBX message's SENTENCE shortened to eight
// characters ("TIMEGPS" for "UBX-NAV-TIMEGPS").
//
// FLAGS is four letters: the date's source (the first letter of DATE: s
// sentence, c carried, g given, h host), the fix (A valid, V invalid, - none in
// the sentence), the checksum (* checked, - none sent) and the suspicion (- none,
// b before-epoch, r rollover, f fixed): "sA*-".
#ifndef KALDER_TOOL_OUTPUT_H
#define KALDER_TOOL_OUTPUT_H

#include <cstdint>
#include <string>

#include "gps/timerow.h"

namespace kalder_tool {

enum class Format { Table, Tsv, Jsonl };

// "table", "tsv" or "jsonl"; false for anything else.
bool ParseFormat(const char* text, Format& format);

// Appends the rows as text to out, for the command to write.
class RowWriter {
public:
  // wide: the table with every column (tsv and jsonl always have them all).
  RowWriter(std::string& out, Format format, bool wide = false)
      : m_out(out), m_format(format), m_wide(wide) {}
  // The header line (table and tsv; nothing for jsonl). Written once, before rows.
  void Header();
  void Write(const TimeRow& row);

private:
  char* TableRow(char* p, const TimeRow& row) const;
  char* TsvRow(char* p, const TimeRow& row) const;
  char* JsonRow(char* p, const TimeRow& row) const;

  std::string& m_out;
  Format m_format;
  bool m_wide;
};

}  // namespace kalder_tool

#endif
