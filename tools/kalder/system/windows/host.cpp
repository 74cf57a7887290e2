#include "system/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/cli.h"
#include "common/device_name.h"
#include "system/windows/system_message.h"
#include "system/windows/utf16.h"

namespace kalder_tool {

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? Utf8(text, n) : "";
  if (text != nullptr) ::LocalFree(text);
  // One line, without the system's closing period and line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

void PrepareStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    const int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

std::int64_t HostClockNs() {
  FILETIME now {};
  ::GetSystemTimePreciseAsFileTime(&now);
  // 100 ns ticks since 1601-01-01, 11644473600 s before the Unix epoch.
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

void SetEnvironment(const char* name, const char* value) { ::_putenv_s(name, value); }

std::string ErrorText(int error) { return std::strerror(error); }

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

long long CurrentProcessId() { return static_cast<long long>(::GetCurrentProcessId()); }

bool IsDirectorySeparator(char c) { return c == '/' || c == '\\'; }

namespace {

std::string NotALog(const std::string& path, const char* what) {
  return path + ": " + what + "; the log must be a regular file or \\\\.\\NUL";
}

std::string LinkRefused(const std::string& path) {
  return path + ": a symbolic link or junction, which --fresh does not follow (name the file itself)";
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Why h cannot hold the log, or nullptr for a disk file or NUL (a character
// device that is neither a console nor a COM port): a pipe or another device
// loses or blocks lines out of our sight.
const char* Unfit(HANDLE h) {
  const DWORD type = ::GetFileType(h);
  if (type == FILE_TYPE_DISK) return nullptr;
  if (type == FILE_TYPE_PIPE) return "a pipe";
  if (type != FILE_TYPE_CHAR) return "not a file";
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode) != 0) return "a console";
  DCB dcb {};
  dcb.DCBlength = sizeof dcb;
  if (::GetCommState(h, &dcb) != 0) return "a COM port";
  return nullptr;
}

// A name Windows opens as a device in any directory (com5.log, NUL, con.txt): not
// even opened, or the probe itself would reach the device. A device written as
// one, \\.\COM5, is not such a name.
void RefuseDeviceName(const std::string& path) {
  if (kalder::common::NamesDosDevice(path)) {
    throw RuntimeError(path + ": a device name to Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9 with any "
                       "extension), not a file; write the device as \\\\.\\NAME to log to it");
  }
}

bool IsReparsePoint(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

LogTarget ProbeLogTarget(const std::string& path, bool noFollow) {
  RefuseDeviceName(path);
  if (noFollow && IsReparsePoint(path)) throw RuntimeError(LinkRefused(path));
  const HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_READ | FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw RuntimeError(path + ": " + SystemMessage(::GetLastError()));
  const char* unfit = Unfit(h);
  LogTarget target;
  target.null = ::GetFileType(h) != FILE_TYPE_DISK;
  ::CloseHandle(h);
  // \\.\COM5 and the like: the user named the device itself.
  if (unfit != nullptr && !kalder::common::IsDeviceNamespacePath(path)) throw RuntimeError(NotALog(path, unfit));
  return target;
}

void EmptyLogFile(const std::string& path) {
  RefuseDeviceName(path);
  // The link itself is opened, not what it points to, and then refused.
  const HANDLE h = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw RuntimeError(path + ": " + SystemMessage(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info {};
  if (::GetFileInformationByHandle(h, &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    throw RuntimeError(LinkRefused(path));
  }
  const bool emptied = ::GetFileType(h) != FILE_TYPE_DISK || ::SetEndOfFile(h) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!emptied) throw RuntimeError(path + ": " + SystemMessage(error));
}

FileState StatFile(const std::string& path) {
  struct _stat64 st {};
  FileState state;
  if (::_wstat64(Utf16(path).c_str(), &st) != 0) return state;
  state.present = true;
  state.size = static_cast<std::int64_t>(st.st_size);
  return state;
}

const char* SystemLeapList() { return nullptr; }

SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
  struct _stat64 st {};
  if (::_wstat64(Utf16(path).c_str(), &st) != 0) {
    error = std::strerror(errno);
    return SmallFile::Missing;
  }
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return SmallFile::NotRegular;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return SmallFile::TooLarge;
  std::FILE* file = ::_wfopen(Utf16(path).c_str(), L"rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return SmallFile::Missing;
  }
  // The file may have grown since: read no more than the limit and one byte.
  text.assign(maxBytes + 1, '\0');
  const std::size_t got = std::fread(&text[0], 1, text.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "read error";
    return SmallFile::Failed;
  }
  text.resize(got);
  return got > maxBytes ? SmallFile::TooLarge : SmallFile::Read;
}

// Windows makes no symbolic links for replay (there is no pseudo-terminal to
// link to).
bool ReadSymbolicLink(const std::string&, std::string&) { return false; }

bool SomethingAt(const std::string& path) { return ::GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string MakeSymbolicLink(const std::string&, const std::string&) { return "no symbolic links are made on Windows"; }

bool RemoveFile(const std::string& path, std::string& error) {
  if (::DeleteFileW(Utf16(path).c_str()) != 0) return true;
  error = SystemMessage(::GetLastError());
  return false;
}

}  // namespace kalder_tool
