#include "monitor/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace kalder_tool {
namespace {

// Room for a row beside its address: every other column's longest text (about
// 230 bytes: a count of ms is at most 21, OFFSET is cut at kOffsetText), and
// the JSON keys or the table's gaps and padding (under 200 either).
constexpr std::size_t kRowBesideAddress = 640;
// A cell's padding moves and fills this much (see Pad): more than any width.
constexpr std::size_t kPadRoom = 32;
// The address's room: six bytes each at most, as JSON escapes a control byte.
constexpr std::size_t kAddressByte = 6;
constexpr std::size_t kOffsetText = 47;

// The decimal digits of 0-99, two at a time.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* WritePair(char* p, unsigned v) {
  std::memcpy(p, kPairs + 2 * v, 2);
  return p + 2;
}

// Writes the decimal digits of v at p; returns the end.
char* WriteUnsigned(char* p, std::uint64_t v) {
  int n = 1;
  for (std::uint64_t power = 10; n < 20 && v >= power; power *= 10) ++n;
  char* const end = p + n;
  char* q = end;
  for (; v >= 100; v /= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    std::memcpy(q - 2, kPairs + 2 * v, 2);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return end;
}

char* WriteInt(char* p, std::int64_t v) {
  // Negated as unsigned: INT64_MIN has no positive int64.
  if (v < 0) *p++ = '-';
  return WriteUnsigned(p, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// v in at least width characters, zeros after the sign, as printf's "%0*d".
char* WriteZeroPadded(char* p, int v, int width) {
  const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                : static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    --width;
  }
  int digits = 1;
  for (std::uint64_t rest = m / 10; rest != 0; rest /= 10) ++digits;
  for (; digits < width; --width) *p++ = '0';
  return WriteUnsigned(p, m);
}

// A count of milliseconds as seconds with three decimals: -13970 is "-13.970".
char* WriteMilliseconds(char* p, std::int64_t ms) {
  // Digits of the magnitude after the sign: -500 ms is "-0.500".
  const std::uint64_t m = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  if (ms < 0) *p++ = '-';
  p = WriteUnsigned(p, m / 1000);
  const unsigned f = static_cast<unsigned>(m % 1000);
  *p++ = '.';
  *p++ = static_cast<char>('0' + f / 100);
  return WritePair(p, f % 100);
}

// "2017-01-01T00:00:00.250Z".
char* WriteUtc(char* p, const UtcForm& u) {
  const bool plain = u.year >= 1000 && u.year <= 9999 && u.month >= 0 && u.month <= 99 && u.day >= 0 &&
                     u.day <= 99 && u.hour >= 0 && u.hour <= 99 && u.minute >= 0 && u.minute <= 99 &&
                     u.second >= 0 && u.second <= 99 && u.millisecond >= 0 && u.millisecond <= 999;
  if (!plain) {
    // A year the two-digit fields of a sentence never give, or fields out of range.
    p = WriteZeroPadded(p, u.year, 4);
    *p++ = '-';
    p = WriteZeroPadded(p, u.month, 2);
    *p++ = '-';
    p = WriteZeroPadded(p, u.day, 2);
    *p++ = 'T';
    p = WriteZeroPadded(p, u.hour, 2);
    *p++ = ':';
    p = WriteZeroPadded(p, u.minute, 2);
    *p++ = ':';
    p = WriteZeroPadded(p, u.second, 2);
    *p++ = '.';
    p = WriteZeroPadded(p, u.millisecond, 3);
    *p++ = 'Z';
    return p;
  }
  char* const q = p;
  WritePair(q, static_cast<unsigned>(u.year / 100));
  WritePair(q + 2, static_cast<unsigned>(u.year % 100));
  q[4] = '-';
  WritePair(q + 5, static_cast<unsigned>(u.month));
  q[7] = '-';
  WritePair(q + 8, static_cast<unsigned>(u.day));
  q[10] = 'T';
  WritePair(q + 11, static_cast<unsigned>(u.hour));
  q[13] = ':';
  WritePair(q + 14, static_cast<unsigned>(u.minute));
  q[16] = ':';
  WritePair(q + 17, static_cast<unsigned>(u.second));
  q[19] = '.';
  q[20] = static_cast<char>('0' + u.millisecond / 100);
  WritePair(q + 21, static_cast<unsigned>(u.millisecond % 100));
  q[23] = 'Z';
  return q + 24;
}

char* Put(char* p, std::string_view text) {
  // An empty view may have no data at all, which memcpy may not be given.
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The schema: every column once, in its order. A column writes its value's text
// at p and returns its end, p itself for no value; json asks for the JSON form of
// a value that has one of its own (true and false).
enum Tables : unsigned { kNone = 0, kNarrow = 1, kWide = 2, kBoth = 3 };

// A value in JSON: a number, true or false as it is; a string of the program's
// own, quoted; a string from the input, quoted and escaped.
enum class Json : unsigned char { Bare, Quoted, Escaped };

struct Column {
  std::string_view title;  // the table's header
  std::string_view name;   // the tsv header and JSON key; empty: in the table only
  unsigned tables;         // which tables show it
  unsigned gap;            // spaces before it in the table
  unsigned width;          // in the table; the last column shown is never padded
  bool left;               // aligned left in the table (else right)
  Json json;               // its form in JSON
  const char* none;        // the table's text for no value; nullptr: nothing at all
  std::string_view mark;   // the table's text before a value
  char* (*write)(char* p, const TimeRow& row, bool json);
};

constexpr Column kColumns[] = {
    {"LINE", "line", kBoth, 0, 6, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteInt(p, r.line); }},
    {"SENTENCE", "", kBoth, 2, 8, true, Json::Escaped, "", "",
     [](char* p, const TimeRow& r, bool) { return Put(p, r.tableSentence.empty() ? r.sentence : r.tableSentence); }},
    {"", "sentence", kNone, 0, 0, true, Json::Escaped, "", "",
     [](char* p, const TimeRow& r, bool) { return Put(p, r.sentence); }},
    {"UTC", "utc", kBoth, 1, 24, true, Json::Quoted, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteUtc(p, r.utc); }},
    {"WEEK", "week", kBoth, 1, 6, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteInt(p, r.week); }},
    {"SOW", "sow", kBoth, 1, 11, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteMilliseconds(p, r.sowMs); }},
    {"GPS SECONDS", "gps_seconds", kWide, 1, 17, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteMilliseconds(p, r.gpsMs); }},
    {"LEAP", "leap", kWide, 1, 4, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteInt(p, r.leap); }},
    {"FROM", "leap_source", kWide, 1, 8, true, Json::Quoted, "", "",
     [](char* p, const TimeRow& r, bool) { return Put(p, LeapSourceName(r.leapSource)); }},
    {"DATE", "date_source", kWide, 1, 8, true, Json::Quoted, "", "",
     [](char* p, const TimeRow& r, bool) { return Put(p, DateSourceName(r.dateSource)); }},
    {"VALID", "valid", kWide, 1, 5, true, Json::Bare, "-", "",
     [](char* p, const TimeRow& r, bool json) {
       switch (r.valid) {
         case Validity::Valid: return json ? Put(p, "true") : Put(p, "yes");
         case Validity::Invalid: return json ? Put(p, "false") : Put(p, "no");
         case Validity::Unknown: break;
       }
       return p;
     }},
    {"CHECK", "check", kWide, 1, 10, true, Json::Quoted, "", "",
     [](char* p, const TimeRow& r, bool) { return r.checksum ? Put(p, "ok") : Put(p, "nochecksum"); }},
    {"OFFSET", "offset_ms", kWide, 1, 9, false, Json::Bare, "-", "",
     [](char* p, const TimeRow& r, bool) {
       if (!r.hasOffset) return p;
       // What does not fit is cut: no offset a clock can show is that long.
       const int n = std::snprintf(p, kOffsetText + 1, "%.1f", r.offsetMs);
       return p + (n > 0 ? std::min(static_cast<std::size_t>(n), kOffsetText) : 0);
     }},
    {"SUSPECT", "suspect", kWide, 1, 0, true, Json::Quoted, nullptr, "! ",
     [](char* p, const TimeRow& r, bool) {
       char text[kSuspicionText];
       return Put(p, SuspicionText(r.suspect, r.rolloverSteps, text));
     }},
    {"FLAGS", "", kNarrow, 1, 0, true, Json::Quoted, "", "",
     [](char* p, const TimeRow& r, bool) {
       char text[kSuspicionText];
       p[0] = DateSourceName(r.dateSource)[0];
       p[1] = r.valid == Validity::Valid ? 'A' : r.valid == Validity::Invalid ? 'V' : '-';
       p[2] = r.checksum ? '*' : '-';
       p[3] = r.suspect == Suspicion::None ? '-' : SuspicionText(r.suspect, r.rolloverSteps, text)[0];
       return p + 4;
     }},
    {"", "offset", kNone, 0, 0, false, Json::Bare, "", "",
     [](char* p, const TimeRow& r, bool) { return WriteUnsigned(p, r.offset); }},
    {"", "tacc_ns", kNone, 0, 0, false, Json::Bare, "-", "",
     [](char* p, const TimeRow& r, bool) { return r.hasTacc ? WriteUnsigned(p, r.taccNs) : p; }},
    {"", "qerr_ps", kNone, 0, 0, false, Json::Bare, "-", "",
     [](char* p, const TimeRow& r, bool) { return r.hasQerr ? WriteInt(p, r.qerrPs) : p; }},
};

constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

constexpr bool WidthsWithinPadRoom() {
  for (const Column& c : kColumns) {
    if (c.width >= kPadRoom) return false;
  }
  return true;
}
static_assert(WidthsWithinPadRoom(), "Pad moves a cell in one block");

// Each column's JSON key with what comes before it, '{' for the first and ','
// for the others: {"line": ,"sentence": ... Kept in 16 bytes each, copied whole.
constexpr std::size_t kKeyRoom = 16;
struct JsonKeys {
  char text[kColumnCount][kKeyRoom];
  std::size_t length[kColumnCount];
  constexpr JsonKeys() : text(), length() {
    bool first = true;
    for (std::size_t k = 0; k < kColumnCount; ++k) {
      const std::string_view name = kColumns[k].name;
      if (name.empty()) continue;
      std::size_t n = 0;
      text[k][n++] = first ? '{' : ',';
      text[k][n++] = '"';
      for (const char c : name) text[k][n++] = c;
      text[k][n++] = '"';
      text[k][n++] = ':';
      length[k] = n;
      first = false;
    }
  }
};
constexpr std::size_t LongestName() {
  std::size_t longest = 0;
  for (const Column& c : kColumns) longest = c.name.size() > longest ? c.name.size() : longest;
  return longest;
}
static_assert(LongestName() + 4 <= kKeyRoom, "a JSON key and its punctuation fit its room");
constexpr JsonKeys kJsonKeys{};

// A column with a text for no value in the table ("-"), or none at all, may have
// no value: null in JSON. The others are always there, if only as "".
constexpr bool MayBeAbsent(const Column& c) { return c.none == nullptr || *c.none != '\0'; }

// The length bytes at p padded to width (right-aligned unless left); returns the
// end. Whole blocks of kPadRoom bytes are moved and filled, in a few moves each:
// the bytes they reach past the cell are the row's next ones, written after.
char* Pad(char* p, std::size_t length, unsigned width, bool left) {
  if (length >= width) return p + length;
  if (left) {
    std::memset(p + length, ' ', kPadRoom);
  } else {
    char value[kPadRoom];
    std::memcpy(value, p, kPadRoom);
    std::memset(p, ' ', kPadRoom);
    std::memcpy(p + (width - length), value, kPadRoom);
  }
  return p + width;
}

// text in width after gap spaces.
char* Cell(char* p, std::string_view text, unsigned gap, unsigned width, bool left) {
  std::memset(p, ' ', gap);
  p += gap;
  return Pad(p, static_cast<std::size_t>(Put(p, text) - p), width, left);
}

// The text at [begin, end) made the body of a JSON string where it stands;
// returns its new end. Most texts need nothing: they are only read.
char* EscapeJson(char* begin, char* end) {
  std::size_t extra = 0;
  for (const char* p = begin; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    extra += c == '"' || c == '\\' ? 1 : c < 0x20 ? 5 : 0;
  }
  if (extra == 0) return end;
  static const char kHex[] = "0123456789abcdef";
  char* out = end + extra;
  for (const char* in = end; in != begin;) {
    const auto c = static_cast<unsigned char>(*--in);
    if (c == '"' || c == '\\') {
      *--out = static_cast<char>(c);
      *--out = '\\';
    } else if (c < 0x20) {
      out -= 6;
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      std::memcpy(out, escape, sizeof escape);
    } else {
      *--out = static_cast<char>(c);
    }
  }
  return end + extra;
}

// A row's cells, column by column as the schema has them, each written by a
// function of its own that the compiler sees: no call through a pointer and no
// test of the schema is left for a row to make.
constexpr auto kEveryColumn = std::make_index_sequence<kColumnCount>();

constexpr std::size_t LastIndexOf(unsigned table) {
  std::size_t last = 0;
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if ((kColumns[k].tables & table) != 0) last = k;
  }
  return last;
}

constexpr std::size_t FirstNamed() {
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if (!kColumns[k].name.empty()) return k;
  }
  return kColumnCount;
}

template <unsigned Table, std::size_t I>
char* TableCell(char* p, const TimeRow& row) {
  constexpr Column c = kColumns[I];
  if constexpr ((c.tables & Table) == 0) {
    return p;
  } else {
    constexpr unsigned width = I == LastIndexOf(Table) ? 0 : c.width;
    // The value is written where it will stand, the mark put before it after.
    char* const value = p + c.gap + c.mark.size();
    const std::size_t length = static_cast<std::size_t>(c.write(value, row, false) - value);
    if (length == 0) {
      if constexpr (c.none == nullptr) {
        return p;
      } else {
        return Cell(p, c.none, c.gap, width, c.left);
      }
    }
    std::memset(p, ' ', c.gap);
    Put(p + c.gap, c.mark);
    return Pad(value, length, width, c.left);
  }
}

template <unsigned Table, std::size_t... I>
char* TableCells(char* p, const TimeRow& row, std::index_sequence<I...>) {
  ((p = TableCell<Table, I>(p, row)), ...);
  return p;
}

template <std::size_t I>
char* TsvCell(char* p, const TimeRow& row) {
  constexpr Column c = kColumns[I];
  if constexpr (c.name.empty()) {
    return p;
  } else {
    if constexpr (I != FirstNamed()) *p++ = '\t';
    return c.write(p, row, false);
  }
}

template <std::size_t... I>
char* TsvCells(char* p, const TimeRow& row, std::index_sequence<I...>) {
  ((p = TsvCell<I>(p, row)), ...);
  return p;
}

template <std::size_t I>
char* JsonCell(char* p, const TimeRow& row) {
  constexpr Column c = kColumns[I];
  if constexpr (c.name.empty()) {
    return p;
  } else {
    std::memcpy(p, kJsonKeys.text[I], kKeyRoom);
    p += kJsonKeys.length[I];
    // A string's text is written after its opening quote.
    constexpr bool quoted = c.json != Json::Bare;
    char* const value = quoted ? p + 1 : p;
    char* end = c.write(value, row, true);
    if (end == value && MayBeAbsent(c)) return Put(p, "null");
    if constexpr (!quoted) return end;
    *p = '"';
    if constexpr (c.json == Json::Escaped) end = EscapeJson(value, end);
    *end++ = '"';
    return end;
  }
}

template <std::size_t... I>
char* JsonCells(char* p, const TimeRow& row, std::index_sequence<I...>) {
  ((p = JsonCell<I>(p, row)), ...);
  return p;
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

void RowWriter::Header() {
  // Room for every title padded, with its gap.
  char line[kRowBesideAddress];
  char* p = line;
  switch (m_format) {
    case Format::Table: {
      const unsigned table = m_wide ? kWide : kNarrow;
      const std::size_t last = LastIndexOf(table);
      for (std::size_t k = 0; k < kColumnCount; ++k) {
        const Column& c = kColumns[k];
        if ((c.tables & table) == 0) continue;
        // The last column a table shows is not padded: no line ends in blanks.
        p = Cell(p, c.title, c.gap, k == last ? 0 : c.width, c.left);
      }
      break;
    }
    case Format::Tsv:
      for (const Column& c : kColumns) {
        if (c.name.empty()) continue;
        if (p != line) *p++ = '\t';
        p = Put(p, c.name);
      }
      break;
    case Format::Jsonl:
      return;
  }
  *p++ = '\n';
  m_out.append(line, static_cast<std::size_t>(p - line));
}

void RowWriter::Write(const TimeRow& row) {
  // Written in a line of room enough, then appended; an address longer than a
  // sentence can be (none the scanner finds) gets a line of its own size.
  constexpr std::size_t kLine = kRowBesideAddress + kAddressByte * 256;
  const std::size_t need = kRowBesideAddress + kAddressByte * row.sentence.size();
  char line[kLine];
  std::string longer;
  if (need > kLine) longer.resize(need);
  char* const begin = need > kLine ? &longer[0] : line;
  char* p = begin;
  switch (m_format) {
    case Format::Table: p = TableRow(p, row); break;
    case Format::Tsv: p = TsvRow(p, row); break;
    case Format::Jsonl: p = JsonRow(p, row); break;
  }
  *p++ = '\n';
  m_out.append(begin, static_cast<std::size_t>(p - begin));
}

char* RowWriter::TableRow(char* p, const TimeRow& row) const {
  return m_wide ? TableCells<kWide>(p, row, kEveryColumn) : TableCells<kNarrow>(p, row, kEveryColumn);
}

char* RowWriter::TsvRow(char* p, const TimeRow& row) const { return TsvCells(p, row, kEveryColumn); }

char* RowWriter::JsonRow(char* p, const TimeRow& row) const {
  p = JsonCells(p, row, kEveryColumn);
  *p++ = '}';
  return p;
}

}  // namespace kalder_tool
