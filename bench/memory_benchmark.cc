// Status log memory: heap allocations over 1,000,000 calls (--kalder_calls=N)
// against the first 1,000. Every allocation a call makes must be freed before it
// returns, and nothing may pile up across calls. The allocation functions are
// replaced in this executable (alloc_counter.cc) to count blocks; mallinfo2 gives
// the bytes in use.
//
// Baseline, the rows this suite adds to the summary of bench/run.sh:
// BASELINE-MEMORY-BEGIN
// Medians of 5 interleaved repetitions (min time 0.5 s); memory over 1000000 calls.
// Machine: AMD EPYC (family 25, model 1), KVM guest, 15 cores; c++ (Debian 12.2.0-14+deb12u1) 12.2.0; 2026-12-23 23:08 UTC
// | what | compared with | subject | reference | ratio | goal | result |
// |---|---|---|---|---|---|---|
// | memory: `Log`, file + stderr | the first 1,000 calls | 1000000 calls: 2 allocs/call, live blocks +0, bytes in use +0 | first 1,000: 2 allocs/call, live blocks +0, bytes in use +0 | calls leaving blocks: 0 | no growth; no block outlives a call | PASS |
// | memory: `Log`, text hook | the first 1,000 calls | 1000000 calls: 0 allocs/call, live blocks +0, bytes in use +0 | first 1,000: 0 allocs/call, live blocks +0, bytes in use +0 | calls leaving blocks: 0 | no growth; no block outlives a call | PASS |
// | memory: `LogData` 997 bytes hex, text hook | the first 1,000 calls | 1000000 calls: 1 allocs/call, live blocks +0, bytes in use +0 | first 1,000: 1 allocs/call, live blocks +0, bytes in use +0 | calls leaving blocks: 0 | no growth; no block outlives a call | PASS |
// BASELINE-MEMORY-END

#include <kalder/CStatusLog.h>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>

#include "alloc_counter.h"
#include "log_common.h"
#include "support.h"

namespace {

constexpr long kFirst = 1000;

bool QuietHook(CStatusLog*, const char* message) {
  benchmark::DoNotOptimize(message);
  return true;
}

// Runs `call` n times after one warm-up call (the C library's lazy state: time
// zone, stdio) and records the allocation figures as counters.
void Measure(benchmark::State& state, const std::function<void()>& call) {
  const long n = kbench::FlagLong("kalder_calls", 1000000);
  if (n < kFirst) {
    state.SkipWithError("--kalder_calls must be at least 1000");
    return;
  }
  call();
  for (auto _ : state) {
    const kbench::alloc::Counts start = kbench::alloc::Now();
    const std::size_t bytesStart = mallinfo2().uordblks;
    kbench::alloc::Counts first{};
    std::size_t bytesFirst = 0;
    long outliving = 0;
    for (long i = 0; i < n; ++i) {
      const long before = kbench::alloc::Now().Live();
      call();
      if (kbench::alloc::Now().Live() != before) ++outliving;
      if (i + 1 == kFirst) {
        first = kbench::alloc::Now();
        bytesFirst = mallinfo2().uordblks;
      }
    }
    const kbench::alloc::Counts end = kbench::alloc::Now();
    const std::size_t bytesEnd = mallinfo2().uordblks;
    state.counters["calls"] = static_cast<double>(n);
    state.counters["allocs_per_call_first"] =
        static_cast<double>(first.allocations - start.allocations) / kFirst;
    state.counters["allocs_per_call_all"] =
        static_cast<double>(end.allocations - start.allocations) / static_cast<double>(n);
    state.counters["live_blocks_first"] = static_cast<double>(first.Live() - start.Live());
    state.counters["live_blocks_growth"] = static_cast<double>(end.Live() - first.Live());
    state.counters["inuse_bytes_first"] =
        static_cast<double>(bytesFirst) - static_cast<double>(bytesStart);
    state.counters["inuse_bytes_growth"] =
        static_cast<double>(bytesEnd) - static_cast<double>(bytesFirst);
    state.counters["calls_leaving_blocks"] = static_cast<double>(outliving);
    if (outliving != 0 || end.Live() != start.Live() || bytesEnd > bytesFirst) {
      state.SkipWithError("heap blocks outlived a call or piled up over the calls");
    }
  }
}

void BM_LogMemory_File(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  log->SetLogFile("memory.log", kbench::TempDir().c_str(), false);
  Measure(state, [log] { log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS); });
  CStatusLog::DeleteInstance(log);
  std::remove(kbench::TempPath("memory.log").c_str());
}
BENCHMARK(BM_LogMemory_File)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogMemory_TextHook(benchmark::State& state) {
  CStatusLog* log = CStatusLog::CreateInstance();
  CStatusLog::SetExternLogFn(QuietHook, nullptr);
  Measure(state, [log] { log->Log(KBENCH_MESSAGE_FORMAT, KBENCH_MESSAGE_ARGS); });
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogMemory_TextHook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogDataMemory_HexTextHook(benchmark::State& state) {
  static unsigned char block[997];
  for (int i = 0; i < 997; ++i) block[i] = static_cast<unsigned char>(i * 7);
  CStatusLog* log = CStatusLog::CreateInstance();
  CStatusLog::SetExternLogFn(QuietHook, nullptr);
  Measure(state, [log] { log->LogData(true, block, 997, true); });
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);
}
BENCHMARK(BM_LogDataMemory_HexTextHook)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, v == static_cast<long>(v) ? "%.0f" : "%.2f", v);
  return buf;
}

void Rows(const kbench::Results& r, std::vector<std::string>& rows, bool& failed) {
  const struct {
    const char* name;
    const char* what;
  } cases[] = {
      {"BM_LogMemory_File/iterations:1/real_time", "`Log`, file + stderr"},
      {"BM_LogMemory_TextHook/iterations:1/real_time", "`Log`, text hook"},
      {"BM_LogDataMemory_HexTextHook/iterations:1/real_time", "`LogData` 997 bytes hex, text hook"},
  };
  for (const auto& c : cases) {
    auto it = r.find(c.name);
    std::string head = std::string("| memory: ") + c.what + " | the first 1,000 calls | ";
    const std::string goal = " | no growth; no block outlives a call | ";
    if (it == r.end()) {
      rows.push_back(head + "- | - | not run" + goal + "n/a |");
      continue;
    }
    const kbench::Figures& f = it->second;
    auto k = [&f](const char* key) {
      auto v = f.counters.find(key);
      return v == f.counters.end() ? 0.0 : v->second;
    };
    if (f.error) {
      failed = true;
      rows.push_back(head + "- | - | " + f.errorMessage + goal + "MISS |");
      continue;
    }
    rows.push_back(head + Num(k("calls")) + " calls: " + Num(k("allocs_per_call_all")) +
                   " allocs/call, live blocks +" + Num(k("live_blocks_growth")) +
                   ", bytes in use +" + Num(k("inuse_bytes_growth")) + " | first 1,000: " +
                   Num(k("allocs_per_call_first")) + " allocs/call, live blocks +" +
                   Num(k("live_blocks_first")) + ", bytes in use +" +
                   Num(k("inuse_bytes_first")) + " | calls leaving blocks: " +
                   Num(k("calls_leaving_blocks")) + goal + "PASS |");
  }
}

}  // namespace

int main(int argc, char** argv) {
  kbench::AddSummary(Rows);
  return kbench::Main(argc, argv, "Status log memory");
}
