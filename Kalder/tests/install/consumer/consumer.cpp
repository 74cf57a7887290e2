// A host built against the installed headers and library only.
#include <kalder/CENTime.h>
#include <kalder/CStatusLog.h>
#include <kalder/Kalder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int g_hooked = 0;
bool CountingHook(CStatusLog* /*log*/, const char* message) {
  g_hooked += std::strcmp(message, "<COM2>24 47 \n") == 0;
  return true;
}

// The status log through the installed library: a line reaches the file, and the
// text hook gets the bare message.
int UseStatusLog() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path scratch = fs::temp_directory_path(ec) / "kalder-consumer";
  fs::remove_all(scratch, ec);
  if (!fs::create_directory(scratch, ec)) return 10;
  const std::string dir = scratch.string();
  CStatusLog* log = CStatusLog::CreateInstance();
  if (log == nullptr || CStatusLog::GetHandle() == nullptr) return 11;
  log->SetLogFile("consumer.log", dir.c_str(), false);
  if (!log->Log("fix %d\n", 3)) return 12;
  const unsigned char bytes[] = {0x24, 0x47};
  CStatusLog::SetExternLogFn(&CountingHook, nullptr);
  log->LogData(false, bytes, 2, true);
  CStatusLog::ClearExternalLogFn();
  CStatusLog::DeleteInstance(log);

  const std::string path = (scratch / "consumer.log").string();
  std::string text;
  // Text mode: on Windows the file holds "\r\n" for each "\n" of the line.
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  fs::remove_all(scratch, ec);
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
