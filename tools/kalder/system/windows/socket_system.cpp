#include "system/windows/socket_system.h"

#include <chrono>

#include "cli/cli.h"
#include "system/stop.h"
#include "system/windows/system_message.h"

namespace kalder_tool {

void StartSockets() {
  static const bool started = [] {
    WSADATA data {};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw RuntimeError("Winsock cannot be started");
}

SocketHandle OpenSocket(const addrinfo* ai) {
  const SOCKET s = ::WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) {
    const int error = ::WSAGetLastError();
    ::closesocket(s);
    ::WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return s;
}

SocketHandle AcceptSocket(SocketHandle listener) {
  const SOCKET s = ::accept(listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return s;
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);  // not inherited from the listener everywhere
  return s;
}

std::string SocketErrorText(int error) { return SystemMessage(static_cast<unsigned long>(error)); }

int PollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
  constexpr int kSliceMs = 20;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (StopSignals::Received() != 0) return 0;
    int slice = kSliceMs;
    if (timeoutMs >= 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
      if (spent >= timeoutMs) slice = 0;
      else if (timeoutMs - spent < slice) slice = static_cast<int>(timeoutMs - spent);
    }
    // WSAPoll with no sockets at all is an error: then only the time passes.
    const int ready = count > 0 ? ::WSAPoll(fds, static_cast<ULONG>(count), slice)
                                : (::WaitForSingleObject(StopSignals::WakeEvent(), static_cast<DWORD>(slice)), 0);
    if (ready != 0 || slice == 0) return ready;
  }
}

}  // namespace kalder_tool
