// kalder time: one instant in every form the library knows.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <kalder/CENTime.h>

#include "cli/chars.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/day_option.h"
#include "cli/decimal.h"
#include "cli/host_leap.h"
#include "cli/options.h"
#include "gps/leap.h"
#include "gps/sentence.h"
#include "gps/timerow.h"
#include "time/forms.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder time [OPTION]...\n"
    "Show one instant in every form: GPS week, seconds of week, GPS seconds, the\n"
    "week modulo 1024, UTC (ISO 8601), its day of the year and of the week, Unix\n"
    "seconds, the Modified Julian Date, the leap offset GPS-UTC, and the instant\n"
    "in TAI, Galileo System Time, BeiDou Time and GLONASS time. Without an\n"
    "instant option: now, from the system clock.\n"
    "\n"
    "  -g, --gps WEEK SOW       GPS week and seconds of week (the week counts on from\n"
    "                           1980-01-06, it is not taken modulo 1024)\n"
    "      --gps1024 WEEK SOW   a week modulo 1024 (0-1023), as old receivers send\n"
    "                           it: the full week is the latest one that begins\n"
    "                           before the --reference date ends\n"
    "      --reference YYYY-MM-DD  the date for --gps1024 (default: the host's UTC\n"
    "                           date)\n"
    "      --gst WEEK TOW       Galileo System Time: week (from 1999-08-22, GPS week\n"
    "                           1024; not modulo 4096) and time of week\n"
    "      --bdt WEEK SOW       BeiDou Time: week (from 2006-01-01) and seconds of\n"
    "                           week\n"
    "  -u, --utc YYYY-MM-DD[THH:MM:SS[.fff]][Z]\n"
    "                           UTC; a date alone is its midnight\n"
    "      --doy YYYY-DDD[THH:MM:SS[.fff]][Z]\n"
    "                           UTC by the day of the year, 001 to 365 (366)\n"
    "  -n, --nmea HHMMSS[.ss] [DDMMYY]\n"
    "                           NMEA 0183 time and date fields; without DDMMYY,\n"
    "                           today's UTC date\n"
    "      --unix SECONDS       seconds since 1970-01-01 UTC, 86400 to the day\n"
    "      --mjd DAYS           Modified Julian Date, days since 1858-11-17 UTC\n"
    "      --leap N|auto        GPS-UTC in seconds; auto (default) reads the system's\n"
    "                           leap-second list, or the built-in table\n"
    "      --leap-file FILE     read this IERS leap-second list instead\n"
    "  -h, --help               show this help\n"
    "\n"
    "The other time scales: TAI is GPS + 19 s, shown as a date. GST is GPS time\n"
    "with its weeks counted from GPS week 1024: GST week = GPS week - 1024, the\n"
    "same time of week. BDT is GPS - 14 s, its weeks counted from 2006-01-01\n"
    "00:00:00 UTC (GPS week 1356). GLONASS time is UTC + 3 h, shown as GLONASS\n"
    "counts it: the four-year interval N4 (1 from 1996 on), the day in it (1 to\n"
    "1461) and the time of day.\n"
    "\n"
    "Second 60 is only 23:59:60 of a day that the leap-second table ends with a\n"
    "leap second (also under --leap N); any other second 60 is refused. Unix\n"
    "seconds and the MJD read a leap second as the next day's first second, as\n"
    "POSIX does. The day of the week is shown, not read: it names no instant.\n"
    "An instant whose GPS week does not fit 32 bits is refused.\n"
    "A negative seconds-of-week value must follow --:  kalder time --gps 2000 -- -1\n"
    "\n"
    "Examples:\n"
    "  kalder time --utc 2017-01-01T00:00:00.25\n"
    "  kalder time --gps 1930 18.25\n"
    "  kalder time --gps1024 906 18.25 --reference 2017-06-01\n"
    "  kalder time --gst 906 18.25\n"
    "  kalder time --bdt 574 4.25\n"
    "  kalder time --doy 2016-366T23:59:60\n"
    "  kalder time --unix 1483228800.25\n"
    "  kalder time --nmea 123519.25 230394 --leap 0\n";

enum LongOnly { kLeap = kLongOnly, kLeapFile, kGps1024, kReference, kDoy, kUnix, kMjd, kGst, kBdt };

enum class Mode { Now, Gps, Gps1024, Gst, Bdt, Utc, Doy, Nmea, Unix, Mjd };

// A second 60 exists only where the leap-second table inserts one, whatever
// offset --leap fixes: the table is then the one --leap auto would read.
// sixty is the instant with second 59, as SetFromUtc and the NMEA setter leave it.
void CheckLeapSecond(const CENTime& sixty, const LeapChoice& leap, const char* leapFile,
                     const std::string& option, const std::string& text) {
  LeapChoice table;
  const LeapChoice* judge = &leap;
  if (leap.Source() == LeapSource::Fixed) {
    table = LeapChoice::Make(nullptr, leapFile, HostLeap());
    judge = &table;
  }
  CENTime t = sixty;
  ApplyLeap(t, *judge, true);
  if (judge->InLeapSecond(t.GetGPSTime())) return;
  const char* name = judge->Source() == LeapSource::BuiltIn ? "the built-in leap-second table"
                                                   : "the leap-second list";
  throw UsageError(option + ": no leap second at '" + Quoted(text) + "' in " + name +
                   ": second 60 is only 23:59:60 of a day that ends with one");
}

// The latest GPS week that begins before the end of the UTC date given as
// YYYY-MM-DD (nullptr: the host's date), so that an instant of that day is never
// taken for one 1024 weeks earlier, whatever its hour and the leap offset.
int ReferenceWeek(const char* text, const LeapChoice& leap) {
  UtcText day;
  if (text == nullptr) {
    int hour = 0, minute = 0;
    double second = 0.0;
    CENTime().GetTimeUTC(day.date.day, day.date.month, day.date.year, hour, minute, second);
  } else {
    std::string why;
    const UtcRead read = std::strlen(text) == 10 ? ParseCalendarUtc(text, day, &why) : UtcRead::Malformed;
    if (read == UtcRead::NoSuchDay) throw UsageError(NoSuchDayError("--reference", text, why));
    if (read != UtcRead::Read) {
      throw UsageError(std::string("--reference: expected a date YYYY-MM-DD, not '") + Quoted(text) + "'");
    }
  }
  day.date = AddDays(day.date, 1);
  CENTime end;
  SetFromUtc(day, end);
  ApplyLeap(end, leap);
  return end.m_dSecOfWeek > 0.0 ? end.m_nWeek : end.m_nWeek - 1;
}

}  // namespace

int RunTime(int argc, char** argv) {
  static const OptionSpec kOptions[] = {
      {"gps", 'g', true, 'g'},
      {"gps1024", 0, true, kGps1024},
      {"gst", 0, true, kGst},
      {"bdt", 0, true, kBdt},
      {"reference", 0, true, kReference},
      {"utc", 'u', true, 'u'},
      {"doy", 0, true, kDoy},
      {"nmea", 'n', true, 'n'},
      {"unix", 0, true, kUnix},
      {"mjd", 0, true, kMjd},
      {"leap", 0, true, kLeap},
      {"leap-file", 0, true, kLeapFile},
  };
  Mode mode = Mode::Now;
  const char* instant = nullptr;
  const char* reference = nullptr;
  const char* leapArg = nullptr;
  const char* leapFile = nullptr;
  int modes = 0;
  const auto choose = [&](Mode m, const char* value) {
    mode = m;
    instant = value;
    ++modes;
  };

  OptionRules rules;
  rules.negativeExample = "kalder time --gps 2000 -- -1";
  const int first = ParseOptions(argc, argv, kOptions, [&](int key, const char* value) {
    switch (key) {
      case 'g': choose(Mode::Gps, value); break;
      case kGps1024: choose(Mode::Gps1024, value); break;
      case kGst: choose(Mode::Gst, value); break;
      case kBdt: choose(Mode::Bdt, value); break;
      case 'u': choose(Mode::Utc, value); break;
      case kDoy: choose(Mode::Doy, value); break;
      case 'n': choose(Mode::Nmea, value); break;
      case kUnix: choose(Mode::Unix, value); break;
      case kMjd: choose(Mode::Mjd, value); break;
      case kReference: reference = value; break;
      case kLeap: leapArg = value; break;
      case kLeapFile: leapFile = value; break;
      default: break;
    }
  }, rules);
  if (first == kHelpAsked) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (modes > 1) {
    throw UsageError("give only one of --gps, --gps1024, --gst, --bdt, --utc, --doy, --nmea, --unix and --mjd");
  }
  if (reference != nullptr && mode != Mode::Gps1024) {
    throw UsageError("--reference: only with --gps1024");
  }
  // The operands that belong to --gps, --gps1024, --gst and --bdt (the time of
  // week) and --nmea (DDMMYY).
  const bool weekAndSow = mode == Mode::Gps || mode == Mode::Gps1024 || mode == Mode::Gst || mode == Mode::Bdt;
  const char* const weekOption = mode == Mode::Gps     ? "--gps"
                                 : mode == Mode::Gps1024 ? "--gps1024"
                                 : mode == Mode::Gst     ? "--gst"
                                                         : "--bdt";
  const int operands = argc - first;
  const int allowed = weekAndSow || mode == Mode::Nmea ? 1 : 0;
  if (weekAndSow && operands < 1) {
    throw UsageError(std::string(weekOption) + (mode == Mode::Gst ? ": needs WEEK and TOW" : ": needs WEEK and SOW"));
  }
  if (operands > allowed) throw UsageError("unexpected argument '" + std::string(argv[first + allowed]) + "'");

  const LeapChoice leap = LeapChoice::Make(leapArg, leapFile, HostLeap());
  CENTime t;  // now, leap offset 0
  switch (mode) {
    case Mode::Now:
      ApplyLeap(t, leap);
      break;
    case Mode::Gps:
    case Mode::Gps1024:
    case Mode::Gst:
    case Mode::Bdt: {
      const std::string option = weekOption;
      std::int64_t week = 0;
      if (mode == Mode::Gps1024) {
        const int tenBits = static_cast<int>(ParseInteger(instant, 0, 1023, "--gps1024 WEEK"));
        week = FullWeek(tenBits, ReferenceWeek(reference, leap));
      } else {
        week = ParseInteger(instant, INT32_MIN, INT32_MAX, option + " WEEK");
      }
      const double sow = ParseDecimalOption(argv[first], option + (mode == Mode::Gst ? " TOW" : " SOW"));
      const bool fits = mode == Mode::Gst   ? SetFromGstWeek(week, sow, t)
                        : mode == Mode::Bdt ? SetFromBdtWeek(week, sow, t)
                                            : SetFromGpsWeek(week, sow, t);
      if (!fits) {
        throw UsageError(option + ": '" + Quoted(instant) + " " + Quoted(argv[first]) +
                         "' is out of range (its GPS week would not fit 32 bits)");
      }
      const int offset = leap.AtGps(t.GetGPSTime());
      t.SetTime(t.m_nWeek, t.m_dSecOfWeek, offset);
      break;
    }
    case Mode::Utc:
    case Mode::Doy: {
      UtcText utc;
      std::string why;
      const UtcRead read =
          mode == Mode::Utc ? ParseCalendarUtc(instant, utc, &why) : ParseOrdinalUtc(instant, utc, &why);
      const std::string option = mode == Mode::Utc ? "--utc" : "--doy";
      if (read == UtcRead::NoSuchDay) throw UsageError(NoSuchDayError(option, instant, why));
      if (read != UtcRead::Read) {
        throw UsageError(option + ": expected " +
                         (mode == Mode::Utc ? "YYYY-MM-DD" : "YYYY-DDD") +
                         "[THH:MM:SS[.fff]], not '" + Quoted(instant) + "'");
      }
      // Second 60 is a leap second, which the library cannot hold: it gets 59.
      SetFromUtc(utc, t);
      if (utc.SecondSixty()) CheckLeapSecond(t, leap, leapFile, option, instant);
      ApplyLeap(t, leap, utc.SecondSixty());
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
        const std::string d = date;
        bool digits = d.size() == 6;
        for (char c : d) digits = digits && IsDigit(c);
        if (digits) {
          const CivilDate fields{YearOfTwoDigits(std::stoi(d.substr(4, 2))), std::stoi(d.substr(2, 2)),
                                 std::stoi(d.substr(0, 2))};
          throw UsageError(NoSuchDayError("--nmea", d, NoSuchDay(fields)));
        }
        throw UsageError("--nmea: expected a date DDMMYY, not '" + Quoted(date) + "'");
      }
      std::string time = instant;
      const bool sixty = parsedTime.second == 60;
      if (sixty) time.replace(4, 2, "59");
      t.SetTimeUTC_NMEA0183(time.c_str(), date);
      if (sixty) {
        CheckLeapSecond(t, leap, leapFile, "--nmea",
                        date != nullptr ? std::string(instant) + " " + date : std::string(instant));
      }
      ApplyLeap(t, leap, sixty);
      break;
    }
    case Mode::Unix:
    case Mode::Mjd: {
      const std::string option = mode == Mode::Unix ? "--unix" : "--mjd";
      const double value = ParseDecimalOption(instant, option);
      if (!(mode == Mode::Unix ? SetFromUnix(value, t) : SetFromMjd(value, t))) {
        throw UsageError(option + ": '" + Quoted(instant) +
                         "' is out of range (its GPS week would not fit 32 bits)");
      }
      ApplyLeap(t, leap);
      break;
    }
  }
  // Every form from the value rounded to the digits shown, so that they agree:
  // 604799.9999 s is the next week's 0.000 s, not 604800.000.
  const CENTime shown = RoundedToMs(t, leap);
  const OtherForms forms = OtherFormsOf(shown, leap.InLeapSecond(shown.GetGPSTime()));
  std::printf("GPS week         %d\n", shown.m_nWeek);
  std::printf("seconds of week  %.3f\n", shown.m_dSecOfWeek);
  std::printf("GPS seconds      %.3f\n", shown.GetGPSTime());
  std::printf("week mod 1024    %d (rollover %d)\n", forms.tenBitWeek, forms.rollovers);
  std::printf("UTC              %s\n", FormatUtc(shown, leap).c_str());
  std::printf("day of year      %s\n", forms.ordinalDate.c_str());
  std::printf("day of week      %s\n", forms.dayOfWeek.c_str());
  std::printf("Unix seconds     %s\n", forms.unixSeconds.c_str());
  std::printf("MJD              %s\n", forms.mjd.c_str());
  const std::string_view source = LeapSourceName(leap.SourceAt(UtcUnix(shown)));
  std::printf("leap offset      %d (%.*s)\n", shown.m_nLeapSeconds, static_cast<int>(source.size()), source.data());
  std::printf("TAI              %s\n", forms.tai.c_str());
  std::printf("GST week, TOW    %s\n", forms.gst.c_str());
  std::printf("BDT week, SOW    %s\n", forms.bdt.c_str());
  std::printf("GLONASS time     %s\n", forms.glonass.c_str());
  // Output that did not arrive (kalder time > /dev/full) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kalder: time: standard output: %s\n", std::strerror(errno));
    return kExitRuntime;
  }
  return kExitOk;
}

}  // namespace kalder_tool
