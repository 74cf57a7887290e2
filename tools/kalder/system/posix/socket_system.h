// The socket calls of net.cpp on POSIX systems (Berkeley sockets). Picked by the
// build with the include directory of the system: windows/socket_system.h is the
// Winsock counterpart, with the same names.
#ifndef KALDER_TOOL_SOCKET_SYSTEM_H
#define KALDER_TOOL_SOCKET_SYSTEM_H

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalder_tool {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
constexpr int kShutWrite = SHUT_WR;

// Before the first lookup or socket; nothing to do here.
inline void StartSockets() {}
// A non-blocking socket for ai, closed on exec; kNoSocket on failure.
inline SocketHandle OpenSocket(const addrinfo* ai) {
  return ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
}
// The next pending connection, non-blocking; kNoSocket when there is none.
inline SocketHandle AcceptSocket(SocketHandle listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}
inline void CloseSocket(SocketHandle s) { ::close(s); }
// The error of the socket call that just failed, and its text.
inline int SocketError() { return errno; }
inline std::string SocketErrorText(int error) { return std::strerror(error); }
inline bool Interrupted(int error) { return error == EINTR; }
inline bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
inline bool ConnectPending(int error) { return error == EINPROGRESS; }
// recv and send without a signal for a broken connection; -1 on error.
inline long ReceiveSome(SocketHandle s, void* buffer, std::size_t length) {
  return static_cast<long>(::recv(s, buffer, length, 0));
}
inline long SendSome(SocketHandle s, const void* data, std::size_t length) {
  return static_cast<long>(::send(s, data, length, MSG_NOSIGNAL | MSG_DONTWAIT));
}
inline bool SetSocketOption(SocketHandle s, int level, int name, int value) {
  return ::setsockopt(s, level, name, &value, sizeof value) == 0;
}
inline bool SetSocketFlag(SocketHandle s, int level, int name) { return SetSocketOption(s, level, name, 1); }
// A listener may bind its port again at once after a run (SO_REUSEADDR).
inline bool AllowQuickRebind(SocketHandle s) { return SetSocketFlag(s, SOL_SOCKET, SO_REUSEADDR); }
// The outcome of a non-blocking connect, once the socket is writable: 0 or an error.
inline int ConnectOutcome(SocketHandle s) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return error;
}

// poll() over fds that also ends at a stop request (stop.h); the caller looks at
// StopSignals::Received() afterwards. Returns as poll() does.
int PollSockets(pollfd* fds, std::size_t count, int timeoutMs);

}  // namespace kalder_tool

#endif
