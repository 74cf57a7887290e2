// kalder monitor: a receiver host's read loop over one NMEA 0183 source.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include <kalder/CENTime.h>
#include <kalder/CStatusLog.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/day_option.h"
#include "cli/host_leap.h"
#include "cli/options.h"
#include "common/console.h"
#include "common/log_line.h"
#include "gps/dater.h"
#include "gps/leap.h"
#include "gps/receiver_leap.h"
#include "gps/scanner.h"
#include "gps/timerow.h"
#include "gps/ubx.h"
#include "gps/ubx_row.h"
#include "io/baud.h"
#include "io/live.h"
#include "io/net_address.h"
#include "io/reconnect.h"
#include "io/source.h"
#include "loop/event_loop.h"
#include "loop/writer.h"
#include "monitor/linelog.h"
#include "monitor/log_check.h"
#include "monitor/offsets.h"
#include "monitor/output.h"
#include "monitor/clock_feed.h"
#include "data/sample.h"
#include "gps/rollover.h"
#include "system/refclock_socket.h"
#include "system/host.h"
#include "system/ntp_shm.h"
#include "system/stop.h"
#include "system/stream.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder monitor [OPTION]... [SOURCE]\n"
    "Read an NMEA 0183 stream, log it line by line, and print one row per sentence\n"
    "that carries a time (RMC, GGA, GLL, GNS, ZDA): UTC, GPS week, seconds of week,\n"
    "GPS seconds, the leap offset applied, and whether the receiver had a fix.\n"
    "UBX and RTCM 3 frames among the sentences are counted and logged; the UBX\n"
    "messages NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT and TIM-TP give a row each too.\n"
    "\n"
    "SOURCE is a serial device (raw 8N1 and locked for the run), a capture file, a\n"
    "FIFO, - for standard input, tcp:HOST:PORT (a receiver or bridge serving NMEA\n"
    "over TCP) or udp:[HOST]:PORT (datagrams to that local address; every address\n"
    "when HOST is left out). Without SOURCE the built-in sample capture is\n"
    "replayed.\n"
    "\n"
    "  -b, --baud N         serial speed (default 4800); ignored for files and FIFOs\n"
    "  -p, --port 1|2       tag logged traffic <COM1> (default) or <COM2>\n"
    "  -x, --hex            log blocks as hexadecimal bytes instead of text\n"
    "  -l, --log FILE       log file, appended to (default kalder.log)\n"
    "      --fresh          empty the log file first\n"
    "      --no-log         do not log the traffic\n"
    "      --echo           put the library's console lines on standard error\n"
    "                       instead of the console socket, where 'kalder console'\n"
    "                       shows them (sets KALDER_CONSOLE=stderr)\n"
    "  -f, --format FORMAT  table (default, aligned, within 80 columns), tsv or jsonl\n"
    "      --wide           the table with every column (tsv and jsonl have them all)\n"
    "      --leap N|auto    GPS-UTC in seconds; auto (default) reads the system's\n"
    "                       leap-second list, or the built-in table when it is absent\n"
    "      --leap-file FILE read this IERS leap-second list instead\n"
    "      --date YYYY-MM-DD  the date of time-only sentences until a dated one\n"
    "                       comes (default: the host's UTC date)\n"
    "      --reference YYYY-MM-DD  the UTC day the rollover check compares with\n"
    "                       (default: the host's clock when each row is read)\n"
    "      --fix-rollover   move rollover dates on by their 1024-week cycles\n"
    "      --shm UNIT       write one sample per epoch with a fix into NTP SHM\n"
    "                       segment UNIT (0-255), for chronyd or ntpd; live\n"
    "                       sources only\n"
    "      --sock PATH      send one sample per epoch with a fix to chrony's SOCK\n"
    "                       refclock socket PATH (chronyd, ntpd-rs); live sources\n"
    "                       only; Linux only\n"
    "      --live           the source is a receiver sending now, whatever it\n"
    "                       looks like (a pipe from a program that reads one)\n"
    "      --capture        the source is a recording: no OFFSET, no rollover\n"
    "                       check against the host's clock, no default log\n"
    "      --reconnect      when a live tcp: source, device or FIFO ends or fails,\n"
    "                       open it again, after 1 s, then twice as long after\n"
    "                       each opening that fails, 8 s at most, until stopped\n"
    "  -h, --help           show this help\n"
    "\n"
    "GGA, GLL and GNS carry no date: they take the date of the latest RMC or ZDA,\n"
    "a day on or back when midnight came between them (DATE 'carried'); before any,\n"
    "--date ('given') or the host's date ('host'); in a recording, the first date\n"
    "that follows, counted back ('following'). Rows are held until their epoch\n"
    "is complete. VALID is the receiver's fix status; OFFSET (live sources only) is\n"
    "the host clock minus the sentence's time, in ms, when it was read. Suspect\n"
    "dates: 'before-epoch' (a boot default before 1980-01-06) and 'rollover'\n"
    "(whole 1024-week cycles before the reference, to within a day: a wrapped week\n"
    "counter). A live source's rows are checked against the host's clock, the\n"
    "built-in capture's against the day it was made, a recording's only against\n"
    "--reference. No sample more than a day from the host's clock reaches --shm or\n"
    "--sock.\n"
    "\n"
    "UBX rows: SENTENCE UBX-NAV-TIMEGPS (VALID: towValid and weekValid),\n"
    "UBX-NAV-TIMEUTC (validTOW, validWKN and validUTC), UBX-NAV-PVT (validDate and\n"
    "validTime), UBX-TIM-TP (always valid; the time of the next pulse; none in a\n"
    "GNSS time base other than GPS). A leap count the receiver says is valid\n"
    "(NAV-TIMEGPS leapSValid, NAV-TIMELS validCurrLs not from the firmware's\n"
    "default) is every row's LEAP, FROM 'receiver', unless --leap N is given; a\n"
    "count that disagrees with the table, or a firmware default, is warned of once.\n"
    "NAV-TIMELS's announced leap second feeds --shm and --sock.\n"
    "\n"
    "The table shows LINE, SENTENCE, UTC, WEEK, SOW and FLAGS, four letters: the\n"
    "date's source (DATE's first letter: s sentence, c carried, g given, h host,\n"
    "f following), the fix (A valid, V invalid, - none in the sentence), the\n"
    "checksum (* checked, - none sent) and the suspect date (- none, b before-epoch,\n"
    "r rollover, f fixed by --fix-rollover), as in 'sA*-'. With --wide, and in tsv\n"
    "and jsonl, every column: also GPS SECONDS, LEAP and its source (FROM), DATE,\n"
    "VALID, CHECK, OFFSET and SUSPECT; tsv and jsonl add the row's byte offset\n"
    "(offset), and TACC_NS and QERR_PS, the accuracy and pulse quantisation error\n"
    "a UBX message states (empty, or null, where it has none).\n"
    "\n"
    "Stops at the end of input, or on SIGINT, SIGTERM, SIGHUP or SIGQUIT, and\n"
    "prints a summary to standard error. A live source that ends (a TCP peer\n"
    "closes, a terminal hangs up, a device goes away) ends the run as a failure,\n"
    "for a supervisor to start it again, unless --reconnect opens it again.\n"
    "Exit status: 0 when a recording is done or the run is stopped, 1 when a live\n"
    "source ended or failed, the source or log cannot be used or the log lost\n"
    "data, 2 for a bad command line.\n"
    "\n"
    "Examples:\n"
    "  kalder monitor                          the built-in capture\n"
    "  kalder monitor --baud 9600 /dev/ttyUSB0\n"
    "  kalder monitor --format tsv --no-log capture.nmea\n"
    "  gpspipe -r | kalder monitor --live -\n"
    "  kalder monitor --reconnect --shm 8 tcp:192.168.1.20:10110\n"
    "  kalder console     (in another terminal: the logged lines, live)\n";

enum LongOnly {
  kFresh = kLongOnly, kNoLog, kLeap, kLeapFile, kDate, kReference, kFixRollover, kEcho, kWide, kShm, kSock, kLive, kCapture,
  kReconnect
};

// No byte for this long: held rows and a held log line go out.
constexpr auto kIdle = std::chrono::milliseconds(200);
// Rows this far ahead of their reader: the source waits.
constexpr std::size_t kRowsAhead = 1 << 20;
// Rows go to the output in pieces of about this much: few writes, little held.
constexpr std::size_t kRowsPiece = 16 * 1024;
// Each kind of complaint is printed this many times, then only counted.
constexpr std::uint64_t kComplaintsShown = 10;

struct Options {
  long baud = 4800;
  bool port1 = true;
  bool hex = false;
  std::string logPath = "kalder.log";
  bool logGiven = false;
  bool fresh = false;
  bool logging = true;
  bool echo = false;
  Format format = Format::Table;
  bool wide = false;  // --wide: the table with every column
  const char* leapArg = nullptr;
  const char* leapFile = nullptr;
  bool haveDate = false;      // --date given
  CivilDate date;
  bool haveReference = false;  // --reference given
  CivilDate reference;
  bool fixRollover = false;
  LiveChoice liveChoice = LiveChoice::Guess;  // --live, --capture
  bool live = false;   // the source is a receiver sending now (RunMonitor)
  bool shm = false;  // --shm UNIT
  int shmUnit = 0;
  std::string sockPath;  // --sock PATH
  bool reconnect = false;
  const char* source = nullptr;
};

Options ParseOptions(int argc, char** argv, bool& help) {
  static const OptionSpec kOptions[] = {
      {"baud", 'b', true, 'b'},
      {"port", 'p', true, 'p'},
      {"hex", 'x', false, 'x'},
      {"log", 'l', true, 'l'},
      {"fresh", 0, false, kFresh},
      {"no-log", 0, false, kNoLog},
      {"echo", 0, false, kEcho},
      {"format", 'f', true, 'f'},
      {"leap", 0, true, kLeap},
      {"leap-file", 0, true, kLeapFile},
      {"date", 0, true, kDate},
      {"reference", 0, true, kReference},
      {"fix-rollover", 0, false, kFixRollover},
      {"wide", 0, false, kWide},
      {"shm", 0, true, kShm},
      {"sock", 0, true, kSock},
      {"live", 0, false, kLive},
      {"capture", 0, false, kCapture},
      {"reconnect", 0, false, kReconnect},
  };
  Options o;
  const int first = ParseOptions(argc, argv, kOptions, [&o](int key, const char* value) {
    switch (key) {
      case 'b': o.baud = ParseBaud(value); break;
      case 'p': o.port1 = ParseInteger(value, 1, 2, "--port") == 1; break;
      case 'x': o.hex = true; break;
      case 'l':
        o.logPath = value;
        o.logGiven = true;
        break;
      case kFresh: o.fresh = true; break;
      case kNoLog: o.logging = false; break;
      case kEcho: o.echo = true; break;
      case 'f':
        if (!ParseFormat(value, o.format)) {
          throw UsageError("--format: expected table, tsv or jsonl, not '" + Quoted(value) + "'");
        }
        break;
      case kLeap: o.leapArg = value; break;
      case kLeapFile: o.leapFile = value; break;
      case kDate:
        o.date = ParseDayOption(value, "--date");
        o.haveDate = true;
        break;
      case kReference:
        o.reference = ParseDayOption(value, "--reference");
        o.haveReference = true;
        break;
      case kFixRollover: o.fixRollover = true; break;
      case kWide: o.wide = true; break;
      case kLive:
      case kCapture: {
        const LiveChoice choice = key == kLive ? LiveChoice::Live : LiveChoice::Capture;
        if (o.liveChoice != LiveChoice::Guess && o.liveChoice != choice) {
          throw UsageError("--live and --capture contradict each other");
        }
        o.liveChoice = choice;
        break;
      }
      case kShm:
        o.shm = true;
        o.shmUnit = static_cast<int>(ParseInteger(value, 0, kNtpShmMaxUnit, "--shm"));
        break;
      case kReconnect: o.reconnect = true; break;
      case kSock:
        if (const char* unsupported = RefclockSocketUnsupported()) throw UsageError(unsupported);
        if (*value == '\0') throw UsageError("--sock: expected the path of a socket");
        o.sockPath = value;
        break;
      default: break;
    }
  });
  help = first == kHelpAsked;
  if (help) return o;
  if (!o.logging && o.logGiven) throw UsageError("--no-log and --log contradict each other");
  if (argc - first > 1) throw UsageError("more than one SOURCE: '" + Quoted(argv[first + 1]) + "'");
  o.source = first < argc ? argv[first] : nullptr;
  if (IsNetAddress(o.source)) ParseNetSource(o.source);
  return o;
}

// The source as the summary names it, before it is opened.
std::string SourceName(const char* path) {
  if (path == nullptr) return "built-in sample capture";
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

// "dir/name" into the directory and file name the log wants.
void SplitLogPath(const std::string& path, std::string& directory, std::string& name) {
  if (path.empty() || IsDirectorySeparator(path.back())) {
    throw UsageError("--log: not a file name: '" + Quoted(path) + "'");
  }
  std::size_t slash = path.size();
  while (slash > 0 && !IsDirectorySeparator(path[slash - 1])) --slash;
  if (slash == 0) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 1 ? path.substr(0, 1) : path.substr(0, slash - 1);
    name = path.substr(slash);
  }
}

// Complaints on standard error: each kind at most kComplaintsShown times.
class Complaints {
public:
  enum Kind { Checksum, Truncated, InvalidTime, kKinds };

  __attribute__((format(printf, 3, 4))) void Say(Kind kind, const char* format, ...) {
    static const char* const kNames[kKinds] = {"checksum errors", "truncated sentences",
                                               "invalid times"};
    const std::uint64_t n = ++m_count[kind];
    if (n > kComplaintsShown + 1) return;
    if (n == kComplaintsShown + 1) {
      std::fprintf(stderr, "kalder: further %s are only counted\n", kNames[kind]);
      return;
    }
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
  }
  std::uint64_t Count(Kind kind) const { return m_count[kind]; }

private:
  std::uint64_t m_count[kKinds] = {};
};

// The monitor on the loop: the source's blocks cut into sentences and log
// lines, the rows written to standard output as fast as it takes them (the
// source waits while they are far ahead), held rows and a held log line let go
// after kIdle without a byte.
class Monitor {
public:
  Monitor(const Options& options, const LeapChoice& leap, EventLoop& loop, Source& source, CStatusLog* log,
          LogCheck* logCheck);
  int Run();
  // For the scanner.
  void OnSentence(const ScannedSentence& s);
  void OnFrame(const ScannedFrame& f);
  // --shm, --sock: a sample of every epoch that has a fix and a date of its own.
  void ServeClock(ClockFeed* feed) { m_feed = feed; }

private:
  void OnData(const unsigned char* data, std::size_t length);
  void OnIdle();
  // The input is over (its end, a read error): the rest parsed and written,
  // then the run ends as ending says.
  void EndInput(Ending ending);
  // --reconnect: the source went and is opened again after wait.
  void SourceLost(const std::string& why, SteadyClock::duration wait);
  void FinishParsing();
  void WriteRows();
  void OnEpoch(std::vector<TimedSentence>& epoch);
  void WriteRow(const TimedSentence& s);
  void OnUbxTime(const ScannedFrame& f, const UbxTime& t);
  // The row's OFFSET: the host's clock at stamp minus the row's time (gps, before
  // rounding), both on the GPS scale by the row's own offset where it is the
  // receiver's.
  void MeasureOffset(TimeRow& row, std::int64_t stamp, double gps);
  void EmitRow(const TimeRow& row);
  // The rows of UBX messages wait behind the sentences before them, which the
  // dater holds until their epoch is whole: rows go out in the stream's order,
  // but for the messages among an epoch's sentences, which follow its rows.
  void ReleaseUbxRows(std::uint64_t before);
  void LogBlock(const unsigned char* data, std::size_t length);
  void LogData(const unsigned char* data, std::size_t length, bool hex);
  // The log follows the scanner: text up to where it has decided (a frame
  // candidate's bytes wait, kept in m_logHeld), each frame as one hexadecimal
  // block between the lines around it.
  void LogText(std::uint64_t to);
  void LogFrame(const ScannedFrame& f);
  void KeepUndecided();
  // After a block's lines are logged: the one look at the log file for them.
  void SettleLog();
  void FlushHeld();
  int Summary(const Ending& ending);

  const Options& m_options;
  const LeapChoice& m_leap;
  EventLoop& m_loop;
  Source& m_source;
  CStatusLog* m_log;
  LogCheck* m_logCheck;
  bool m_live;

  std::string m_rows;  // written as a piece after each block, or once it is kRowsPiece
  RowWriter m_writer;
  TimeColumns m_times;
  SentenceScanner<Monitor> m_scanner;
  EpochDater m_dater;
  LineLogger m_logger;
  RolloverCheck m_rollover;
  OffsetStats m_offsets;
  Complaints m_complaints;
  SentenceFields m_fields;  // reused for every sentence
  std::string m_problem;    // and its malformed field

  std::unique_ptr<Stream> m_stdout;
  std::unique_ptr<Writer> m_output;
  EventLoop::Id m_idle = 0;
  bool m_inputOver = false;
  bool m_parsed = false;
  Ending m_ending;            // once the input is over: how the run ends
  std::string m_openFailure;  // the source could not be opened: no summary
  bool m_sourceEnded = false;  // the input ended by the source's end or error, not a stop
  bool m_sourceGone = false;   // --reconnect: lost, not there again yet
  std::string m_lastLoss;      // what was said of the loss, said again only when it changes
  std::uint64_t m_reconnects = 0;

  std::uint64_t m_bytes = 0;
  std::uint64_t m_sentences = 0;
  std::uint64_t m_noChecksum = 0;
  std::uint64_t m_timeRows = 0;

  ClockFeed* m_feed = nullptr;
  bool m_feedDue = false;             // the epoch being written has no sample yet
  std::int64_t m_epochFirstByte = 0;  // when its first sentence's "$" was read (HostClockNs)

  ReceiverLeap m_receiver;
  std::deque<TimeRow> m_ubxRows;   // rows of UBX messages waiting for the sentences before them
  std::uint64_t m_unwritten = 0;   // sentences the dater has that have no row yet
  UbxTime m_ubx;                   // reused for every frame

  // The log's view of the stream: bytes before m_logged have gone to the line
  // logger or out as a frame; [m_logged, Offset()) are in m_logHeld and the block
  // being scanned, from m_blockBase on.
  std::uint64_t m_logged = 0;
  std::string m_logHeld;  // from m_heldBase on
  std::uint64_t m_heldBase = 0;
  const unsigned char* m_block = nullptr;
  std::size_t m_blockLength = 0;
  std::uint64_t m_blockBase = 0;
};

Monitor::Monitor(const Options& options, const LeapChoice& leap, EventLoop& loop, Source& source, CStatusLog* log,
                 LogCheck* logCheck)
    : m_options(options),
      m_leap(leap),
      m_loop(loop),
      m_source(source),
      m_log(log),
      m_logCheck(logCheck),
      m_live(options.live),
      m_writer(m_rows, options.format, options.wide),
      m_times(leap),
      m_scanner(*this),
      m_dater([this](std::vector<TimedSentence>& epoch) { OnEpoch(epoch); }, options.live,
              options.haveDate ? &options.date : nullptr, static_cast<double>(HostClockNs()) * 1e-9,
              !options.live),
      m_logger(options.hex ? kalder::common::kHexBytesPerMessage : kalder::common::kTextBytesPerMessage,
               [this](const unsigned char* d, std::size_t n) { LogBlock(d, n); }),
      // A live source's rows are each checked against the host's clock when
      // read; a recording has no such clock, and is checked against the day it
      // was made when that is known (--reference; the built-in sample's own).
      m_rollover(options.haveReference   ? RolloverCheck::Day(options.reference, leap)
                 : options.source == nullptr ? RolloverCheck::Day(kSampleDay, leap)
                 : options.live            ? RolloverCheck::HostClock(leap)
                                           : RolloverCheck::None()),
      m_receiver(leap) {}

void Monitor::LogBlock(const unsigned char* data, std::size_t length) {
  // The text form ends at a NUL byte; such a block goes in hexadecimal, whole.
  LogData(data, length, m_options.hex || std::memchr(data, 0, length) != nullptr);
}

void Monitor::LogData(const unsigned char* data, std::size_t length, bool hex) {
  m_log->LogData(m_options.port1, data, static_cast<int>(length), hex);
  if (m_logCheck != nullptr) m_logCheck->Logged(m_options.port1, data, length, hex);
}

void Monitor::SettleLog() {
  if (m_logCheck != nullptr) m_logCheck->Settle();
}

void Monitor::LogText(std::uint64_t to) {
  // At the start of a block m_logHeld holds [m_logged, m_blockBase): the bytes
  // after it are the block's.
  while (m_logged < to) {
    const std::uint64_t heldEnd = m_heldBase + m_logHeld.size();
    const bool held = m_logged < heldEnd;
    const unsigned char* from = held ? reinterpret_cast<const unsigned char*>(m_logHeld.data()) + (m_logged - m_heldBase)
                                     : m_block + (m_logged - m_blockBase);
    const std::uint64_t end = held && to > heldEnd ? heldEnd : to;
    m_logger.Feed(from, static_cast<std::size_t>(end - m_logged));
    m_logged = end;
  }
}

void Monitor::LogFrame(const ScannedFrame& f) {
  LogText(f.begin);
  m_logger.Flush();
  // One block; a frame longer than a log line holds goes in as many blocks as
  // it takes, which replay joins again.
  const auto* bytes = reinterpret_cast<const unsigned char*>(f.bytes.data());
  for (std::size_t at = 0; at < f.bytes.size(); at += kalder::common::kHexBytesPerMessage) {
    LogData(bytes + at, std::min(kalder::common::kHexBytesPerMessage, f.bytes.size() - at), true);
  }
  m_logged = f.begin + f.bytes.size();
}

void Monitor::KeepUndecided() {
  const std::uint64_t end = m_blockBase + m_blockLength;
  std::string kept;
  const std::uint64_t heldEnd = m_heldBase + m_logHeld.size();
  if (m_logged < heldEnd) kept.assign(m_logHeld, static_cast<std::size_t>(m_logged - m_heldBase), std::string::npos);
  const std::uint64_t fromBlock = m_logged > m_blockBase ? m_logged : m_blockBase;
  if (fromBlock < end) {
    kept.append(reinterpret_cast<const char*>(m_block) + (fromBlock - m_blockBase),
                static_cast<std::size_t>(end - fromBlock));
  }
  m_logHeld.swap(kept);
  m_heldBase = m_logged;
}

void Monitor::OnSentence(const ScannedSentence& s) {
  ++m_sentences;
  const int n = static_cast<int>(s.text.size());
  const char* text = s.text.data();
  switch (s.status) {
    case SentenceStatus::BadChecksum:
      m_complaints.Say(Complaints::Checksum, "kalder: line %" PRId64 ": checksum error: %.*s\n", s.line, n, text);
      return;
    case SentenceStatus::Truncated:
      m_complaints.Say(Complaints::Truncated, "kalder: line %" PRId64 ": truncated: %.*s\n", s.line, n, text);
      return;
    case SentenceStatus::Good:
    case SentenceStatus::NoChecksum:
      break;
  }
  // Most sentences carry no time: nothing is made for them.
  const SentenceKind* kind = TimeKindOf(s.text);
  if (kind == nullptr) {
    if (s.status == SentenceStatus::NoChecksum) ++m_noChecksum;
    return;
  }
  TimedSentence timed;
  const TimeVerdict verdict = ReadTimedSentence(s, *kind, m_fields, timed, &m_problem);
  if (verdict == TimeVerdict::Truncated) {
    m_complaints.Say(Complaints::Truncated, "kalder: line %" PRId64 ": truncated: %.*s\n", s.line, n, text);
    return;
  }
  if (s.status == SentenceStatus::NoChecksum) ++m_noChecksum;
  if (verdict == TimeVerdict::Invalid) {
    const std::string_view address = timed.Address();
    m_complaints.Say(Complaints::InvalidTime, "kalder: line %" PRId64 ": %.*s: invalid %s\n", s.line,
                     static_cast<int>(address.size()), address.data(), m_problem.c_str());
    return;
  }
  timed.firstStamp = s.firstStamp;
  if (verdict == TimeVerdict::Timed) {
    m_dater.Add(std::move(timed));
    ++m_unwritten;  // after Add: the epoch it completed has gone
  }
}

void Monitor::OnFrame(const ScannedFrame& f) {
  if (m_log != nullptr) LogFrame(f);
  if (f.kind != FrameKind::Ubx) return;
  switch (ReadUbxTime(f.bytes, m_ubx)) {
    case UbxVerdict::NotTime: return;
    case UbxVerdict::Short:
      m_complaints.Say(Complaints::InvalidTime, "kalder: line %" PRId64 ": %s: invalid payload of %" PRIu64 " bytes, too short\n",
                       f.line, UbxMessageName(m_ubx.message), static_cast<std::uint64_t>(f.bytes.size() - kUbxOverhead));
      return;
    case UbxVerdict::Read: OnUbxTime(f, m_ubx); return;
  }
}

void Monitor::OnUbxTime(const ScannedFrame& f, const UbxTime& t) {
  // The count first: a NAV-TIMEGPS's row takes its own.
  if (t.hasLeap) m_receiver.Hear(t.leap, t.leapValid, t.firmwareDefault);
  if (t.hasAnnouncement && m_feed != nullptr) {
    m_feed->Announce(AnnouncementOf(t.leapChange, f.stamp, t.secondsToEvent));
  }
  TimeRow row;
  if (!FillUbxTime(row, t, m_receiver, m_leap)) return;
  row.line = f.line;
  row.offset = f.begin;
  RolloverReference reference;
  int cycles = 0;
  row.suspect = SuspectDate(static_cast<double>(row.gpsMs) / 1000.0,
                            m_rollover.ReferenceAt(f.stamp, reference) ? &reference : nullptr, &cycles);
  MeasureOffset(row, f.stamp, UbxGpsSeconds(t, row.leap));
  if (m_unwritten == 0 && m_ubxRows.empty()) {
    EmitRow(row);
  } else {
    m_ubxRows.push_back(row);
  }
}

void Monitor::ReleaseUbxRows(std::uint64_t before) {
  while (!m_ubxRows.empty() && m_ubxRows.front().offset < before) {
    EmitRow(m_ubxRows.front());
    m_ubxRows.pop_front();
  }
}

void Monitor::OnEpoch(std::vector<TimedSentence>& epoch) {
  m_feedDue = m_feed != nullptr && !epoch.empty();
  if (m_feedDue) m_epochFirstByte = epoch.front().firstStamp;
  if (!epoch.empty()) ReleaseUbxRows(epoch.front().begin);
  for (const TimedSentence& s : epoch) WriteRow(s);
  m_unwritten -= epoch.size();
  if (m_unwritten == 0) ReleaseUbxRows(UINT64_MAX);
}

void Monitor::WriteRow(const TimedSentence& s) {
  const NmeaTime& time = s.time.time;
  const bool warnExpired = s.dateSource != DateSource::Host;
  TimeRow row;
  row.line = s.line;
  row.offset = s.begin;
  row.sentence = s.Address();
  row.checksum = s.checksum;
  row.valid = s.time.validity;
  row.dateSource = s.dateSource;
  // Every row against its own reference: a live source's is the host's clock
  // when the row was read.
  RolloverReference reference;
  const RolloverReference* against = m_rollover.ReferenceAt(s.stamp, reference) ? &reference : nullptr;
  double gps = 0.0;  // the instant before rounding, on the GPS scale
  int cycles = 0;
  // With the receiver's count the table's expiry says nothing of the row.
  const bool expiryMatters = warnExpired && !m_receiver.Known();
  bool filled = m_times.Fill(row, s.date, time, expiryMatters);
  if (filled) {
    gps = static_cast<double>(row.gpsMs) / 1000.0;
    row.suspect = SuspectDate(gps, against, &cycles);
    filled = !(row.suspect == Suspicion::Rollover && m_options.fixRollover);
  }
  if (!filled) {
    // The library reads second 60 as the next minute's first: it is handed 59,
    // and ApplyLeap puts the second back on the GPS scale.
    const bool secondSixty = time.second == 60;
    CENTime utc(0, 0.0, 0);
    utc.SetTimeUTC(s.date.day, s.date.month, s.date.year, time.hour, time.minute,
                   (secondSixty ? 59 : time.second) + time.fraction, 0);
    CENTime t = utc;
    ApplyLeap(t, m_leap, secondSixty);
    row.suspect = SuspectDate(t.GetGPSTime(), against, &cycles);
    if (row.suspect == Suspicion::Rollover && m_options.fixRollover) {
      // The UTC date moves on; the leap offset is then the one of the new date.
      t = utc;
      t += cycles * kRolloverSeconds;
      ApplyLeap(t, m_leap, secondSixty);
      row.suspect = Suspicion::Fixed;
      row.rolloverSteps = cycles;
    }
    FillTime(row, t, m_leap, expiryMatters);
    gps = t.GetGPSTime();
  }
  const int tableLeap = row.leap;
  TakeReceiverLeap(row, m_receiver);
  gps += row.leap - tableLeap;
  // Never the host's own date back to it, nor a date known to be wrong.
  if (m_feedDue && row.valid == Validity::Valid && s.dateSource != DateSource::Host &&
      (row.suspect == Suspicion::None || row.suspect == Suspicion::Fixed)) {
    const int fixed = row.suspect == Suspicion::Fixed ? cycles : 0;
    m_feed->Offer({m_epochFirstByte, KernelUtcNs(s.date, time, fixed), time.decimals, s.line});
    m_feedDue = false;
  }
  MeasureOffset(row, s.stamp, gps);
  EmitRow(row);
}

void Monitor::MeasureOffset(TimeRow& row, std::int64_t stamp, double gps) {
  if (!m_live) return;
  // Both ends on the GPS scale, so a leap second between them costs nothing.
  const double hostUnix = static_cast<double>(stamp) * 1e-9;
  const int offset = row.leapSource == LeapSource::Receiver ? row.leap : m_leap.AtUtc(hostUnix);
  const double hostGps = hostUnix - CENTime::GPS_EPOCH_UNIX + offset;
  row.hasOffset = true;
  row.offsetMs = (hostGps - gps) * 1000.0;
  m_offsets.Add(row.sentence, row.offsetMs);
}

void Monitor::EmitRow(const TimeRow& row) {
  m_writer.Write(row);
  ++m_timeRows;
  if (m_rows.size() >= kRowsPiece) WriteRows();
}

void Monitor::FlushHeld() {
  m_dater.Flush();
  if (m_log != nullptr) m_logger.Flush();
  SettleLog();
}

int Monitor::Run() {
  m_stdout = OpenStandardOutput();
  Writer::Policy policy;
  policy.room = kRowsAhead;
  Writer::Events events;
  events.room = [this] {
    if (!m_inputOver) m_source.Pause(false);
  };
  events.empty = [this] {
    if (m_inputOver) m_loop.End(m_ending);
  };
  // A reader that left is the end; a full disk or a file-size limit (SIGXFSZ
  // is ignored, as SIGPIPE is) is an output error.
  events.gone = [this] { m_loop.End({Ending::Kind::PeerGone, "output closed"}); };
  events.failed = [this](const std::string& error) { m_loop.End({Ending::Kind::Failed, "output error: " + error}); };
  m_output = std::make_unique<Writer>(m_loop, *m_stdout, policy, std::move(events));

  Source::Handlers handlers;
  handlers.opened = [this] {
    m_writer.Header();
    WriteRows();
  };
  handlers.data = [this](const unsigned char* data, std::size_t length) { OnData(data, length); };
  handlers.end = [this](const char* how) {
    m_sourceEnded = true;
    EndInput({Ending::Kind::EndOfInput, how});
  };
  handlers.lost = [this](const std::string& why, SteadyClock::duration wait) { SourceLost(why, wait); };
  handlers.reopened = [this] {
    m_sourceGone = false;
    ++m_reconnects;
    m_lastLoss.clear();
    std::fprintf(stderr, "kalder: %s: reconnected\n", m_source.Describe().c_str());
  };
  handlers.failed = [this](const std::string& error, bool opening) {
    if (opening) {
      m_openFailure = error;
      m_loop.End({Ending::Kind::Failed, error});
      return;
    }
    // A reset connection, a failing device: what was read before it is still
    // parsed, printed and logged, and the summary comes.
    std::fprintf(stderr, "kalder: %s\n", error.c_str());
    m_sourceEnded = true;
    EndInput({Ending::Kind::Failed, "read error"});
  };
  m_source.Start(m_loop, std::move(handlers));
  const Ending ending = m_loop.Run();
  if (!m_openFailure.empty()) throw RuntimeError(m_openFailure);
  // Stopped, or the output ended: what is held still goes, once, as far as the
  // output takes it now.
  if (!m_parsed) FinishParsing();
  if (ending.kind == Ending::Kind::Stopped) WriteRows();
  return Summary(ending);
}

void Monitor::OnData(const unsigned char* data, std::size_t length) {
  // The event time: when the wait for these bytes ended.
  const std::int64_t stamp = m_live ? m_loop.HostNowNs() : 0;
  m_bytes += length;
  m_block = data;
  m_blockLength = length;
  m_blockBase = m_scanner.Offset();
  m_scanner.Feed(reinterpret_cast<const char*>(data), length, stamp);
  if (m_log != nullptr) {
    LogText(m_scanner.Decided());
    KeepUndecided();
  }
  SettleLog();
  m_block = nullptr;
  m_blockLength = 0;
  WriteRows();
  if (m_idle != 0) m_loop.Cancel(m_idle);
  m_idle = 0;
  const bool holding = m_dater.Holding() || (m_log != nullptr && m_logger.Holding());
  if (holding) m_idle = m_loop.After(kIdle, [this] { OnIdle(); });
}

void Monitor::OnIdle() {
  m_idle = 0;
  FlushHeld();
  WriteRows();
}

void Monitor::WriteRows() {
  if (!m_rows.empty()) {
    m_output->Write(m_rows);
    m_rows.clear();
  }
  if (!m_inputOver && !m_output->Room()) m_source.Pause(true);
}

void Monitor::SourceLost(const std::string& why, SteadyClock::duration wait) {
  if (!m_sourceGone) {
    m_sourceGone = true;
    // What the stream left open (a sentence cut off, an epoch, a log line) goes
    // now: what comes next is a new stream.
    if (m_idle != 0) m_loop.Cancel(m_idle);
    m_idle = 0;
    m_scanner.Restart();
    FlushHeld();
    WriteRows();
  }
  if (why == m_lastLoss) return;
  m_lastLoss = why;
  const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(wait).count();
  std::fprintf(stderr, "kalder: %s; trying again in %g s\n", why.c_str(), seconds);
}

void Monitor::FinishParsing() {
  m_parsed = true;
  if (m_idle != 0) m_loop.Cancel(m_idle);
  m_idle = 0;
  m_blockBase = m_scanner.Offset();  // no block: what is left is held
  m_scanner.Finish();
  if (m_log != nullptr) LogText(m_scanner.Offset());
  FlushHeld();
  m_dater.Finish();  // a recording's epochs that still wait for a date
}

void Monitor::EndInput(Ending ending) {
  m_inputOver = true;
  m_ending = std::move(ending);
  FinishParsing();
  WriteRows();
  if (m_output->Empty() && !m_output->Done()) m_loop.End(m_ending);
}

int Monitor::Summary(const Ending& ending) {
  std::fprintf(stderr, "kalder monitor: %s (%s)\n", ending.reason.c_str(), m_source.Describe().c_str());
  std::fprintf(stderr, "  bytes read       %" PRIu64 "\n", m_bytes);
  std::fprintf(stderr, "  sentences        %" PRIu64 "\n", m_sentences);
  std::fprintf(stderr, "  checksum errors  %" PRIu64 "\n", m_complaints.Count(Complaints::Checksum));
  std::fprintf(stderr, "  no checksum      %" PRIu64 "\n", m_noChecksum);
  std::fprintf(stderr, "  truncated        %" PRIu64 "\n", m_complaints.Count(Complaints::Truncated));
  std::fprintf(stderr, "  invalid times    %" PRIu64 "\n", m_complaints.Count(Complaints::InvalidTime));
  std::fprintf(stderr, "  time rows        %" PRIu64 "\n", m_timeRows);
  std::fprintf(stderr, "  other bytes      %" PRIu64 "\n", m_scanner.IgnoredBytes());
  std::fprintf(stderr, "  ubx frames       %" PRIu64 "\n", m_scanner.Frames(FrameKind::Ubx));
  std::fprintf(stderr, "  ubx checksum errors  %" PRIu64 "\n", m_scanner.BadFrames(FrameKind::Ubx));
  std::fprintf(stderr, "  rtcm3 frames     %" PRIu64 "\n", m_scanner.Frames(FrameKind::Rtcm3));
  if (m_options.reconnect) std::fprintf(stderr, "  reconnects       %" PRIu64 "\n", m_reconnects);
  m_offsets.Print(stderr);
  if (m_feed != nullptr) m_feed->Print(stderr);
  std::fprintf(stderr, "  log file         %s\n", m_log != nullptr ? m_options.logPath.c_str() : "(none)");
  // A receiver's stream has no end of its own: a supervisor must see its end
  // as a failure and start the run again. A recording's end is its done.
  int status = ending.kind == Ending::Kind::Failed || (m_live && m_sourceEnded) ? kExitRuntime : kExitOk;
  if (m_logCheck != nullptr) m_logCheck->Settle(true);
  if (m_logCheck != nullptr && m_logCheck->LostLines() > 0) {
    std::fprintf(stderr, "  log lost         %" PRIu64 " of %" PRIu64 " lines\n", m_logCheck->LostLines(),
                 m_logCheck->Lines());
    std::fprintf(stderr, "kalder: %s did not receive every line logged (full disk? size limit?)\n",
                 m_options.logPath.c_str());
    status = kExitRuntime;
  }
  return status;
}

}  // namespace

int RunMonitor(int argc, char** argv) {
  bool help = false;
  Options options = ParseOptions(argc, argv, help);
  if (help) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  // What the source is, decided from its name before anything is opened.
  options.live = SourceIsLive(options.source, options.liveChoice);
  // A recording already on disk is logged only into a file named for it (the
  // built-in sample stands for a receiver, and shows the log at work).
  if (!options.live && options.source != nullptr && !options.logGiven) options.logging = false;
  // A path that names nothing is left to the opening, which says so.
  const bool namesNothing = options.source != nullptr && !IsNetAddress(options.source) &&
                            std::strcmp(options.source, "-") != 0 &&
                            LookAtPath(options.source).kind == PathKind::Missing;
  // A capture's times read now would tell the host's clock nothing.
  const bool feedsClock = options.shm || !options.sockPath.empty();
  if (feedsClock && !options.live && !namesNothing) {
    throw UsageError(std::string(options.shm ? "--shm" : "--sock") + ": live sources only, not " +
                     SourceName(options.source));
  }
  // Only what a receiver's stream comes through by name opens again; a
  // recording's end is its done.
  if (options.reconnect && !namesNothing && (!options.live || !SourceOpensAgain(options.source))) {
    throw UsageError("--reconnect: for a live tcp: source, device or FIFO, not " +
                     (options.live ? SourceName(options.source) : "a recording (" + SourceName(options.source) + ")"));
  }
  std::string logDirectory, logName;
  if (options.logging) SplitLogPath(options.logPath, logDirectory, logName);

  // From here a stop ends the run with its summary, whenever it comes.
  StopSignals stop;
  const LeapChoice leap = LeapChoice::Make(options.leapArg, options.leapFile, HostLeap());
  std::unique_ptr<LogCheck> logCheck;
  if (options.logging) {
    // The log itself fails silently; the user asked for it, so check it can be
    // written, and then that it gets every line (nothing to check on /dev/null).
    if (!ProbeLogTarget(options.logPath, options.fresh).null) {
      logCheck = std::make_unique<LogCheck>(options.logPath);
    }
  }

  // The library reads KALDER_CONSOLE at its first console line, which comes later.
  if (options.echo) SetEnvironment(kalder::common::kConsoleVariable, kalder::common::kConsoleStderr);

  EventLoop loop;
  std::unique_ptr<Source> source = OpenSource(options.source, options.baud);
  if (options.reconnect) source = std::make_unique<ReconnectingSource>(std::move(source));
  std::unique_ptr<ClockFeed> feed;
  if (feedsClock) {
    feed = std::make_unique<ClockFeed>(leap);
    if (options.shm) feed->AddShm(options.shmUnit);
    if (!options.sockPath.empty()) feed->AddSock(options.sockPath);
  }

  // Only once the source is open: a mistyped device must not cost a --fresh log.
  CStatusLog* log = nullptr;
  if (options.logging) {
    log = CStatusLog::GetHandle();
    if (log == nullptr) throw RuntimeError("no memory for the status log");
    // Emptied here, not by the library, which would follow a symbolic link.
    if (options.fresh) EmptyLogFile(options.logPath);
    log->SetLogFile(logName.c_str(), logDirectory.c_str(), true);  // also enables it
    if (logCheck != nullptr) logCheck->Start();
  }
  Monitor monitor(options, leap, loop, *source, log, logCheck.get());
  monitor.ServeClock(feed.get());
  return monitor.Run();
}

}  // namespace kalder_tool
