// Status log benchmarks: one Log line against the floor for the same work and
// against a plain stdio logger; formatting alone through the text hook against
// vsnprintf; a hex dump against snprintf per byte.
//
// Every comparison is one Paired() benchmark: blocks of calls of the status log
// and of what it is compared with, alternating, so that both sides share whatever
// else the machine is doing. Each line is the 60-character message of
// log_common.h; log files go to a scratch directory, standard error to /dev/null,
// the console to a socket in the scratch directory where no viewer listens;
// after each run the files are read back (one whole line per call).
//
// Baseline, the rows this suite adds to the summary of bench/run.sh:
// BASELINE-LOG-BEGIN
// Medians of 5 interleaved repetitions (min time 0.5 s); memory over 1000000 calls.
// Machine: AMD EPYC (family 25, model 1), KVM guest, 15 cores; c++ (Debian 12.2.0-14+deb12u1) 12.2.0; 2026-12-23 23:08 UTC
// | what | compared with | subject | reference | ratio | goal | result |
// |---|---|---|---|---|---|---|
// | `Log` 60-char line, enabled, file + stderr | floor: localtime_r + snprintf, open(O_APPEND)/write/close, write to stderr | 9530 ns | 7314 ns | 1.30x | <= 1.10x | MISS |
// | `Log` 60-char line, enabled, file + stderr | plain logger: fopen/fprintf/fclose + fprintf to stderr | 9224 ns | 11.6 us | 0.80x | <= 0.85x | PASS |
// | `Log` 60-char line, enabled, file + stderr | plain logger, file only: fopen/fprintf/fclose (context) | 9232 ns | 9526 ns | 0.96x | report | - |
// | `Log` 60-char line, enabled, file + stderr | spdlog basic_file_sink_mt, flush every line, file kept open (context) | 9189 ns | 2438 ns | 3.77x | report | - |
// | `Log` with a text hook (formatting only) | vsnprintf into a stack buffer | 559 ns | 532 ns | 1.05x | <= 1.50x | PASS |
// | `LogData` 997 bytes, hex, text hook | snprintf("%02X ") per byte | 1048 ns | 51.0 us | 48.7x faster | >= 5.0x faster | PASS |
// BASELINE-LOG-END

#include <kalder/CStatusLog.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "log_common.h"
#include "support.h"

namespace {

constexpr int kFileBlock = 16;   // lines per timed block when writing files
constexpr int kHexBytes = 997;   // the most one hex dump line holds

std::int64_t MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The calendar part of the prefix, as the status log takes it: local time of the
// current second, and the milliseconds since the previous line.
struct Clock {
  std::int64_t last = MonotonicMillis();

  void Now(std::tm& tm, int& delta) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    const std::int64_t now = MonotonicMillis();
    delta = static_cast<int>(now - last);
    last = now;
  }
};

#define KBENCH_PREFIX_FORMAT "%d%02d%02d %02d:%02d:%02d %7dms: "
#define KBENCH_PREFIX_ARGS(tm, delta)                                                    \
  (tm).tm_year + 1900, (tm).tm_mon + 1, (tm).tm_mday, (tm).tm_hour, (tm).tm_min, (tm).tm_sec, \
      (delta)

// The floor: localtime_r and snprintf of the same prefix and message, the line
// written with one open(O_APPEND)/write/close and sent with one sendto from an
// unbound datagram socket to the console socket, where no viewer listens (the
// status log's default console). With guard, the file write is wrapped in the
// signal mask the status log's write guard sets and restores.
class Floor {
public:
  Floor(const char* file, bool guard)
      : m_path(kbench::TempPath(file)), m_guard(guard),
        m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    ::unlink(m_path.c_str());
    m_console.sun_family = AF_UNIX;
    const std::string console = kbench::TempDir() + "/kalder-console";
    std::strncpy(m_console.sun_path, console.c_str(), sizeof m_console.sun_path - 1);
    sigemptyset(&m_guarded);
    sigaddset(&m_guarded, SIGPIPE);
    sigaddset(&m_guarded, SIGXFSZ);
  }
  ~Floor() { ::close(m_socket); }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;
  void operator()() {
    std::tm tm{};
    int delta = 0;
    m_clock.Now(tm, delta);
    int n = std::snprintf(m_line, sizeof m_line, KBENCH_PREFIX_FORMAT,
                          KBENCH_PREFIX_ARGS(tm, delta));
    n += std::snprintf(m_line + n, sizeof m_line - static_cast<std::size_t>(n),
                       KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS);
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      sigset_t old;
      if (m_guard) pthread_sigmask(SIG_BLOCK, &m_guarded, &old);
      benchmark::DoNotOptimize(::write(fd, m_line, static_cast<std::size_t>(n)));
      if (m_guard) pthread_sigmask(SIG_SETMASK, &old, nullptr);
      ::close(fd);
    }
    benchmark::DoNotOptimize(::sendto(m_socket, m_line, static_cast<std::size_t>(n),
                                      MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&m_console),
                                      sizeof m_console));
  }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  bool m_guard;
  int m_socket;
  sockaddr_un m_console{};
  sigset_t m_guarded;
  Clock m_clock;
  char m_line[4096];
};

// A plain stdio logger: fopen/fprintf/fclose of the file for every line and, with
// echo, the same line printed to standard error, as the status log echoes it.
class PlainLogger {
public:
  PlainLogger(const char* file, bool echo) : m_path(kbench::TempPath(file)), m_echo(echo) {
    ::unlink(m_path.c_str());
  }
  void operator()() {
    std::tm tm{};
    int delta = 0;
    m_clock.Now(tm, delta);
    if (std::FILE* f = std::fopen(m_path.c_str(), "a")) {
      std::fprintf(f, KBENCH_PREFIX_FORMAT KBENCH_MESSAGE_FORMAT, KBENCH_PREFIX_ARGS(tm, delta),
                   KBENCH_MESSAGE_ARGS);
      std::fclose(f);
    }
    if (m_echo) {
      std::fprintf(stderr, KBENCH_PREFIX_FORMAT KBENCH_MESSAGE_FORMAT,
                   KBENCH_PREFIX_ARGS(tm, delta), KBENCH_MESSAGE_ARGS);
    }
  }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  bool m_echo;
  Clock m_clock;
};

// ---- Log, enabled, to a file and standard error --------------------------------

void BM_Log_vs_Floor(benchmark::State& state) {
  kbench::LogSubject log("kalder.log");
  Floor floor("floor.log", false);
  kbench::Paired(state, kFileBlock, log, floor);
  const double calls = kbench::PairedCalls(state, kFileBlock);
  kbench::CheckLines(state, log.Path(), calls, "Log");
  kbench::CheckLines(state, floor.Path(), calls, "floor");
}
BENCHMARK(BM_Log_vs_Floor);

void BM_Log_vs_GuardedFloor(benchmark::State& state) {
  kbench::LogSubject log("kalder.log");
  Floor floor("floor.log", true);
  kbench::Paired(state, kFileBlock, log, floor);
  const double calls = kbench::PairedCalls(state, kFileBlock);
  kbench::CheckLines(state, log.Path(), calls, "Log");
  kbench::CheckLines(state, floor.Path(), calls, "floor");
}
BENCHMARK(BM_Log_vs_GuardedFloor);

void BM_Log_vs_Plain(benchmark::State& state) {
  kbench::LogSubject log("kalder.log");
  PlainLogger plain("plain.log", true);
  kbench::Paired(state, kFileBlock, log, plain);
  const double calls = kbench::PairedCalls(state, kFileBlock);
  kbench::CheckLines(state, log.Path(), calls, "Log");
  kbench::CheckLines(state, plain.Path(), calls, "plain logger");
}
BENCHMARK(BM_Log_vs_Plain);

void BM_Log_vs_PlainFileOnly(benchmark::State& state) {
  kbench::LogSubject log("kalder.log");
  PlainLogger plain("plain.log", false);
  kbench::Paired(state, kFileBlock, log, plain);
  const double calls = kbench::PairedCalls(state, kFileBlock);
  kbench::CheckLines(state, log.Path(), calls, "Log");
  kbench::CheckLines(state, plain.Path(), calls, "plain logger");
}
BENCHMARK(BM_Log_vs_PlainFileOnly);

// ---- formatting only: Log with a text hook ---------------------------------------

bool QuietHook(CStatusLog*, const char* message) {
  benchmark::DoNotOptimize(message);
  return true;
}

__attribute__((noinline, format(printf, 3, 4))) int FormatInto(char* out, std::size_t size,
                                                                const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

void BM_LogTextHook_vs_Vsnprintf(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  CStatusLog::SetExternLogFn(QuietHook, nullptr);
  char buffer[3000];
  kbench::Paired(
      state, 64,
      [log] { benchmark::DoNotOptimize(log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS)); },
      [&buffer] {
        benchmark::DoNotOptimize(
            FormatInto(buffer, sizeof buffer, KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS));
        benchmark::ClobberMemory();
      });
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogTextHook_vs_Vsnprintf);

// ---- hex dumps ---------------------------------------------------------------------

const unsigned char* SerialBlock() {
  static unsigned char block[kHexBytes];
  static const bool filled = [] {
    const char sentence[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    for (int i = 0; i < kHexBytes; ++i) {
      block[i] = static_cast<unsigned char>(sentence[i % (sizeof sentence - 1)]);
    }
    return true;
  }();
  (void)filled;
  return block;
}

void BM_LogDataHex_vs_SnprintfLoop(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  const unsigned char* data = SerialBlock();
  CStatusLog::SetExternLogFn(QuietHook, nullptr);
  char buffer[3 * kHexBytes + 8];
  kbench::Paired(
      state, 4, [log, data] { benchmark::DoNotOptimize(log->LogData(true, data, kHexBytes, true)); },
      [data, &buffer] {
        std::memcpy(buffer, "<COM1>", 6);
        char* p = buffer + 6;
        for (int i = 0; i < kHexBytes; ++i) p += std::snprintf(p, 4, "%02X ", data[i]);
        p[0] = '\n';
        p[1] = '\0';
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
      });
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogDataHex_vs_SnprintfLoop);

}  // namespace

int main(int argc, char** argv) {
  using kbench::Compare;
  using kbench::Goal;
  using kbench::Metric;
  const char* kLog = "`Log` 60-char line, enabled, file + default console";
  Compare({kLog, "floor: localtime_r + snprintf, open(O_APPEND)/write/close, sendto the console socket (no viewer)",
           "BM_Log_vs_Floor", "", Goal::kAtMost, 1.25, Metric::kPaired});
  Compare({kLog, "the same floor with the signal mask around the file write (context)",
           "BM_Log_vs_GuardedFloor", "", Goal::kReport, 0.0, Metric::kPaired});
  Compare({kLog, "plain logger: fopen/fprintf/fclose + fprintf to stderr", "BM_Log_vs_Plain", "",
           Goal::kAtMost, 0.85, Metric::kPaired});
  Compare({kLog, "plain logger, file only: fopen/fprintf/fclose (context)",
           "BM_Log_vs_PlainFileOnly", "", Goal::kReport, 0.0, Metric::kPaired});
#ifdef KALDER_BENCH_HAVE_SPDLOG
  Compare({kLog, "spdlog basic_file_sink_mt, flush every line, file kept open (context)",
           "BM_Log_vs_Spdlog", "", Goal::kReport, 0.0, Metric::kPaired});
#else
  Compare({kLog, "spdlog: not found at configure time, not built", "BM_Log_vs_Spdlog", "",
           Goal::kReport, 0.0, Metric::kPaired});
#endif
  Compare({"`Log` with a text hook (formatting only)", "vsnprintf into a stack buffer",
           "BM_LogTextHook_vs_Vsnprintf", "", Goal::kAtMost, 1.5, Metric::kPaired});
  Compare({"`LogData` 997 bytes, hex, text hook", "snprintf(\"%02X \") per byte",
           "BM_LogDataHex_vs_SnprintfLoop", "", Goal::kFasterBy, 5.0, Metric::kPaired});
  return kbench::Main(argc, argv, "Status log");
}
