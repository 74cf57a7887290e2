// kalder monitor: a receiver host's read loop over one NMEA 0183 source.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <getopt.h>

#include <kalder/CENTime.h>
#include <kalder/CStatusLog.h>

#include "cli.h"
#include "commands.h"
#include "leap.h"
#include "nmea.h"
#include "output.h"
#include "source.h"
#include "stop.h"
#include "timerow.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder monitor [OPTION]... [SOURCE]\n"
    "Read an NMEA 0183 stream, log every block read, and print one row per sentence\n"
    "that carries a time (RMC, GGA, GLL, GNS, ZDA): UTC, GPS week, seconds of week,\n"
    "GPS seconds and the leap offset applied.\n"
    "\n"
    "SOURCE is a serial device (put in raw 8N1 mode for the run), a capture file, a\n"
    "FIFO, or - for standard input. Without SOURCE the built-in sample capture is\n"
    "replayed.\n"
    "\n"
    "  -b, --baud N         serial speed (default 4800); ignored for files and FIFOs\n"
    "  -p, --port 1|2       tag logged traffic <COM1> (default) or <COM2>\n"
    "  -x, --hex            log blocks as hexadecimal bytes instead of text\n"
    "  -l, --log FILE       log file, appended to (default kalder.log)\n"
    "      --fresh          empty the log file first\n"
    "      --no-log         do not log the traffic\n"
    "      --echo           also show every logged line on standard error (sets\n"
    "                       KALDER_CONSOLE=stderr); without it the log's console\n"
    "                       lines go to 'kalder console', if one runs\n"
    "  -f, --format FORMAT  table (default, aligned), tsv or jsonl\n"
    "      --leap N|auto    GPS-UTC in seconds; auto (default) reads the system's\n"
    "                       leap-second list, or the built-in table when it is absent\n"
    "      --leap-file FILE read this IERS leap-second list instead\n"
    "  -h, --help           show this help\n"
    "\n"
    "Rows with a date that looks wrong are marked: 'before-epoch' (before 1980-01-06,\n"
    "a receiver's boot default) and 'rollover' (1024 weeks or more behind this host's\n"
    "clock: a receiver whose week counter wrapped). GGA, GLL and GNS carry no date;\n"
    "their rows take today's UTC date (DATE column 'host'). Text logging cannot hold a NUL byte: a block\n"
    "with one is logged in hexadecimal.\n"
    "\n"
    "Stops at the end of input, or on SIGINT/SIGTERM, and prints a summary to\n"
    "standard error. Exit status: 0 when done, 1 when the source or log cannot be\n"
    "used, 2 for a bad command line.\n"
    "\n"
    "Examples:\n"
    "  kalder monitor                          the built-in capture\n"
    "  kalder monitor --baud 9600 /dev/ttyUSB0\n"
    "  kalder monitor --format tsv --no-log capture.nmea\n"
    "  gpspipe -r | kalder monitor -\n"
    "  kalder console     (in another terminal: the logged lines, live)\n";

// Values from 256 up cannot collide with the option letters, which share the same switch.
enum LongOnly { kFresh = 256, kNoLog, kLeap, kLeapFile, kEcho };

// Each sentence the splitter delivers counts in sentences and in at most one of checksumErrors,
// truncated, invalidTime and rows. Those four therefore add up to less than sentences when some
// sentences carry no time.
struct Counters {
  std::uint64_t bytes = 0;
  std::uint64_t sentences = 0;
  std::uint64_t checksumErrors = 0;
  std::uint64_t truncated = 0;
  std::uint64_t invalidTime = 0;
  std::uint64_t rows = 0;
};

// "dir/name" into the directory and file name the log wants.
void SplitLogPath(const std::string& path, std::string& directory, std::string& name) {
  // Rejects "logs/", which names a directory and would leave an empty file name.
  if (path.empty() || path.back() == '/') throw UsageError("--log: not a file name: '" + path + "'");
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    // "/kalder.log" has its slash at 0, where substr would give an empty directory instead of the
    // root. "logs/a.log" gives "logs" and "a.log".
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

// Runs in a fixed order: options, leap choice, log check, source, log, then the read loop.
// Everything that can be refused is refused before the log is set up, by exceptions that main
// turns into a message and an exit status. Once the loop runs, faulty sentences are reported and
// counted without ending it.
int RunMonitor(int argc, char** argv) {
  static const option kOptions[] = {
      {"baud", required_argument, nullptr, 'b'},
      {"port", required_argument, nullptr, 'p'},
      {"hex", no_argument, nullptr, 'x'},
      {"log", required_argument, nullptr, 'l'},
      {"fresh", no_argument, nullptr, kFresh},
      {"no-log", no_argument, nullptr, kNoLog},
      {"echo", no_argument, nullptr, kEcho},
      {"format", required_argument, nullptr, 'f'},
      {"leap", required_argument, nullptr, kLeap},
      {"leap-file", required_argument, nullptr, kLeapFile},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  long baud = 4800;
  bool port1 = true;
  bool hex = false;
  std::string logPath = "kalder.log";
  bool fresh = false;
  bool logging = true;
  bool echo = false;
  Format format = Format::Table;
  const char* leapArg = nullptr;
  const char* leapFile = nullptr;

  // getopt keeps its position in global variables, so they are reset before this argument list is
  // scanned.
  ResetGetopt();
  int c = 0;
  char problem[256];
  // The leading ':' keeps getopt_long from printing its own messages and makes it return ':' for a
  // missing argument, '?' for an unknown option. Both go to the default case.
  while ((c = getopt_long(argc, argv, ":b:p:xl:f:h", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'b':
        baud = static_cast<long>(ParseInteger(optarg, 1, 100000000, "--baud"));
        // The range check above only bounds the number; a speed inside it can still be one that is
        // not supported.
        if (!SupportedBaud(baud)) throw UsageError("--baud: unsupported speed " + std::string(optarg));
        break;
      case 'p': {
        const auto port = ParseInteger(optarg, 1, 2, "--port");
        port1 = port == 1;
        break;
      }
      case 'x': hex = true; break;
      case 'l': logPath = optarg; break;
      case kFresh: fresh = true; break;
      case kNoLog: logging = false; break;
      case kEcho: echo = true; break;
      case 'f':
        if (!ParseFormat(optarg, format)) {
          throw UsageError("--format: expected table, tsv or jsonl, not '" + std::string(optarg) + "'");
        }
        break;
      case kLeap: leapArg = optarg; break;
      case kLeapFile: leapFile = optarg; break;
      case 'h': std::fputs(kHelp, stdout); return kExitOk;
      default: throw UsageError(GetoptProblem(c, argv, problem, sizeof problem));
    }
  }
  // getopt_long leaves optind at the first operand, so one operand at most may remain.
  if (argc - optind > 1) throw UsageError("more than one SOURCE: '" + std::string(argv[optind + 1]) + "'");
  const char* sourcePath = optind < argc ? argv[optind] : nullptr;

  // Made after the loop because --leap and --leap-file may come in either order.
  const LeapChoice leap = LeapChoice::Make(leapArg, leapFile);

  std::string logDirectory, logName;
  if (logging) {
    SplitLogPath(logPath, logDirectory, logName);
    // The log itself fails silently; the user asked for it, so check it can be written.
    std::FILE* probe = std::fopen(logPath.c_str(), "a");
    // Append mode creates a missing file but leaves an existing one as it is, so the check costs
    // no old log even with --fresh.
    if (probe == nullptr) throw RuntimeError(logPath + ": " + std::strerror(errno));
    std::fclose(probe);
  }

  // The library reads KALDER_CONSOLE at its first console line, which comes later.
  if (echo) setenv("KALDER_CONSOLE", "stderr", 1);

  // Declared before the source, so it is destroyed after it: the signal handling covers the
  // source's whole life.
  StopSignals stop;
  std::unique_ptr<ByteSource> source = OpenSource(sourcePath, baud);

  // Only once the source is open: a mistyped device must not cost a --fresh log.
  CStatusLog* log = nullptr;
  if (logging) {
    // With --no-log the pointer stays null, which the read loop tests before logging.
    log = CStatusLog::GetHandle();
    log->SetLogFile(logName.c_str(), logDirectory.c_str(), !fresh);  // also enables it
  }

  CENTime host;  // the host's clock, for the rollover check
  // Puts the host's time on the GPS scale, the one SuspectDate compares on. It is taken once, so
  // all rows of a run are measured against the same reference.
  ApplyLeap(host, leap);
  const double hostGps = host.GetGPSTime();

  Counters count;
  RowWriter writer(stdout, format);
  writer.Header();
  bool outputBroken = false;

  // Runs from inside the splitter and captures by reference, so what it uses must be declared
  // above and outlive the splitter. A return here drops only the one sentence; reading goes on.
  SentenceSplitter splitter([&](const Sentence& s) {
    ++count.sentences;
    if (s.status == SentenceStatus::BadChecksum) {
      ++count.checksumErrors;
      std::fprintf(stderr, "kalder: line %" PRId64 ": checksum error: %s\n", s.line, s.text.c_str());
      return;
    }
    if (s.status == SentenceStatus::Truncated) {
      ++count.truncated;
      std::fprintf(stderr, "kalder: line %" PRId64 ": truncated or no checksum: %s\n", s.line,
                   s.text.c_str());
      return;
    }
    const auto fields = SplitFields(s.text);
    const TimeFields tf = ExtractTime(fields);
    // A sentence without a time is normal in a stream: it counts as a sentence but gets no
    // message.
    if (tf.kind == TimeFields::Kind::None) return;
    if (tf.kind == TimeFields::Kind::Invalid) {
      ++count.invalidTime;
      std::fprintf(stderr, "kalder: line %" PRId64 ": %s: invalid %s\n", s.line, fields[0].c_str(),
                   tf.problem.c_str());
      return;
    }
    CENTime t;
    // Without a date of its own the sentence passes null, and its row is marked "host" below.
    t.SetTimeUTC_NMEA0183(tf.time.c_str(), tf.hasDate ? tf.date.c_str() : nullptr);
    // Must follow the setter, which leaves UTC with offset 0, and precede the row, which shows GPS
    // time. For 2017-01-01 00:00:00 UTC it adds 18 s, giving GPS 1167264018.
    ApplyLeap(t, leap);
    TimeRow row = MakeRow(t, leap.Source());
    row.line = s.line;
    row.sentence = fields[0];
    row.dateSource = tf.hasDate ? "sentence" : "host";
    // Only a date the receiver sent can show a wrapped week counter; one supplied by the host says
    // nothing of it.
    if (tf.hasDate) row.suspect = SuspectDate(t, hostGps);
    writer.Write(row);
    ++count.rows;
  });

  // The text is also compared further down to choose the signal name and the exit status, so its
  // wording must be changed in all those places together.
  const char* reason = "end of input";
  unsigned char buffer[512];
  for (;;) {
    // A block is whatever one read gave and need not end with a sentence; the splitter carries the
    // rest over to the next Feed.
    const ReadResult r = source->Read(buffer, sizeof buffer);
    if (r.status == ReadStatus::End) break;
    if (r.status == ReadStatus::Stopped) {
      reason = "stopped by a signal";
      break;
    }
    count.bytes += r.length;
    // Logged before it is split, so the log also holds the bytes of sentences that are rejected
    // afterwards.
    if (log != nullptr) {
      // The text form ends at a NUL byte; such a block goes in hexadecimal, whole.
      const bool hasNul = std::memchr(buffer, 0, r.length) != nullptr;
      log->LogData(port1, buffer, static_cast<int>(r.length), hex || hasNul);
    }
    splitter.Feed(buffer, r.length);
    // Cleared so that an EPIPE seen below cannot be left over from an earlier call.
    errno = 0;
    // Flushing after each block lets a reader on a pipe see rows as they come, and finds a closed
    // output soon.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      // A stop signal that interrupted a write to a slow reader is a stop, not a fault.
      const bool stopped = StopSignals::Received() != 0;
      outputBroken = !stopped;
      reason = stopped ? "stopped by a signal" : errno == EPIPE ? "output closed" : "output error";
      break;
    }
  }
  // Comes after every way out of the loop and before the summary, so a sentence delivered here is
  // still counted; the flush after it sends out its row.
  splitter.Finish();
  std::fflush(stdout);

  const int signal = std::strcmp(reason, "stopped by a signal") == 0 ? StopSignals::Received() : 0;
  // The summary goes to standard error, leaving only rows on standard output for a program that
  // reads them.
  std::fprintf(stderr, "kalder monitor: %s%s%s (%s)\n", reason,
               signal != 0 ? ": " : "", signal != 0 ? strsignal(signal) : "",
               source->Describe().c_str());
  std::fprintf(stderr, "  bytes read       %" PRIu64 "\n", count.bytes);
  std::fprintf(stderr, "  sentences        %" PRIu64 "\n", count.sentences);
  std::fprintf(stderr, "  checksum errors  %" PRIu64 "\n", count.checksumErrors);
  std::fprintf(stderr, "  truncated        %" PRIu64 "\n", count.truncated);
  std::fprintf(stderr, "  invalid times    %" PRIu64 "\n", count.invalidTime);
  std::fprintf(stderr, "  time rows        %" PRIu64 "\n", count.rows);
  std::fprintf(stderr, "  other bytes      %" PRIu64 "\n", splitter.IgnoredBytes());
  std::fprintf(stderr, "  log file         %s\n", logging ? logPath.c_str() : "(none)");
  // "output closed" also sets outputBroken but ends with success: a reader such as head that stops
  // early is a normal end.
  if (outputBroken && std::strcmp(reason, "output error") == 0) return kExitRuntime;
  return kExitOk;
}

}  // namespace kalder_tool
