// chrony's SOCK reference clock: a datagram of one sample to a Unix socket the
// time daemon binds (chronyd's "refclock SOCK PATH", ntpd-rs's sock source, the
// socket gpsd writes). The daemon may start, stop and start again while the
// sender runs: a sample sent while nobody is bound is lost, and the sender
// connects again. Linux only (posix/refclock_socket.cpp); chrony has no Windows
// build, and windows/refclock_socket.cpp refuses.
//
// The datagram is the C struct of chrony's refclock_sock.c, in the platform's
// own layout (struct timeval first: 40 bytes on 64-bit Linux):
//
//     struct sock_sample {
//       struct timeval tv;  // the host's clock at the sample
//       double offset;      // the reference's time minus tv, in seconds
//       int pulse;          // 0: a time sample; 1: a pulse (PPS) edge
//       int leap;           // 0 none, 1 insert, 2 delete at this UTC day's end
//       int _pad;
//       int magic;          // 0x534f434b, "SOCK"
//     };
#ifndef KALDER_TOOL_REFCLOCK_SOCKET_H
#define KALDER_TOOL_REFCLOCK_SOCKET_H

#include <cstdint>
#include <string>

namespace kalder_tool {

constexpr std::uint32_t kSockMagic = 0x534f434b;

struct SockSample {
  std::int64_t seconds = 0;       // tv: seconds since 1970
  std::int32_t microseconds = 0;  // and microseconds, 0-999999
  double offset = 0.0;
  int pulse = 0;
  int leap = 0;
};

// How a connect or a send went.
enum class SockResult {
  Sent,      // connected, or the sample taken
  NoServer,  // nobody bound there now (ENOENT, ECONNREFUSED): connect again later
  Denied,    // EACCES: the socket or its directory is closed to this user
  Full,      // the daemon's queue is full: this sample dropped, never waited for
  Failed,    // anything else: error() says what
};

// nullptr where the system has SOCK sockets, else why not (one line, for --sock).
const char* RefclockSocketUnsupported();

class RefclockSocket {
public:
  explicit RefclockSocket(std::string path) : m_path(std::move(path)) {}
  ~RefclockSocket() { Close(); }
  RefclockSocket(const RefclockSocket&) = delete;
  RefclockSocket& operator=(const RefclockSocket&) = delete;

  // A non-blocking datagram socket connected to the path (a connected one is
  // let go first).
  SockResult Connect();
  bool Connected() const { return m_fd >= 0; }
  // One sample, without waiting; after NoServer the socket is closed (Connect
  // again).
  SockResult Send(const SockSample& sample);
  void Close();

  // The system's text for the last Denied or Failed.
  const std::string& Error() const { return m_error; }
  // "a socket of root, mode srwxr-xr-x": what is at the path now, for the
  // message of a Denied connect.
  std::string DescribePath() const;
  const std::string& Path() const { return m_path; }

private:
  SockResult Outcome(int error);

  std::string m_path;
  int m_fd = -1;
  std::string m_error;
};

}  // namespace kalder_tool

#endif
