// One host logging flat out, for bench/console_throughput.sh:
//   kalder_console_host LINES DIR
// logs LINES lines of the benchmarks' 60-character message through a private
// status log object into DIR/host-PID.log and the console the environment
// chooses, then, after a pause that lets a viewer catch up, one more line (which
// carries the count of any lines the viewer missed), and prints the seconds the
// LINES lines took.
#include <kalder/CStatusLog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kalder_console_host LINES DIR\n");
    return 2;
  }
  const long lines = std::strtol(argv[1], nullptr, 10);
  const std::string file = "host-" + std::to_string(getpid()) + ".log";
  CStatusLog* log = CStatusLog::CreateInstance();
  if (log == nullptr) return 1;
  log->SetLogFile(file.c_str(), argv[2], false);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < lines; ++i) {
    log->Log("GGA fix %d sats %02d hdop %.1f alt %.2f m geoid %.1f m age %02d\n", 1, 9, 0.9, 545.42,
             46.9, 3);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  log->Log("host done\n");
  CStatusLog::DeleteInstance(log);
  std::printf("%.6f\n", took.count());
  return 0;
}
