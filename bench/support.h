// Shared pieces of the benchmark suites: a scratch directory for log files, the
// standard error redirection, and the table of comparisons each suite prints after
// its runs.
//
// A comparison names two benchmarks of the same binary (the subject and what it is
// measured against) and a goal. After all runs, each comparison is printed as one
// Markdown table row, the ratio taken from the medians of the two benchmarks'
// repetitions in this same run:
//
//   | what | compared with | subject | reference | ratio | goal | result |
//
// bench/run.sh collects these rows from every suite into one table.
#ifndef KALDER_BENCH_SUPPORT_H
#define KALDER_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kbench {

enum class Goal {
  kAtMost,        // subject / reference <= bound
  kFasterBy,      // reference / subject >= bound ("bound x faster")
  kReport,        // no goal: the figure is shown
};

// Which figure of a run is compared.
enum class Metric {
  kTime,          // wall-clock nanoseconds per iteration (smaller is better)
  kRate,          // the items_per_second counter (larger is better)
  kPaired,        // the subject is a Paired() benchmark: its own two figures
};

struct Comparison {
  std::string what;
  std::string comparedWith;
  std::string subject;     // benchmark run name, e.g. "BM_Log_vs_Floor" or "BM_X/real_time"
  std::string reference;   // empty: the subject's figure is shown on its own
  Goal goal;
  double bound;
  Metric metric;
};

// Registers a comparison; call before Main runs.
void Compare(Comparison c);

// Measures two operations side by side in one benchmark: each iteration runs
// `block` calls of the subject and `block` calls of the reference, in alternating
// order, each block timed with the monotonic clock, so that whatever else the
// machine does at the time weighs on both alike. Sets the counters subject_ns and
// reference_ns (wall-clock nanoseconds per call) and ratio (subject / reference).
template <class Subject, class Reference>
void Paired(benchmark::State& state, int block, Subject&& subject, Reference&& reference);

// The median figures of one benchmark over its repetitions.
struct Figures {
  double nsPerIteration = 0.0;
  std::map<std::string, double> counters;
  bool error = false;
  std::string errorMessage;
};
using Results = std::map<std::string, Figures>;

// A printer for a suite's own summary rows (same table layout as comparisons).
using Summary = std::function<void(const Results&, std::vector<std::string>& rows,
                                   bool& failed)>;
void AddSummary(Summary s);

// The scratch directory (created at the first call, removed with its files when
// the process ends).
const std::string& TempDir();
// TempDir() + "/" + name.
std::string TempPath(const std::string& name);

// Lines in a file, and whether each of them ends with `tail` (the log message).
struct LineCheck {
  long lines = 0;
  long wellFormed = 0;
};
LineCheck CountLines(const std::string& path, const std::string& tail);

// Flags of our own that a suite reads after benchmark::Initialize: --name=value.
long FlagLong(const char* name, long fallback);

// Runs the suite: parses the benchmark flags and ours, sends standard error to
// /dev/null while the benchmarks run, prints the runs and then the comparison
// table. Returns 0 when every benchmark ran without error.
int Main(int argc, char** argv, const char* suiteTitle);

// ---- implementation ------------------------------------------------------------

namespace detail {
double NowSeconds() noexcept;
void SetPairedCounters(benchmark::State& state, double subjectSeconds,
                       double referenceSeconds, double calls);
}  // namespace detail

template <class Subject, class Reference>
void Paired(benchmark::State& state, int block, Subject&& subject, Reference&& reference) {
  double subjectSeconds = 0.0;
  double referenceSeconds = 0.0;
  bool subjectFirst = true;
  long blocks = 0;
  auto timed = [block](auto& op) {
    const double start = detail::NowSeconds();
    for (int i = 0; i < block; ++i) op();
    return detail::NowSeconds() - start;
  };
  for (auto _ : state) {
    if (subjectFirst) {
      subjectSeconds += timed(subject);
      referenceSeconds += timed(reference);
    } else {
      referenceSeconds += timed(reference);
      subjectSeconds += timed(subject);
    }
    subjectFirst = !subjectFirst;
    ++blocks;
  }
  detail::SetPairedCounters(state, subjectSeconds, referenceSeconds,
                            static_cast<double>(blocks) * block);
}

}  // namespace kbench

#endif
