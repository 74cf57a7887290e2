/*
 * Runs a benchmark executable from its command line to a Markdown table and an exit status.
 * Compare() and AddSummary() queue what the table shall hold, so they must be called before Main()
 * builds the rows. Main() takes its flags from argv, runs the benchmarks with standard error sent
 * to /dev/null, and reduces the samples its reporter recorded to one median per benchmark and
 * counter. Row() turns each queued comparison into a table line, and the queued summaries then
 * append their own. The rest serves the benchmarks as they run: a scratch directory, a log line
 * counter, a clock and the paired counters.
 */
#include "support.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

namespace kbench {
namespace {

// A function-local static is built on first use, so Compare() works even when a static initializer
// in another source file calls it.
std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> list;
  return list;
}

std::vector<Summary>& Summaries() {
  static std::vector<Summary> list;
  return list;
}

// Flags of ours left in argv after benchmark::Initialize.
std::map<std::string, std::string>& OwnFlags() {
  static std::map<std::string, std::string> flags;
  return flags;
}

// Owns a fresh directory for as long as the object lives. The one instance is the static in
// TempDir(), so removal happens at normal process exit, and a killed run leaves the directory
// behind.
class ScratchDir {
public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/kalder-bench-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // buffer rather than the string itself.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
      std::perror("kalder bench: mkdtemp");
      std::exit(2);
    }
    m_path = buf.data();
  }
  ~ScratchDir() {
    // Only our own flat directory of log files.
    if (DIR* d = opendir(m_path.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // Results are ignored here: an entry that unlink cannot remove, such as a subdirectory,
        // stays, and rmdir then leaves the directory in place.
        unlink((m_path + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(m_path.c_str());
  }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

// Takes its argument by value because it sorts it. An even count averages the middle two: {10, 1,
// 3, 2} gives 2.5. No samples give 0, which the row code treats as no figure.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Records every repetition of every benchmark while the console reporter prints
// them as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  explicit RecordingReporter(OutputOptions opts) : ConsoleReporter(opts) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& r : reports) {
      // With repetitions the library also reports aggregates such as mean and stddev; counting
      // those as samples would distort the medians.
      if (r.run_type != Run::RT_Iteration) continue;
      Samples& s = m_samples[r.run_name.str()];
      // One failed repetition marks the whole benchmark as failed, even if others succeeded. It
      // adds no samples, and the message of the latest failure is the one kept.
      if (r.error_occurred) {
        s.error = true;
        s.errorMessage = r.error_message;
        continue;
      }
      if (r.iterations > 0) {
        // The accumulated time is the total in seconds over all iterations: 0.5 s over 1,000,000
        // iterations is 500 ns each.
        s.ns.push_back(r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations));
      }
      for (const auto& c : r.counters) s.counters[c.first].push_back(c.second.value);
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // Each counter's median is taken on its own, so the figures of one result may come from
  // different repetitions.
  Results Collect() const {
    Results out;
    for (const auto& entry : m_samples) {
      Figures f;
      f.nsPerIteration = Median(entry.second.ns);
      for (const auto& c : entry.second.counters) f.counters[c.first] = Median(c.second);
      f.error = entry.second.error;
      f.errorMessage = entry.second.errorMessage;
      out[entry.first] = f;
    }
    return out;
  }

private:
  struct Samples {
    std::vector<double> ns;
    std::map<std::string, std::vector<double>> counters;
    bool error = false;
    std::string errorMessage;
  };
  std::map<std::string, Samples> m_samples;
};

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Microseconds start at 10,000 ns, not 1,000: 9,999 prints as "9999 ns", 12,345 as "12.3 us" and
// 1,234,567 as "1.23 ms".
std::string Nanos(double ns) {
  if (ns >= 1e6) return Fixed(ns / 1e6, 2) + " ms";
  if (ns >= 1e4) return Fixed(ns / 1e3, 1) + " us";
  return Fixed(ns, ns < 100.0 ? 1 : 0) + " ns";
}

std::string Figure(const Figures& f, Metric m) {
  if (m == Metric::kRate) {
    // The library fills this counter when a benchmark calls SetItemsProcessed; without it the rate
    // reads as 0.
    auto it = f.counters.find("items_per_second");
    const double rate = it == f.counters.end() ? 0.0 : it->second;
    return Fixed(rate / 1e3, 0) + "k lines/s";
  }
  return Nanos(f.nsPerIteration);
}

double Value(const Figures& f, Metric m) {
  if (m == Metric::kRate) {
    auto it = f.counters.find("items_per_second");
    return it == f.counters.end() ? 0.0 : it->second;
  }
  return f.nsPerIteration;
}

std::string GoalText(const Comparison& c) {
  switch (c.goal) {
    case Goal::kAtMost: return "<= " + Fixed(c.bound, 2) + "x";
    case Goal::kFasterBy: return ">= " + Fixed(c.bound, 1) + "x faster";
    case Goal::kReport: break;
  }
  return "report";
}

// The ratio (subject / reference, smaller is better) as the goal states it, and
// the verdict: "PASS", "MISS", or "-" for a figure that is only reported.
std::string Judge(const Comparison& c, double ratio, std::string& ratioText) {
  // The verdict uses the unrounded ratio, so 1.004 against a bound of 1.00 prints "1.00x" and is a
  // MISS. For kFasterBy a ratio of 0.25 becomes "4.0x faster" and passes a bound of 3. Callers
  // rule out a ratio of zero or less first, since it is inverted here.
  switch (c.goal) {
    case Goal::kAtMost:
      ratioText = Fixed(ratio, 2) + "x";
      return ratio <= c.bound ? "PASS" : "MISS";
    case Goal::kFasterBy:
      ratioText = Fixed(1.0 / ratio, 1) + "x faster";
      return 1.0 / ratio >= c.bound ? "PASS" : "MISS";
    case Goal::kReport:
      break;
  }
  ratioText = Fixed(ratio, 2) + "x";
  return "-";
}

// The ratio is the median over the repetitions of each repetition's own ratio.
std::string PairedRow(const Comparison& c, const std::string& head, Results::const_iterator s,
                      const Results& results, bool& failed) {
  const std::string goal = GoalText(c);
  // A benchmark that did not run, for instance because a filter left it out, gives an n/a row and
  // leaves `failed` alone.
  if (s == results.end()) return head + "- | - | not run | " + goal + " | n/a |";
  if (s->second.error) {
    failed = true;
    return head + "- | - | error: " + s->second.errorMessage + " | " + goal + " | ERROR |";
  }
  auto get = [&s](const char* key) {
    auto it = s->second.counters.find(key);
    return it == s->second.counters.end() ? 0.0 : it->second;
  };
  const double sub = get("subject_ns");
  const double ref = get("reference_ns");
  const double ratio = get("ratio");
  // Zero stands for a missing counter as well as for the ratio SetPairedCounters() stores when the
  // reference took no time.
  if (sub <= 0.0 || ref <= 0.0 || ratio <= 0.0) {
    return head + "- | - | no figure | " + goal + " | n/a |";
  }
  std::string ratioText;
  const std::string verdict = Judge(c, ratio, ratioText);
  return head + Nanos(sub) + " | " + Nanos(ref) + " | " + ratioText + " | " + goal + " | " +
         verdict + " |";
}

std::string Row(const Comparison& c, const Results& results, bool& failed) {
  std::string head = "| " + c.what + " | " + c.comparedWith + " | ";
  auto s = results.find(c.subject);
  // A paired benchmark times both sides itself, so only c.subject is looked up and c.reference is
  // not used.
  if (c.metric == Metric::kPaired) return PairedRow(c, head, s, results, failed);
  if (c.reference.empty()) {  // a figure on its own
    if (s == results.end()) return head + "- | - | not run | report | n/a |";
    if (s->second.error) {
      failed = true;
      return head + "- | - | error: " + s->second.errorMessage + " | report | ERROR |";
    }
    return head + Figure(s->second, c.metric) + " | - | - | report | - |";
  }
  auto r = results.find(c.reference);
  const std::string goal = GoalText(c);
  if (s == results.end() || r == results.end()) {
    return head + "- | - | not run | " + goal + " | n/a |";
  }
  if (s->second.error || r->second.error) {
    failed = true;
    const std::string& msg = s->second.error ? s->second.errorMessage : r->second.errorMessage;
    return head + "- | - | error: " + msg + " | " + goal + " | ERROR |";
  }
  // A subject at 200k lines/s against a reference at 100k gives a ratio of 0.5, the same as a
  // subject that takes half the time.
  const double sv = Value(s->second, c.metric);
  const double rv = Value(r->second, c.metric);
  if (sv <= 0.0 || rv <= 0.0) return head + "- | - | no figure | " + goal + " | n/a |";
  // For times, subject / reference (smaller is better); rates compare the other way
  // round so that a ratio above 1 always means the subject takes longer.
  const double ratio = c.metric == Metric::kTime ? sv / rv : rv / sv;
  std::string ratioText;
  const std::string verdict = Judge(c, ratio, ratioText);
  return head + Figure(s->second, c.metric) + " | " + Figure(r->second, c.metric) + " | " +
         ratioText + " | " + goal + " | " + verdict + " |";
}

}  // namespace

void Compare(Comparison c) { Comparisons().push_back(std::move(c)); }

namespace detail {

// The monotonic clock does not jump when the system time is set, so differences between two
// readings are usable as durations. Its absolute value means nothing by itself.
double NowSeconds() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both times are totals in seconds over the same number of calls: 0.002 s over 1,000 calls is
// 2,000 ns. With no calls no counter is set, and PairedRow() reports no figure.
void SetPairedCounters(benchmark::State& state, double subjectSeconds, double referenceSeconds,
                       double calls) {
  if (calls <= 0.0) return;
  state.counters["subject_ns"] = subjectSeconds * 1e9 / calls;
  state.counters["reference_ns"] = referenceSeconds * 1e9 / calls;
  state.counters["ratio"] = referenceSeconds > 0.0 ? subjectSeconds / referenceSeconds : 0.0;
}

}  // namespace detail

void AddSummary(Summary s) { Summaries().push_back(std::move(s)); }

// The directory is made on the first call and shared by the whole process. Main() calls this
// before it redirects standard error, so a mkdtemp failure can still be seen.
const std::string& TempDir() {
  static ScratchDir dir;
  return dir.Path();
}

std::string TempPath(const std::string& name) { return TempDir() + "/" + name; }

// A line is well formed if it starts with a digit and ends with `tail`, which must include the
// newline because the newline is kept in `line`. A file that cannot be opened gives a default
// LineCheck.
LineCheck CountLines(const std::string& path, const std::string& tail) {
  LineCheck out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::string line;
  std::vector<char> buf(1 << 16);
  std::size_t n;
  // `line` is not cleared between reads, so a line that spans two 64 KiB buffers is still compared
  // whole.
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      line.push_back(buf[i]);
      if (buf[i] != '\n') continue;
      ++out.lines;
      if (line.size() >= tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
          line[0] >= '0' && line[0] <= '9') {
        ++out.wellFormed;
      }
      line.clear();
    }
  }
  if (!line.empty()) ++out.lines;  // a torn last line counts, and is not well formed
  std::fclose(f);
  return out;
}

// The entire value must be a decimal number: "12x" or an empty value gives the fallback. Main()
// fills the flags, so a call before it sees only fallbacks.
long FlagLong(const char* name, long fallback) {
  auto it = OwnFlags().find(name);
  if (it == OwnFlags().end()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  return end != it->second.c_str() && *end == '\0' ? v : fallback;
}

int Main(int argc, char** argv, const char* suiteTitle) {
  // Initialize removes the flags it recognizes from argv and lowers argc, so the loop below sees
  // only what is left.
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const std::size_t eq = a.find('=');
    if (a.rfind("--", 0) != 0 || eq == std::string::npos) {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return 2;
    }
    // "--kalder_calls=5000" has its '=' at index 14, so the 12 characters from index 2 become the
    // key and "5000" the value. A repeated flag keeps its last value.
    OwnFlags()[a.substr(2, eq - 2)] = a.substr(eq + 1);
  }
  // The status log's console: the default socket, in the scratch directory
  // (private, made by mkdtemp), where no viewer listens.
  setenv("XDG_RUNTIME_DIR", TempDir().c_str(), 1);
  unsetenv("KALDER_CONSOLE");

  // Colour codes are used only on a terminal, which keeps them out of piped or saved output.
  const auto opts = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                          : benchmark::ConsoleReporter::OO_Tabular;
  RecordingReporter reporter(opts);

  // Nothing of the status log's reaches standard error now; a peer's echo goes
  // to /dev/null all the same.
  std::fflush(stderr);
  // Keeps a second descriptor for the real standard error, so that it can be put back after the
  // run.
  const int savedErr = dup(STDERR_FILENO);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedErr < 0 || devNull < 0 || dup2(devNull, STDERR_FILENO) < 0) {
    std::perror("kalder bench: redirecting stderr");
    return 2;
  }
  close(devNull);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Flushed while descriptor 2 is still /dev/null; text left in the buffer would otherwise appear
  // on the real standard error after the restore.
  std::fflush(stderr);
  dup2(savedErr, STDERR_FILENO);
  close(savedErr);

  const Results results = reporter.Collect();
  bool failed = false;
  // Counts errors in benchmarks that no comparison names, which would otherwise not affect the
  // exit status.
  for (const auto& r : results) failed = failed || r.second.error;

  std::vector<std::string> rows;
  for (const Comparison& c : Comparisons()) rows.push_back(Row(c, results, failed));
  for (const Summary& s : Summaries()) s(results, rows, failed);

  std::printf("\n%s (medians over the repetitions; each ratio from one benchmark)\n\n", suiteTitle);
  std::printf("| what | compared with | subject | reference | ratio | goal | result |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
  benchmark::Shutdown();
  // A MISS from Judge() does not set `failed`, so a missed goal alone still exits with 0. Errors
  // in a benchmark do set it, and a summary can.
  return failed ? 1 : 0;
}

}  // namespace kbench
