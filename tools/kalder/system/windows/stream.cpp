#include "system/stream.h"

#include <cstring>

#include <windows.h>

#include "cli/cli.h"
#include "system/windows/com_port.h"
#include "system/windows/handle_stream.h"
#include "system/windows/system_message.h"
#include "system/windows/utf16.h"

namespace kalder_tool {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool NamesPipe(const std::string& path) { return path.compare(0, 9, "\\\\.\\pipe\\") == 0; }

PathKind KindOfHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return PathKind::Missing;
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: return PathKind::File;
    case FILE_TYPE_PIPE: return PathKind::Fifo;
    case FILE_TYPE_CHAR: return PathKind::Device;
    default: return PathKind::Missing;
  }
}

}  // namespace

PathInfo LookAtPath(const std::string& path) {
  std::string device;
  if (ComPortPath(path.c_str(), device)) return {PathKind::Device, {}};
  if (NamesPipe(path)) return {PathKind::Fifo, {}};
  const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {PathKind::Missing, SystemMessage(::GetLastError())};
  return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::File, {}};
}

PathKind StandardInputKind() { return KindOfHandle(::GetStdHandle(STD_INPUT_HANDLE)); }

std::unique_ptr<Stream> OpenStandardInput() {
  // Read in binary (PrepareStandardStreams): the bytes as they come, CRs too.
  return std::make_unique<HandleStream>(::GetStdHandle(STD_INPUT_HANDLE), false);
}

std::unique_ptr<Stream> OpenStandardOutput() {
  return std::make_unique<HandleStream>(::GetStdHandle(STD_OUTPUT_HANDLE), false);
}

std::unique_ptr<Stream> OpenForReading(const std::string& path) {
  const PathInfo info = LookAtPath(path);
  if (info.kind == PathKind::Directory) throw RuntimeError(path + ": is a directory");
  const HANDLE handle =
      ::CreateFileW(Utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw RuntimeError(path + ": " + SystemMessage(::GetLastError()));
  return std::make_unique<HandleStream>(handle, true);
}

std::unique_ptr<Stream> TryOpenFifoForWriting(const std::string& path) {
  // A named pipe's server is its reader: none there yet, or all its instances busy.
  const HANDLE handle = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PIPE_BUSY) return nullptr;
    throw RuntimeError(path + ": " + SystemMessage(e));
  }
  return std::make_unique<HandleStream>(handle, true);
}

}  // namespace kalder_tool
