// The message every log benchmark writes (60 characters with its newline, made
// from a format with integer and floating conversions, as a host logs a fix) and
// the status log call measured against the peers.
#ifndef KALDER_BENCH_LOG_COMMON_H
#define KALDER_BENCH_LOG_COMMON_H

#include <kalder/CStatusLog.h>

#include <benchmark/benchmark.h>

#include <string>

#include "support.h"

#define KBENCH_MESSAGE_FORMAT "GGA fix %d sats %02d hdop %.1f alt %.2f m geoid %.1f m age %02d\n"
#define KBENCH_MESSAGE_ARGS 1, 9, 0.9, 545.42, 46.9, 3
// What the format gives, for checking the lines written.
#define KBENCH_MESSAGE_TEXT "GGA fix 1 sats 09 hdop 0.9 alt 545.42 m geoid 46.9 m age 03\n"

static_assert(sizeof(KBENCH_MESSAGE_TEXT) - 1 == 60, "the benchmark message is 60 characters");

namespace kbench {

// A private status log object, enabled, writing to `file` in the scratch directory
// (emptied first) and to standard error.
class LogSubject {
public:
  explicit LogSubject(const char* file)
      : m_log(CStatusLog::CreateInstance()), m_path(TempPath(file)) {
    m_log->SetLogFile(file, TempDir().c_str(), false);
  }
  ~LogSubject() { CStatusLog::DeleteInstance(m_log); }
  LogSubject(const LogSubject&) = delete;
  LogSubject& operator=(const LogSubject&) = delete;

  void operator()() { m_log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS); }
  const std::string& Path() const { return m_path; }

private:
  CStatusLog* m_log;
  std::string m_path;
};

// Marks the run as failed unless `path` holds exactly `calls` whole lines.
inline void CheckLines(benchmark::State& state, const std::string& path, double calls,
                       const char* what) {
  const LineCheck c = CountLines(path, KBENCH_MESSAGE_TEXT);
  if (static_cast<double>(c.lines) != calls || c.wellFormed != c.lines) {
    state.SkipWithError((std::string(what) + ": the log file does not hold one whole line "
                                             "per call").c_str());
  }
}

// Calls made by each side of a Paired() benchmark, from its counters.
inline double PairedCalls(benchmark::State& state, int block) {
  return static_cast<double>(state.iterations()) * block;
}

}  // namespace kbench

#endif
