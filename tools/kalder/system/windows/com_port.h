// A COM port for the run, for monitor's source and replay's --to: opened without
// sharing (ours alone), set to 8N1 at the chosen speed without flow control
// through its DCB, with timeouts of kComPollMs for reads (what has come, or
// nothing after that) and writes, so that a stop request is seen well within
// 100 ms. The DCB and timeouts it had are put back when it goes.
#ifndef KALDER_TOOL_WINDOWS_COM_PORT_H
#define KALDER_TOOL_WINDOWS_COM_PORT_H

#include <string>

#include <windows.h>

namespace kalder_tool {

constexpr DWORD kComPollMs = 20;

// "COM5", "com12" or "\\.\COM5" into the device path CreateFile takes for every
// number ("\\.\COM12"); false for anything else.
bool ComPortPath(const char* text, std::string& device);

class ComPort {
public:
  // given: the name the user wrote, for messages. Throws RuntimeError ("device
  // busy" when another program has it) or UsageError.
  ComPort(const char* given, const std::string& device, long baud);
  ~ComPort() { Close(); }
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  HANDLE Handle() const { return m_handle; }
  // Puts the settings back and closes the port (again: nothing).
  void Close();

private:
  void Configure(const std::string& what, long baud);

  HANDLE m_handle = INVALID_HANDLE_VALUE;
  DCB m_saved {};
  COMMTIMEOUTS m_savedTimeouts {};
  bool m_restore = false;
};

}  // namespace kalder_tool

#endif
