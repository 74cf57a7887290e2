// Status log benchmarks: one Log line against the floor for the same work and
// against plain loggers; formatting through the text hook; hex dumps.
//
// Each line is the 60-character message of log_common.h; log files go to a
// scratch directory, standard error to /dev/null.
//
// Baseline (bench/run.sh, medians of 5 interleaved repetitions):
// BASELINE-LOG-BEGIN
// (figures are filled in from the first measured run)
// BASELINE-LOG-END

#include <kalder/CStatusLog.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "log_common.h"
#include "support.h"

namespace {

constexpr int kHexBytes = 997;  // the most one hex dump line holds

std::int64_t MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The prefix as the status log writes it: local date and time and the elapsed
// milliseconds since the previous line.
struct Prefix {
  std::int64_t last = MonotonicMillis();

  int Format(char* out, std::size_t size) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t t = ts.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::int64_t now = MonotonicMillis();
    const int delta = static_cast<int>(now - last);
    last = now;
    return std::snprintf(out, size, "%d%02d%02d %02d:%02d:%02d %7dms: ", tm.tm_year + 1900,
                         tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, delta);
  }
};

void CheckLines(benchmark::State& state, const std::string& path) {
  const kbench::LineCheck c = kbench::CountLines(path, KBENCH_MESSAGE_TEXT);
  if (c.lines != static_cast<long>(state.iterations()) || c.wellFormed != c.lines) {
    state.SkipWithError("the log file does not hold one whole line per call");
  }
}

// ---- Log, enabled, to a file and standard error --------------------------------

void BM_Log(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("kalder.log", kbench::TempDir().c_str(), false);
  for (auto _ : state) {
    log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS);
  }
  CStatusLog::DeleteInstance(log);
  CheckLines(state, kbench::TempPath("kalder.log"));
}
BENCHMARK(BM_Log)->UseRealTime();

// The floor: the same prefix and message formatted with snprintf, the line written
// with one open(O_APPEND)/write/close and one write to standard error.
void BM_Floor(benchmark::State& state) {
  const std::string path = kbench::TempPath("floor.log");
  ::unlink(path.c_str());
  Prefix prefix;
  char line[4096];
  for (auto _ : state) {
    int n = prefix.Format(line, sizeof line);
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                       KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      benchmark::DoNotOptimize(::write(fd, line, static_cast<std::size_t>(n)));
      ::close(fd);
    }
    benchmark::DoNotOptimize(::write(STDERR_FILENO, line, static_cast<std::size_t>(n)));
  }
  CheckLines(state, path);
}
BENCHMARK(BM_Floor)->UseRealTime();

// A plain stdio logger: fopen/fprintf/fclose of the file for every line, and the
// same line printed to standard error, as the status log echoes it there.
#define KBENCH_LINE_FORMAT "%d%02d%02d %02d:%02d:%02d %7dms: " KBENCH_MESSAGE_FORMAT

struct PlainLogger {
  std::string path;
  std::int64_t last = MonotonicMillis();
  bool echo = true;

  void Log() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t t = ts.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::int64_t now = MonotonicMillis();
    const int delta = static_cast<int>(now - last);
    last = now;
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
      std::fprintf(f, KBENCH_LINE_FORMAT, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec, delta, KBENCH_MESSAGE_ARGS);
      std::fclose(f);
    }
    if (echo) {
      std::fprintf(stderr, KBENCH_LINE_FORMAT, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec, delta, KBENCH_MESSAGE_ARGS);
    }
  }
};

void BM_PlainLogger(benchmark::State& state) {
  PlainLogger logger{kbench::TempPath("plain.log")};
  ::unlink(logger.path.c_str());
  for (auto _ : state) logger.Log();
  CheckLines(state, logger.path);
}
BENCHMARK(BM_PlainLogger)->UseRealTime();

// The same without the echo to standard error: file only.
void BM_PlainLoggerFileOnly(benchmark::State& state) {
  PlainLogger logger{kbench::TempPath("plain-file-only.log")};
  logger.echo = false;
  ::unlink(logger.path.c_str());
  for (auto _ : state) logger.Log();
  CheckLines(state, logger.path);
}
BENCHMARK(BM_PlainLoggerFileOnly)->UseRealTime();

// ---- formatting only: Log with a text hook ---------------------------------------

bool CountingHook(CStatusLog*, const char* message) {
  benchmark::DoNotOptimize(message);
  return true;
}

void BM_LogTextHook(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  CStatusLog::SetExternLogFn(CountingHook, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS));
  }
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogTextHook)->UseRealTime();

__attribute__((noinline, format(printf, 3, 4))) int FormatInto(char* out, std::size_t size,
                                                                const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

void BM_Vsnprintf(benchmark::State& state) {
  char buffer[3000];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        FormatInto(buffer, sizeof buffer, KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Vsnprintf)->UseRealTime();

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

void BM_LogDataHexTextHook(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  const unsigned char* data = SerialBlock();
  CStatusLog::SetExternLogFn(CountingHook, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(log->LogData(true, data, kHexBytes, true));
  }
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogDataHexTextHook)->UseRealTime();

void BM_SnprintfHexLoop(benchmark::State& state) {
  const unsigned char* data = SerialBlock();
  char buffer[3 * kHexBytes + 8];
  for (auto _ : state) {
    std::memcpy(buffer, "<COM1>", 6);
    char* p = buffer + 6;
    for (int i = 0; i < kHexBytes; ++i) {
      p += std::snprintf(p, 4, "%02X ", data[i]);
    }
    p[0] = '\n';
    p[1] = '\0';
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SnprintfHexLoop)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using kbench::Compare;
  using kbench::Goal;
  using kbench::Metric;
  const char* kLog = "`Log` 60-char line, enabled, file + stderr";
  Compare({kLog, "floor: localtime_r + snprintf, open(O_APPEND)/write/close, write to stderr",
           "BM_Log/real_time", "BM_Floor/real_time", Goal::kAtMost, 1.10, Metric::kTime});
  Compare({kLog, "plain logger: fopen/fprintf/fclose + fprintf to stderr",
           "BM_Log/real_time", "BM_PlainLogger/real_time", Goal::kAtMost, 0.85, Metric::kTime});
  Compare({kLog, "plain logger, file only: fopen/fprintf/fclose (context)",
           "BM_Log/real_time", "BM_PlainLoggerFileOnly/real_time", Goal::kReport, 0.0,
           Metric::kTime});
#ifdef KALDER_BENCH_HAVE_SPDLOG
  Compare({kLog, "spdlog basic_file_sink_mt, flush every line, file kept open (context)",
           "BM_Log/real_time", "BM_Spdlog/real_time", Goal::kReport, 0.0, Metric::kTime});
#else
  Compare({kLog, "spdlog: not found at configure time, not built", "BM_Log/real_time",
           "BM_Spdlog/real_time", Goal::kReport, 0.0, Metric::kTime});
#endif
  Compare({"`Log` with a text hook (formatting only)", "vsnprintf into a stack buffer",
           "BM_LogTextHook/real_time", "BM_Vsnprintf/real_time", Goal::kAtMost, 1.5,
           Metric::kTime});
  Compare({"`LogData` 997 bytes, hex, text hook", "snprintf(\"%02X \") per byte",
           "BM_LogDataHexTextHook/real_time", "BM_SnprintfHexLoop/real_time", Goal::kFasterBy,
           5.0, Metric::kTime});
  return kbench::Main(argc, argv, "Status log");
}
