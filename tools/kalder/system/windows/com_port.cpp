#include "system/windows/com_port.h"

#include <cctype>
#include <cstring>

#include "cli/cli.h"
#include "system/windows/system_message.h"
#include "system/windows/utf16.h"

namespace kalder_tool {
namespace {

std::string LastError(const std::string& what) { return what + ": " + SystemMessage(::GetLastError()); }

}  // namespace

bool ComPortPath(const char* text, std::string& device) {
  const char* name = text;
  if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
  if (std::strlen(name) < 4 || _strnicmp(name, "COM", 3) != 0) return false;
  for (const char* p = name + 3; *p != '\0'; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
  }
  if (name[3] == '0') return false;  // COM0 and COM05 name no port
  device = std::string("\\\\.\\COM") + (name + 3);
  return true;
}

ComPort::ComPort(const char* given, const std::string& device, long baud) {
  m_handle = ::CreateFileW(Utf16(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_handle == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION) {
      throw RuntimeError(std::string(given) + ": device busy");
    }
    throw RuntimeError(std::string(given) + ": " + SystemMessage(e));
  }
  try {
    Configure(given, baud);
  } catch (...) {
    Close();
    throw;
  }
}

void ComPort::Configure(const std::string& what, long baud) {
  m_saved.DCBlength = sizeof m_saved;
  if (::GetCommState(m_handle, &m_saved) == 0 || ::GetCommTimeouts(m_handle, &m_savedTimeouts) == 0) {
    throw RuntimeError(LastError(what + ": reading settings"));
  }
  DCB dcb = m_saved;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;  // no flow control: a receiver sends regardless
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;  // NUL bytes are data too
  dcb.fAbortOnError = FALSE;
  m_restore = true;
  if (::SetCommState(m_handle, &dcb) == 0) {
    throw RuntimeError(LastError(what + ": setting " + std::to_string(baud) + " baud"));
  }
  // A driver may take another speed than asked for: check it kept this one.
  DCB now {};
  now.DCBlength = sizeof now;
  if (::GetCommState(m_handle, &now) == 0 || now.BaudRate != static_cast<DWORD>(baud)) {
    throw RuntimeError(what + ": the device refused " + std::to_string(baud) + " baud");
  }
  COMMTIMEOUTS timeouts {};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with both below: what has come, else wait
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kComPollMs;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kComPollMs;  // a write takes what fits, then returns
  if (::SetCommTimeouts(m_handle, &timeouts) == 0) {
    throw RuntimeError(LastError(what + ": setting the timeouts"));
  }
}

void ComPort::Close() {
  if (m_handle == INVALID_HANDLE_VALUE) return;
  if (m_restore) {
    ::SetCommTimeouts(m_handle, &m_savedTimeouts);
    ::SetCommState(m_handle, &m_saved);
    m_restore = false;
  }
  ::CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
}

}  // namespace kalder_tool
