// The log file on Windows: CreateFileA on the narrow path (ANSI code page),
// sharing open to readers, writers and deleters, so other programs may read,
// rotate or delete the file while the host runs.
#include "platform/log_file.h"

#include <cstring>

#include <windows.h>

namespace kalder::platform {

const char kPathSeparator = '\\';

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The text-mode translation of the C runtime: each '\n' becomes "\r\n". Done here
// rather than by the runtime's stream, which would write a long line in several
// buffer-sized pieces that another writer could come between.
std::string WithCrLf(const char* bytes, std::size_t length) {
  std::size_t newlines = 0;
  for (std::size_t i = 0; i < length; ++i) newlines += bytes[i] == '\n';
  std::string out;
  out.reserve(length + newlines);
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n') out.push_back('\r');
    out.push_back(bytes[i]);
  }
  return out;
}

}  // namespace

void TruncateFile(const std::string& path) {
  const HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void AppendLine(const std::string& path, const char* bytes, std::size_t length) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the
  // file as it is at that moment, so lines of other handles never interleave.
  const HANDLE file = Open(path, FILE_APPEND_DATA, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string translated;
  if (std::memchr(bytes, '\n', length) != nullptr) {
    translated = WithCrLf(bytes, length);
    bytes = translated.data();
    length = translated.size();
  }
  // A log line is far below 4 GiB (the message buffer holds 3000 bytes), so one
  // WriteFile takes it whole; a short or failed write (a full disk) loses it.
  DWORD written = 0;
  if (length <= MAXDWORD) WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

}  // namespace kalder::platform
