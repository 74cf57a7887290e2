// GPS - UTC, the leap offset the host applies to the UTC times receivers send.
//
// The offset is TAI - UTC minus 19 s (TAI was 19 s ahead of GPS at the GPS epoch):
// 0 from 1980-01-01, 18 since 2017-01-01. It comes from the system's leap-second
// list in IERS/NTP format (/usr/share/zoneinfo/leap-seconds.list):
//
//     #@  3991593600                <- expiry, NTP seconds: not valid from then on
//     2272060800  10  # 1 Jan 1972  <- from this NTP second on, TAI - UTC = 10
//
// NTP seconds count from 1900-01-01, 2208988800 s before the Unix epoch. When the
// list is absent the built-in table (the same entries up to 2017-01-01, and the
// expiry of the list they were taken from) is used; a value given on the command
// line overrides both.
//
// Past its expiry a table still gives its last offset, but nobody has said that no
// leap second was inserted meanwhile: such instants are named "expired".
//
// A positive step inserts a second: the UTC second 23:59:60 of the day before.
// On the GPS scale it is the one second before the step, where the old offset
// still holds (2016-12-31 23:59:60.5 UTC is GPS 1167264017.5, offset 17).
#ifndef KALDER_TOOL_LEAP_H
#define KALDER_TOOL_LEAP_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalder_tool {

// TAI - GPS: TAI was 19 s ahead of GPS time at the GPS epoch, and both count
// every second since.
constexpr int kTaiMinusGps = 19;

// How a list file is read: its whole text, or false with the reason in error
// (missing: there is no file at path). A list is a regular file of at most
// LeapTable::kMaxListBytes. The host's reader is cli/host_leap.h's, so that
// nothing here calls the system.
using LeapListReader =
    std::function<bool(const std::string& path, std::string& text, std::string& error, bool& missing)>;

// What the table is made from on this host: the system's list (nullptr for
// none), the reader, and where a warning goes (one line, without "kalder: ").
struct LeapHost {
  const char* systemList = nullptr;
  LeapListReader read;
  std::function<void(const std::string& line)> warn;
};

struct LeapEntry {
  std::int64_t utcUnix;  // first UTC second (since 1970-01-01) the offset holds
  int gpsMinusUtc;
};

// The offset at a UTC instant and the UTC milliseconds since 1970-01-01 around
// it that have the same one, [fromMs, toMs). A caller converting a stream of
// instants keeps the latest span and looks up only those outside it.
struct LeapSpan {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;  // fromMs: holds no instant
  int gpsMinusUtc = 0;
  bool Holds(std::int64_t utcMs) const { return utcMs >= fromMs && utcMs < toMs; }
};

class LeapTable {
public:
  // The entries known when this program was written (last: 2017-01-01, 18 s).
  static LeapTable BuiltIn();
  // Reads an IERS leap-second list. Returns false with a reason in error when the
  // file cannot be read, is not a regular file of at most kMaxListBytes, or holds
  // no valid entries (an empty table is never used).
  static bool ReadIers(const std::string& path, const LeapListReader& read, LeapTable& table, std::string& error);
  // Parses the text of such a list; line numbers in error count from 1.
  static bool ParseIers(const std::string& text, LeapTable& table, std::string& error);

  // GPS - UTC in force at a UTC instant given as seconds since 1970-01-01 UTC.
  // Before the first entry: the first entry's offset (there is no earlier rule).
  int AtUtc(double utcUnix) const;
  // The span of AtUtc's offset around a UTC instant in milliseconds since 1970.
  LeapSpan SpanAtUtc(std::int64_t utcMs) const;
  // The same for an instant given on the GPS scale (seconds since the GPS epoch):
  // each entry starts at its UTC second plus its own offset on that scale.
  int AtGps(double gpsSeconds) const;

  // True when gpsSeconds, with the offset AtGps gives for it, is an inserted
  // second: UTC reads 23:59:60 there.
  bool InLeapSecond(double gpsSeconds) const;

  const std::vector<LeapEntry>& Entries() const { return m_entries; }
  // The "#@" line: first UTC second (since 1970) the table is no longer valid
  // for. False when the list has no such line.
  bool Expiry(std::int64_t& utcUnix) const {
    utcUnix = m_expiresUnix;
    return m_hasExpiry;
  }

  static constexpr long kMaxListBytes = 1L << 20;  // IERS lists are about 5 KiB

private:
  std::vector<LeapEntry> m_entries;  // strictly increasing utcUnix, never empty once built
  bool m_hasExpiry = false;
  std::int64_t m_expiresUnix = 0;
};

// Where a row's GPS-UTC offset came from; LeapSourceName() is the text the rows
// print: "fixed", "list", "built-in", "expired" (the list's last offset, used
// past the list's expiry) or "receiver" (the count the receiver reports valid:
// gps/receiver_leap.h).
enum class LeapSource { Fixed, List, BuiltIn, Expired, Receiver };
std::string_view LeapSourceName(LeapSource source);

// What the user chose with --leap and --leap-file: a fixed offset, or the table
// (system list when readable, else built-in). Source() says which; SourceAt()
// says Expired instead for an instant at or after the table's expiry, and the
// first time it does so gives the host a warning of two lines (the list named by
// its path, and what that means for the offset).
class LeapChoice {
public:
  // leapArg: nullptr or "auto" for the table, else an integer offset.
  // leapFile: nullptr for the system list (silently optional), else a list that
  // must be readable (RuntimeError otherwise). A system list that exists but does
  // not parse gives a one-line warning and the built-in table.
  static LeapChoice Make(const char* leapArg, const char* leapFile, const LeapHost& host);

  int AtUtc(double utcUnix) const { return m_fixed ? m_value : m_table.AtUtc(utcUnix); }
  LeapSpan SpanAtUtc(std::int64_t utcMs) const;
  int AtGps(double gpsSeconds) const { return m_fixed ? m_value : m_table.AtGps(gpsSeconds); }
  bool InLeapSecond(double gpsSeconds) const {
    return !m_fixed && m_table.InLeapSecond(gpsSeconds);
  }
  LeapSource Source() const { return m_source; }
  // The first UTC second (since 1970) SourceAt names Expired; false when none is.
  bool Expiry(std::int64_t& utcUnix) const { return !m_fixed && m_table.Expiry(utcUnix); }
  // What warnings call it: "--leap", "the leap-second list PATH" or "the
  // built-in leap-second table".
  const std::string& Name() const { return m_name; }
  // warn false: a row whose date is only the host's guess, which must not raise
  // the warning on its own.
  LeapSource SourceAt(double utcUnix, bool warn = true) const;

private:
  bool m_fixed = false;
  int m_value = 0;
  LeapTable m_table;
  LeapSource m_source = LeapSource::BuiltIn;
  std::string m_name;  // Name()
  std::string m_file;  // a list's path, which names it in the expiry warning
  std::function<void(const std::string&)> m_warn;
  mutable bool m_warned = false;
};

}  // namespace kalder_tool

#endif
