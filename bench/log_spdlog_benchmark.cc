// spdlog, for context beside the status log: a basic_file_sink_mt that flushes
// every line. Unlike the status log it keeps its file open between lines and
// writes nothing to standard error. Built only when CMake finds spdlog.

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "log_common.h"
#include "support.h"

namespace {

constexpr int kBlock = 16;

void BM_Log_vs_Spdlog(benchmark::State& state) {
  const std::string path = kbench::TempPath("spdlog.log");
  kbench::LogSubject log("kalder.log");
  {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    spdlog::logger logger("kalder-bench", sink);
    // The status log's prefix: local date and time, milliseconds since the last line.
    logger.set_pattern("%Y%m%d %H:%M:%S %7oms: %v");
    logger.flush_on(spdlog::level::trace);
    kbench::Paired(state, kBlock, log, [&logger] {
      // The same 60 characters; spdlog ends the line itself.
      logger.info("GGA fix {} sats {:02d} hdop {:.1f} alt {:.2f} m geoid {:.1f} m age {:02d}", 1,
                  9, 0.9, 545.42, 46.9, 3);
    });
  }
  const double calls = kbench::PairedCalls(state, kBlock);
  kbench::CheckLines(state, log.Path(), calls, "Log");
  kbench::CheckLines(state, path, calls, "spdlog");
}
BENCHMARK(BM_Log_vs_Spdlog);

}  // namespace
