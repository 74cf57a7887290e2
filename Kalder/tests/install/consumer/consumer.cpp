// A host built against the installed headers and library only.
#include <kalder/CENTime.h>
#include <kalder/CStatusLog.h>
#include <kalder/Kalder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

int g_hooked = 0;
bool CountingHook(CStatusLog* /*log*/, const char* message) {
  g_hooked += std::strcmp(message, "<COM2>24 47 \n") == 0;
  return true;
}

// The status log through the installed library: a line reaches the file, and the
// text hook gets the bare message.
int UseStatusLog() {
  char dir[] = "/tmp/kalder-consumer-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 10;
  CStatusLog* log = CStatusLog::CreateInstance();
  if (log == nullptr || CStatusLog::GetHandle() == nullptr) return 11;
  log->SetLogFile("consumer.log", dir, false);
  if (!log->Log("fix %d\n", 3)) return 12;
  const unsigned char bytes[] = {0x24, 0x47};
  CStatusLog::SetExternLogFn(&CountingHook, nullptr);
  log->LogData(false, bytes, 2, true);
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);

  const std::string path = std::string(dir) + "/consumer.log";
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  std::remove(path.c_str());
  rmdir(dir);
  // "YYYYMMDD HH:MM:SS " + 9 characters of elapsed time + ": " + message.
  if (text.size() != 29 + 6 || text.compare(29, 6, "fix 3\n") != 0) return 13;
  return g_hooked == 1 ? 0 : 14;
}

}  // namespace

int main() {
  _dbg_trace("%d", 1);
  CENTime t(1930, 18.0, 18);
  t += 604800.0;
  if (t.m_nWeek != 1931 || t.GetGPSTime() != 1931 * 604800.0 + 18.0) return 1;
  return UseStatusLog();
}
