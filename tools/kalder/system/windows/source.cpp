#include "system/source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <windows.h>

#include "cli/cli.h"
#include "system/net.h"
#include "system/stop.h"
#include "system/windows/com_port.h"
#include "system/windows/system_message.h"

namespace kalder_tool {
namespace {

// The standard speeds, as on POSIX systems.
constexpr long kBauds[] = {50,   75,   110,   134,   150,   200,    300,    600,    1200,  1800,
                           2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

std::string LastError(const std::string& what) { return what + ": " + SystemMessage(::GetLastError()); }

// A pipe or character device (standard input from another program or a console,
// a named pipe) is read by a thread of its own: its ReadFile blocks until data
// comes, and neither a stop request nor the idle timeout could end that wait.
// The thread reads one block at a time and waits until it has been taken. At
// the end it is left behind, maybe still in ReadFile, with the state it shares.
class ReaderThread {
public:
  explicit ReaderThread(HANDLE handle) : m_state(std::make_shared<State>()) {
    m_state->handle = handle;
    std::thread([state = m_state] { Loop(*state); }).detach();
  }
  ~ReaderThread() {
    m_state->quit = true;
    ::SetEvent(m_state->taken);
  }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs, const std::string& name) {
    State& s = *m_state;
    if (!m_holding) {
      HANDLE events[2] = {s.ready, static_cast<HANDLE>(StopSignals::WakeEvent())};
      const DWORD waited = ::WaitForMultipleObjects(2, events, FALSE, timeoutMs < 0 ? INFINITE
                                                                                  : static_cast<DWORD>(timeoutMs));
      if (waited == WAIT_OBJECT_0 + 1) return {ReadStatus::Stopped, 0};
      if (waited == WAIT_TIMEOUT) return {ReadStatus::Idle, 0};
      if (waited != WAIT_OBJECT_0) throw RuntimeError(LastError(name));
      m_holding = true;
      m_offset = 0;
    }
    if (s.length == 0) {
      // The end (or an error) stays: the thread has stopped reading.
      if (s.error == NO_ERROR || s.error == ERROR_BROKEN_PIPE || s.error == ERROR_HANDLE_EOF ||
          s.error == ERROR_PIPE_NOT_CONNECTED) {
        return {ReadStatus::End, 0};
      }
      throw RuntimeError(name + ": " + SystemMessage(s.error));
    }
    const std::size_t n = std::min(capacity, static_cast<std::size_t>(s.length) - m_offset);
    std::memcpy(buffer, s.block.data() + m_offset, n);
    m_offset += n;
    if (m_offset == s.length) {
      m_holding = false;
      ::SetEvent(s.taken);
    }
    return {ReadStatus::Data, n};
  }

private:
  struct State {
    State()
        : ready(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          taken(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~State() {
      ::CloseHandle(ready);
      ::CloseHandle(taken);
    }
    HANDLE handle = nullptr;
    HANDLE ready;  // a block (or the end) is there
    HANDLE taken;  // the block has been taken: read the next
    std::atomic<bool> quit {false};
    std::vector<unsigned char> block = std::vector<unsigned char>(64 * 1024);
    DWORD length = 0;
    DWORD error = NO_ERROR;
  };

  static void Loop(State& s) {
    for (;;) {
      DWORD n = 0;
      const BOOL ok = ::ReadFile(s.handle, s.block.data(), static_cast<DWORD>(s.block.size()), &n, nullptr);
      s.length = ok != 0 ? n : 0;
      s.error = ok != 0 ? NO_ERROR : ::GetLastError();
      ::SetEvent(s.ready);
      if (s.length == 0) return;  // the end, or an error: nothing more to read
      ::WaitForSingleObject(s.taken, INFINITE);
      if (s.quit) return;
    }
  }

  std::shared_ptr<State> m_state;
  bool m_holding = false;  // a block is ours until all of it has been read
  std::size_t m_offset = 0;
};

// A file, pipe or character device read through its handle: a file directly, the
// others through a ReaderThread.
class HandleSource : public ByteSource {
public:
  HandleSource(HANDLE handle, bool owned, std::string name)
      : m_handle(handle), m_owned(owned), m_name(std::move(name)) {
    // No handle (a process started without standard input) reads as empty.
    m_closed = handle == nullptr || handle == INVALID_HANDLE_VALUE;
    const DWORD type = m_closed ? FILE_TYPE_UNKNOWN : ::GetFileType(handle);
    m_live = type != FILE_TYPE_DISK;
    if (!m_closed && type != FILE_TYPE_DISK) m_reader = std::make_unique<ReaderThread>(handle);
  }
  ~HandleSource() override {
    // The reader thread may be in ReadFile still: the handle stays open for it.
    if (m_owned && m_reader == nullptr) ::CloseHandle(m_handle);
  }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs) override {
    if (StopSignals::Received() != 0) return {ReadStatus::Stopped, 0};
    if (m_closed) return {ReadStatus::End, 0};
    if (m_reader != nullptr) return m_reader->Read(buffer, capacity, timeoutMs, m_name);
    const DWORD want = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD n = 0;
    if (::ReadFile(m_handle, buffer, want, &n, nullptr) == 0) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return {ReadStatus::End, 0};
      throw RuntimeError(LastError(m_name));
    }
    if (n == 0) return {ReadStatus::End, 0};
    return {ReadStatus::Data, n};
  }
  std::string Describe() const override { return m_name; }
  bool Live() const override { return m_live; }

private:
  HANDLE m_handle;
  bool m_owned;
  bool m_live = false;
  bool m_closed = false;
  std::string m_name;
  std::unique_ptr<ReaderThread> m_reader;
};

// A COM port as a source: reads return what has come, or nothing after the
// port's read timeout (com_port.h), so a stop request is seen promptly.
class ComSource final : public ByteSource {
public:
  ComSource(const char* given, const std::string& device, long baud)
      : m_port(given, device, baud), m_name(std::string(given) + " at " + std::to_string(baud) + " baud") {}

  ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs) override {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
      if (StopSignals::Received() != 0) return {ReadStatus::Stopped, 0};
      const DWORD want = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
      DWORD n = 0;
      if (::ReadFile(m_port.Handle(), buffer, want, &n, nullptr) == 0) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_OPERATION_ABORTED) {
          // A line error stopped the read (fAbortOnError set by someone): clear it, go on.
          DWORD errors = 0;
          ::ClearCommError(m_port.Handle(), &errors, nullptr);
          continue;
        }
        // The port went away (a USB adapter unplugged): the end of this input.
        if (e == ERROR_DEVICE_REMOVED || e == ERROR_BAD_COMMAND || e == ERROR_GEN_FAILURE) {
          return {ReadStatus::End, 0};
        }
        throw RuntimeError(LastError(m_name));
      }
      if (n > 0) return {ReadStatus::Data, n};
      if (timeoutMs >= 0 && ::GetTickCount64() - start >= static_cast<ULONGLONG>(timeoutMs)) {
        return {ReadStatus::Idle, 0};
      }
    }
  }
  std::string Describe() const override { return m_name; }
  bool Live() const override { return true; }

private:
  ComPort m_port;
  std::string m_name;
};

// Standard input, once: a file redirected to it is a capture; so is a pipe that
// holds more than a receiver sends in a moment (type, a script copying a file)
// or whose writer has left with nothing more to say. The rest is live.
bool StdinLooksLive() {
  static const bool live = [] {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const DWORD type = ::GetFileType(in);
    if (type == FILE_TYPE_DISK) return false;
    if (type != FILE_TYPE_PIPE) return true;  // a console, a device
    // A receiver sends a few hundred bytes a second; a copy fills the pipe at once.
    constexpr DWORD kFirstDataMs = 200;
    constexpr DWORD kStepMs = 5;
    constexpr DWORD kSettleMs = 20;
    constexpr DWORD kCaptureBytes = 8192;
    DWORD buffer = 0;
    if (!::GetNamedPipeInfo(in, nullptr, nullptr, &buffer, nullptr)) buffer = 0;
    // A full pipe is a writer that is ahead of us, whatever its size.
    const DWORD enough = buffer != 0 && buffer < kCaptureBytes ? buffer : kCaptureBytes;
    DWORD waiting = 0;
    for (DWORD waited = 0;; waited += kStepMs) {
      if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
        return ::GetLastError() != ERROR_BROKEN_PIPE;  // the writer left: all it had is read
      }
      if (waiting > 0) break;
      if (waited >= kFirstDataMs) return true;  // nothing yet: between epochs
      ::Sleep(kStepMs);
    }
    ::Sleep(kSettleMs);
    if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
      return ::GetLastError() != ERROR_BROKEN_PIPE;
    }
    return waiting < enough;
  }();
  return live;
}

}  // namespace

bool SupportedBaud(long baud) {
  for (long b : kBauds) {
    if (b == baud) return true;
  }
  return false;
}

bool SourceLooksLive(const char* path) {
  if (path == nullptr) return false;
  if (IsNetAddress(path)) return true;
  if (std::strcmp(path, "-") == 0) return StdinLooksLive();
  std::string device;
  if (ComPortPath(path, device)) return true;
  return std::strncmp(path, "\\\\.\\pipe\\", 9) == 0;  // a named pipe
}

std::unique_ptr<ByteSource> OpenSource(const char* path, long baud) {
  if (path == nullptr) return OpenSampleSource();
  if (IsNetAddress(path)) return OpenNetSource(path);  // tcp:HOST:PORT, udp:[HOST]:PORT
  if (std::strcmp(path, "-") == 0) {
    // A file redirected to standard input is a capture like any other; no text
    // mode anywhere (PrepareStandardStreams), the handle is read as it is.
    return std::make_unique<HandleSource>(::GetStdHandle(STD_INPUT_HANDLE), false, "standard input");
  }
  std::string device;
  if (ComPortPath(path, device)) return std::make_unique<ComSource>(path, device, baud);
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw RuntimeError(std::string(path) + ": is a directory");
  }
  const HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw RuntimeError(LastError(path));
  return std::make_unique<HandleSource>(handle, true, path);
}

}  // namespace kalder_tool
