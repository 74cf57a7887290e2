// kalder replay's device outputs on Windows: a COM port (--to COMn) or standard
// output (--to -). There is no pseudo-terminal, so no default output either.
#include "system/sink.h"

#include <algorithm>

#include <windows.h>

#include "cli/cli.h"
#include "system/pseudo_terminal.h"
#include "system/stop.h"
#include "system/windows/com_port.h"
#include "system/windows/system_message.h"

namespace kalder_tool {
namespace {

class ComSink final : public Sink {
public:
  ComSink(const std::string& given, const std::string& device, long baud)
      : m_port(given.c_str(), device, baud), m_name(given + " at " + std::to_string(baud) + " baud") {}

  bool Serve(int timeoutMs) override { return WaitUnlessStopped(timeoutMs); }
  SendStatus Send(const char* data, std::size_t length) override {
    // Each write takes what fits within the port's write timeout: between
    // them, a stop request is looked at.
    std::size_t done = 0;
    while (done < length) {
      if (StopSignals::Received() != 0) return SendStatus::Stopped;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 0x40000000));
      DWORD n = 0;
      if (::WriteFile(m_port.Handle(), data + done, want, &n, nullptr) == 0) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_DEVICE_REMOVED || e == ERROR_BAD_COMMAND || e == ERROR_GEN_FAILURE) {
          return SendStatus::Closed;  // the port went away
        }
        if (e != ERROR_OPERATION_ABORTED) throw RuntimeError(m_name + ": " + SystemMessage(e));
        DWORD errors = 0;
        ::ClearCommError(m_port.Handle(), &errors, nullptr);
      }
      done += n;
    }
    return SendStatus::Sent;
  }
  void Finish() override {
    ::FlushFileBuffers(m_port.Handle());  // a UART sends what it holds
    m_port.Close();
  }
  std::string Describe() const override { return m_name; }

private:
  ComPort m_port;
  std::string m_name;
};

// --to -: standard output, as the user gave it (a file, a pipe, the console),
// written a piece at a time so that a stop request is looked at between pieces.
class StdoutSink final : public Sink {
public:
  bool Serve(int timeoutMs) override { return WaitUnlessStopped(timeoutMs); }
  SendStatus Send(const char* data, std::size_t length) override {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < length) {
      if (StopSignals::Received() != 0) return SendStatus::Stopped;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 4096));
      DWORD n = 0;
      if (::WriteFile(out, data + done, want, &n, nullptr) == 0) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA) return SendStatus::Closed;  // the reader left
        throw RuntimeError("standard output: " + SystemMessage(e));
      }
      done += n;
    }
    return SendStatus::Sent;
  }
  void Finish() override {}
  std::string Describe() const override { return "standard output"; }
  std::uint64_t Readers() const override { return 1; }
};

}  // namespace

bool WaitUnlessStopped(int timeoutMs) {
  if (StopSignals::Received() != 0) return false;
  ::WaitForSingleObject(StopSignals::WakeEvent(), timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs));
  return StopSignals::Received() == 0;
}

std::unique_ptr<Sink> OpenDeviceSink(const std::string& path, long baud) {
  if (path == "-") return std::make_unique<StdoutSink>();
  std::string device;
  if (!ComPortPath(path.c_str(), device)) throw RuntimeError(path + ": not a COM port (COMn)");
  return std::make_unique<ComSink>(path, device, baud);
}

std::unique_ptr<Sink> OpenPtySink(const std::string&, long) {
  throw UsageError(
      "there is no pseudo-terminal on Windows: name the output with --to COMn, "
      "--listen tcp:[HOST]:PORT or --send udp:HOST:PORT");
}

}  // namespace kalder_tool
