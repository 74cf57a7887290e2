// kalder time: one instant in every form the library knows.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <kalder/CENTime.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "gps/leap.h"
#include "gps/sentence.h"
#include "gps/timerow.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder time [OPTION]...\n"
    "Show one instant as GPS week, seconds of week, GPS seconds, UTC (ISO 8601) and\n"
    "the leap offset GPS-UTC. Without an instant option: now, from the system clock.\n"
    "\n"
    "  -g, --gps WEEK SOW       GPS week and seconds of week (the week counts on from\n"
    "                           1980-01-06, it is not taken modulo 1024)\n"
    "  -u, --utc DATE-TIME      UTC as YYYY-MM-DDTHH:MM:SS[.fff][Z]\n"
    "  -n, --nmea HHMMSS[.ss] [DDMMYY]\n"
    "                           NMEA 0183 time and date fields; without DDMMYY,\n"
    "                           today's UTC date\n"
    "      --leap N|auto        GPS-UTC in seconds; auto (default) reads the system's\n"
    "                           leap-second list, or the built-in table\n"
    "      --leap-file FILE     read this IERS leap-second list instead\n"
    "  -h, --help               show this help\n"
    "\n"
    "A negative seconds-of-week value must follow --:  kalder time --gps 2000 -- -1\n"
    "\n"
    "Examples:\n"
    "  kalder time --utc 2017-01-01T00:00:00.25\n"
    "  kalder time --gps 1930 18.25\n"
    "  kalder time --nmea 123519.25 230394 --leap 0\n";

enum LongOnly { kLeap = kLongOnly, kLeapFile };

// "YYYY-MM-DDTHH:MM:SS[.fff][Z]" (a space may stand for the T).
bool ParseIsoUtc(const std::string& s, int& year, int& month, int& day, int& hour, int& minute,
                 double& second) {
  auto digits = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int whole = 0;
  if (s.size() < 19 || !digits(0, 4, year) || s[4] != '-' || !digits(5, 2, month) ||
      s[7] != '-' || !digits(8, 2, day) || (s[10] != 'T' && s[10] != ' ') ||
      !digits(11, 2, hour) || s[13] != ':' || !digits(14, 2, minute) || s[16] != ':' ||
      !digits(17, 2, whole)) {
    return false;
  }
  std::size_t end = s.size();
  if (s[end - 1] == 'Z') --end;
  double fraction = 0.0;
  if (end > 19) {
    if (s[19] != '.' || end == 20) return false;
    std::string frac = "0" + s.substr(19, end - 19);
    for (std::size_t i = 2; i < frac.size(); ++i) {
      if (frac[i] < '0' || frac[i] > '9') return false;
    }
    fraction = std::strtod(frac.c_str(), nullptr);
  }
  second = whole + fraction;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int monthDays = month == 2 && leapYear ? 29 : kDays[month - 1];
  return day >= 1 && day <= monthDays && hour <= 23 && minute <= 59 && whole <= 60;
}

}  // namespace

int RunTime(int argc, char** argv) {
  static const OptionSpec kOptions[] = {
      {"gps", 'g', true, 'g'},
      {"utc", 'u', true, 'u'},
      {"nmea", 'n', true, 'n'},
      {"leap", 0, true, kLeap},
      {"leap-file", 0, true, kLeapFile},
  };
  enum class Mode { Now, Gps, Utc, Nmea } mode = Mode::Now;
  const char* instant = nullptr;
  const char* leapArg = nullptr;
  const char* leapFile = nullptr;
  int modes = 0;

  OptionRules rules;
  rules.negativeExample = "kalder time --gps 2000 -- -1";
  const int first = ParseOptions(argc, argv, kOptions, [&](int key, const char* value) {
    switch (key) {
      case 'g': mode = Mode::Gps; instant = value; ++modes; break;
      case 'u': mode = Mode::Utc; instant = value; ++modes; break;
      case 'n': mode = Mode::Nmea; instant = value; ++modes; break;
      case kLeap: leapArg = value; break;
      case kLeapFile: leapFile = value; break;
      default: break;
    }
  }, rules);
  if (first == kHelpAsked) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (modes > 1) throw UsageError("give only one of --gps, --utc and --nmea");
  // The operands that belong to --gps (SOW) and --nmea (DDMMYY).
  const int operands = argc - first;
  const int allowed = mode == Mode::Gps ? 1 : mode == Mode::Nmea ? 1 : 0;
  if (mode == Mode::Gps && operands < 1) throw UsageError("--gps: needs WEEK and SOW");
  if (operands > allowed) throw UsageError("unexpected argument '" + std::string(argv[first + allowed]) + "'");

  const LeapChoice leap = LeapChoice::Make(leapArg, leapFile);
  CENTime t;  // now, leap offset 0
  switch (mode) {
    case Mode::Now:
      ApplyLeap(t, leap);
      break;
    case Mode::Gps: {
      const int week = static_cast<int>(ParseInteger(instant, INT32_MIN, INT32_MAX, "--gps WEEK"));
      const double sow = ParseFiniteDouble(argv[first], "--gps SOW");
      t.SetTime(week, sow, 0);
      const int offset = leap.AtGps(t.GetGPSTime());
      t.SetTime(t.m_nWeek, t.m_dSecOfWeek, offset);
      break;
    }
    case Mode::Utc: {
      int year = 0, month = 0, day = 0, hour = 0, minute = 0;
      double second = 0.0;
      if (!ParseIsoUtc(instant, year, month, day, hour, minute, second)) {
        throw UsageError("--utc: expected YYYY-MM-DDTHH:MM:SS[.fff], not '" + Quoted(instant) + "'");
      }
      // Second 60 is a leap second, which the library cannot hold: it gets 59.
      const bool sixty = second >= 60.0;
      t.SetTimeUTC(day, month, year, hour, minute, sixty ? second - 1.0 : second, 0);
      ApplyLeap(t, leap, sixty);
      break;
    }
    case Mode::Nmea: {
      NmeaTime parsedTime;
      CivilDate parsedDate;
      if (!ParseNmeaTime(instant, parsedTime)) {
        throw UsageError("--nmea: expected HHMMSS[.ss], not '" + Quoted(instant) + "'");
      }
      const char* date = operands == 1 ? argv[first] : nullptr;
      if (date != nullptr && !ParseDdmmyy(date, parsedDate)) {
        throw UsageError("--nmea: expected a date DDMMYY, not '" + Quoted(date) + "'");
      }
      std::string time = instant;
      const bool sixty = time[4] == '6';  // ss is at most 60
      if (sixty) time.replace(4, 2, "59");
      t.SetTimeUTC_NMEA0183(time.c_str(), date);
      ApplyLeap(t, leap, sixty);
      break;
    }
  }
  // Every form from the value rounded to the digits shown, so that they agree:
  // 604799.9999 s is the next week's 0.000 s, not 604800.000.
  const CENTime shown = RoundedToMs(t, leap);
  std::printf("GPS week         %d\n", shown.m_nWeek);
  std::printf("seconds of week  %.3f\n", shown.m_dSecOfWeek);
  std::printf("GPS seconds      %.3f\n", shown.GetGPSTime());
  std::printf("UTC              %s\n", FormatUtc(shown, leap).c_str());
  std::printf("leap offset      %d (%s)\n", shown.m_nLeapSeconds,
              leap.SourceAt(UtcUnix(shown)).c_str());
  // Output that did not arrive (kalder time > /dev/full) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kalder: time: standard output: %s\n", std::strerror(errno));
    return kExitRuntime;
  }
  return kExitOk;
}

}  // namespace kalder_tool
