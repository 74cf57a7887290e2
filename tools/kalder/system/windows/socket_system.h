// The socket calls of net.cpp on Windows (Winsock 2), under the names of
// posix/socket_system.h. The build picks one of the two by include directory.
#ifndef KALDER_TOOL_SOCKET_SYSTEM_H
#define KALDER_TOOL_SOCKET_SYSTEM_H

#include <cstddef>
#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace kalder_tool {

using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
constexpr int kShutWrite = SD_SEND;

// WSAStartup, once, before the first lookup or socket.
void StartSockets();
// A non-blocking socket for ai, not inherited; kNoSocket on failure.
SocketHandle OpenSocket(const addrinfo* ai);
// The next pending connection, non-blocking; kNoSocket when there is none.
SocketHandle AcceptSocket(SocketHandle listener);
inline void CloseSocket(SocketHandle s) { ::closesocket(s); }
// The error of the socket call that just failed, and its text.
inline int SocketError() { return ::WSAGetLastError(); }
std::string SocketErrorText(int error);
inline bool Interrupted(int error) { return error == WSAEINTR; }
inline bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
inline bool ConnectPending(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
inline long ReceiveSome(SocketHandle s, void* buffer, std::size_t length) {
  const int n = length > 0x40000000 ? 0x40000000 : static_cast<int>(length);
  return ::recv(s, static_cast<char*>(buffer), n, 0);
}
inline long SendSome(SocketHandle s, const void* data, std::size_t length) {
  const int n = length > 0x40000000 ? 0x40000000 : static_cast<int>(length);
  return ::send(s, static_cast<const char*>(data), n, 0);
}
// Winsock's int options (BOOL, DWORD) are four bytes, as int is.
inline bool SetSocketOption(SocketHandle s, int level, int name, int value) {
  return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}
inline bool SetSocketFlag(SocketHandle s, int level, int name) { return SetSocketOption(s, level, name, 1); }
// A listener may bind its port again at once after a run: Windows lets it
// (and its SO_REUSEADDR would let others take the port away).
inline bool AllowQuickRebind(SocketHandle) { return true; }
inline int ConnectOutcome(SocketHandle s) {
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    error = ::WSAGetLastError();
  }
  return error;
}

// WSAPoll over fds that also ends at a stop request (stop.h), seen between
// slices of 20 ms; the caller looks at StopSignals::Received() afterwards.
int PollSockets(pollfd* fds, std::size_t count, int timeoutMs);

}  // namespace kalder_tool

#endif
