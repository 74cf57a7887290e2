#include "gps/leap.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <kalder/CENTime.h>

#include "cli/cli.h"
#include "gps/calendar.h"

namespace kalder_tool {
namespace {

// 1900-01-01 to 1970-01-01: 70 years, 17 of them leap: (70 * 365 + 17) * 86400.
constexpr std::int64_t kNtpToUnix = 2208988800;
static_assert(kNtpToUnix == (70LL * 365 + 17) * 86400, "NTP epoch offset");
// GPS epoch 1980-01-06 in Unix seconds.
constexpr std::int64_t kGpsEpochUnix = static_cast<std::int64_t>(CENTime::GPS_EPOCH_UNIX);

// NTP second of each step and TAI - UTC from it (IERS Bulletin C, 1972 to 2017).
constexpr struct {
  std::int64_t ntp;
  int taiMinusUtc;
} kBuiltIn[] = {
    {2272060800, 10}, {2287785600, 11}, {2303683200, 12}, {2335219200, 13},
    {2366755200, 14}, {2398291200, 15}, {2429913600, 16}, {2461449600, 17},
    {2492985600, 18}, {2524521600, 19}, {2571782400, 20}, {2603318400, 21},
    {2634854400, 22}, {2698012800, 23}, {2776982400, 24}, {2840140800, 25},
    {2871676800, 26}, {2918937600, 27}, {2950473600, 28}, {2982009600, 29},
    {3029443200, 30}, {3076704000, 31}, {3124137600, 32}, {3345062400, 33},
    {3439756800, 34}, {3550089600, 35}, {3644697600, 36}, {3692217600, 37},
};
// The "#@" expiry of the list those entries were taken from: 2026-06-28.
constexpr std::int64_t kBuiltInExpiryNtp = 3991593600;

enum class Number { Read, Missing, TooLarge };

// The unsigned decimal number after the blanks from at (no sign), with at moved
// past it. Read into 64 bits with the overflow seen, so that a range check after
// it is never fooled by a value that wrapped.
Number ReadNumber(const std::string& line, std::size_t& at, std::uint64_t& value) {
  at = line.find_first_not_of(" \t", at);
  if (at == std::string::npos) return Number::Missing;
  const char* end = line.data() + line.size();
  const auto [stop, problem] = std::from_chars(line.data() + at, end, value);
  if (problem == std::errc::result_out_of_range) return Number::TooLarge;
  if (problem != std::errc()) return Number::Missing;
  at = static_cast<std::size_t>(stop - line.data());
  return Number::Read;
}

// 1972 to the year 2200, for the steps and the expiry alike.
constexpr std::uint64_t kFirstNtp = 2272060800;
constexpr std::uint64_t kLastNtp = 9467107200;

}  // namespace

LeapTable LeapTable::BuiltIn() {
  LeapTable table;
  for (const auto& e : kBuiltIn) {
    table.m_entries.push_back({e.ntp - kNtpToUnix, e.taiMinusUtc - kTaiMinusGps});
  }
  table.m_hasExpiry = true;
  table.m_expiresUnix = kBuiltInExpiryNtp - kNtpToUnix;
  return table;
}

bool LeapTable::ParseIers(const std::string& text, LeapTable& table, std::string& error) {
  LeapTable parsed;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#@", 0) == 0) {
      // "#@ NTP-seconds": the expiry. Anything else after "#@" is an error.
      std::size_t at = 2;
      std::uint64_t ntp = 0;
      if (ReadNumber(line, at, ntp) != Number::Read ||
          line.find_first_not_of(" \t", at) != std::string::npos || ntp < kFirstNtp || ntp > kLastNtp) {
        error = "line " + std::to_string(lineNumber) + " is not '#@ NTP-seconds'";
        return false;
      }
      parsed.m_hasExpiry = true;
      parsed.m_expiresUnix = static_cast<std::int64_t>(ntp) - kNtpToUnix;
      continue;
    }
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // "NTP-seconds TAI-UTC [# comment]": two unsigned integers.
    std::size_t at = first;
    std::uint64_t ntp = 0, tai = 0;
    Number read = ReadNumber(line, at, ntp);
    if (read == Number::Read && (at == line.size() || (line[at] != ' ' && line[at] != '\t'))) {
      read = Number::Missing;  // the two numbers must be apart
    }
    if (read == Number::Read) read = ReadNumber(line, at, tai);
    if (read == Number::Missing) {
      error = "line " + std::to_string(lineNumber) + " is not 'NTP-seconds TAI-UTC'";
      return false;
    }
    const auto more = line.find_first_not_of(" \t", at);
    if (read == Number::Read && more != std::string::npos && line[more] != '#') {
      error = "line " + std::to_string(lineNumber) + " has text after TAI-UTC";
      return false;
    }
    // Offsets as the rotation of the Earth allows.
    if (read == Number::TooLarge || ntp < kFirstNtp || ntp > kLastNtp || tai > 1000) {
      error = "line " + std::to_string(lineNumber) + " is out of range";
      return false;
    }
    const std::int64_t unix = static_cast<std::int64_t>(ntp) - kNtpToUnix;
    if (!parsed.m_entries.empty() && unix <= parsed.m_entries.back().utcUnix) {
      error = "line " + std::to_string(lineNumber) + " is not later than the line before";
      return false;
    }
    parsed.m_entries.push_back({unix, static_cast<int>(tai) - kTaiMinusGps});
  }
  if (parsed.m_entries.empty()) {
    error = "no leap-second entries";
    return false;
  }
  table = std::move(parsed);
  return true;
}

bool LeapTable::ReadIers(const std::string& path, const LeapListReader& read, LeapTable& table, std::string& error) {
  std::string text;
  bool missing = false;
  return read(path, text, error, missing) && ParseIers(text, table, error);
}

int LeapTable::AtUtc(double utcUnix) const {
  if (m_entries.empty()) return 0;
  // The entries begin in increasing order: the last one begun holds.
  const auto next = std::upper_bound(m_entries.begin(), m_entries.end(), utcUnix,
                                     [](double t, const LeapEntry& e) { return t < static_cast<double>(e.utcUnix); });
  return next == m_entries.begin() ? next->gpsMinusUtc : (next - 1)->gpsMinusUtc;
}

LeapSpan LeapTable::SpanAtUtc(std::int64_t utcMs) const {
  if (m_entries.empty()) return {INT64_MIN, INT64_MAX, 0};
  const auto next = std::upper_bound(m_entries.begin(), m_entries.end(), utcMs,
                                     [](std::int64_t t, const LeapEntry& e) { return t < e.utcUnix * 1000; });
  LeapSpan span;
  span.fromMs = next == m_entries.begin() ? INT64_MIN : (next - 1)->utcUnix * 1000;
  span.toMs = next == m_entries.end() ? INT64_MAX : next->utcUnix * 1000;
  span.gpsMinusUtc = next == m_entries.begin() ? next->gpsMinusUtc : (next - 1)->gpsMinusUtc;
  return span;
}

int LeapTable::AtGps(double gpsSeconds) const {
  if (m_entries.empty()) return 0;
  int offset = m_entries.front().gpsMinusUtc;
  for (const auto& e : m_entries) {
    const double start = static_cast<double>(e.utcUnix - kGpsEpochUnix + e.gpsMinusUtc);
    if (gpsSeconds >= start) offset = e.gpsMinusUtc;
  }
  return offset;
}

bool LeapTable::InLeapSecond(double gpsSeconds) const {
  // The first entry that has not begun on the GPS scale; gpsSeconds is inside its
  // inserted second when UTC by the offset before it has reached the step.
  for (std::size_t i = 1; i < m_entries.size(); ++i) {
    const LeapEntry& e = m_entries[i];
    const double start = static_cast<double>(e.utcUnix - kGpsEpochUnix + e.gpsMinusUtc);
    if (gpsSeconds >= start) continue;
    const int before = m_entries[i - 1].gpsMinusUtc;
    return e.gpsMinusUtc > before &&
           gpsSeconds - before >= static_cast<double>(e.utcUnix - kGpsEpochUnix);
  }
  return false;
}

std::string_view LeapSourceName(LeapSource source) {
  // Asked for every row: a table, not a jump.
  static constexpr std::string_view kNames[] = {"fixed", "list", "built-in", "expired", "receiver"};
  const auto at = static_cast<std::size_t>(source);
  return at < sizeof kNames / sizeof kNames[0] ? kNames[at] : "?";
}

LeapSpan LeapChoice::SpanAtUtc(std::int64_t utcMs) const {
  if (m_fixed) return {INT64_MIN, INT64_MAX, m_value};
  return m_table.SpanAtUtc(utcMs);
}

LeapSource LeapChoice::SourceAt(double utcUnix, bool warn) const {
  std::int64_t expiry = 0;
  if (m_fixed || !m_table.Expiry(expiry) || utcUnix < static_cast<double>(expiry)) return m_source;
  if (warn && !m_warned) {
    m_warned = true;
    // Two lines, each within 80 columns for the system's list (named by its
    // path alone), which a machine whose list has expired shows on every run.
    if (m_warn) {
      m_warn("warning: " + (m_file.empty() ? m_name : m_file) + " expired on " + UtcDateText(expiry) + ";");
      m_warn("GPS-UTC after that is its last offset, a guess (marked 'expired')");
    }
  }
  return LeapSource::Expired;
}

LeapChoice LeapChoice::Make(const char* leapArg, const char* leapFile, const LeapHost& host) {
  LeapChoice choice;
  choice.m_warn = host.warn;
  if (leapArg != nullptr && std::strcmp(leapArg, "auto") != 0) {
    choice.m_fixed = true;
    choice.m_value = static_cast<int>(ParseInteger(leapArg, -1000, 1000, "--leap"));
    choice.m_source = LeapSource::Fixed;
    choice.m_name = "--leap";
    return choice;
  }
  std::string error;
  if (leapFile != nullptr) {
    if (!LeapTable::ReadIers(leapFile, host.read, choice.m_table, error)) {
      throw RuntimeError(std::string(leapFile) + ": " + error);
    }
    choice.m_source = LeapSource::List;
    choice.m_file = leapFile;
    choice.m_name = std::string("the leap-second list ") + leapFile;
    return choice;
  }
  const char* systemList = host.systemList;
  std::string text;
  bool missing = true;
  if (systemList != nullptr && host.read(systemList, text, error, missing) &&
      LeapTable::ParseIers(text, choice.m_table, error)) {
    choice.m_source = LeapSource::List;
    choice.m_file = systemList;
    choice.m_name = std::string("the leap-second list ") + systemList;
    return choice;
  }
  // A system without the list has the built-in table silently.
  if (systemList != nullptr && !missing && host.warn) {
    host.warn(std::string(systemList) + ": " + error + "; using the built-in leap-second table");
  }
  choice.m_table = LeapTable::BuiltIn();
  choice.m_source = LeapSource::BuiltIn;
  choice.m_name = "the built-in leap-second table";
  return choice;
}

}  // namespace kalder_tool
