#include "system/net.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli.h"
#include "socket_system.h"  // posix/ or windows/, as the build picks
#include "system/stop.h"

namespace kalder_tool {
namespace {

constexpr std::size_t kMaxClientBacklog = 1 << 20;  // a client this far behind is dropped
constexpr int kStallMs = 5000;                      // or one that takes nothing for this long
constexpr const char* kStallReason = "took nothing for 5 s";
constexpr int kFinishPatienceMs = 5000;
constexpr int kAcceptRestMs = 1000;  // after accept() failed for want of descriptors

// what, and the text of the socket call's error that just happened.
std::string Failure(const std::string& what) { return what + ": " + SocketErrorText(SocketError()); }

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The addresses for a, the first to be tried first. passive: for bind().
// family: AF_UNSPEC for what host names, AF_INET6 or AF_INET for the wildcard.
struct AddressList {
  addrinfo* list = nullptr;
  AddressList(const NetAddress& a, const std::string& host, bool passive, const std::string& name,
              int family = AF_UNSPEC) {
    StartSockets();
    addrinfo hints {};
    hints.ai_family = family;
    hints.ai_socktype = a.tcp ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), a.port.c_str(), &hints, &list);
    if (rc != 0) throw RuntimeError(name + ": " + ::gai_strerror(rc));
  }
  ~AddressList() {
    if (list != nullptr) ::freeaddrinfo(list);
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
};

// "127.0.0.1:2947" or "[::1]:2947" for a socket's own (local) or peer address.
std::string NumericName(SocketHandle fd, bool local) {
  sockaddr_storage ss {};
  socklen_t length = sizeof ss;
  auto* sa = reinterpret_cast<sockaddr*>(&ss);
  if ((local ? ::getsockname(fd, sa, &length) : ::getpeername(fd, sa, &length)) != 0) return "?";
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (::getnameinfo(sa, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  const bool v6 = std::strchr(host, ':') != nullptr;
  return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

enum class Wait { Ready, Stopped, TimedOut };

// Waits for fd to become ready for events, for a stop signal, or (timeoutMs >= 0)
// for that many milliseconds to pass.
Wait WaitUntil(SocketHandle fd, short events, int timeoutMs) {
  for (;;) {
    if (StopSignals::Received() != 0) return Wait::Stopped;
    pollfd fds[1] = {{fd, events, 0}};
    const int ready = PollSockets(fds, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0 && !Interrupted(SocketError())) return Wait::Stopped;
    if (StopSignals::Received() != 0) return Wait::Stopped;
    if (ready == 0) return Wait::TimedOut;
    if (ready > 0 && fds[0].revents != 0) return Wait::Ready;
  }
}

// Waits for fd to become ready for events, or for a stop signal (false).
bool WaitFor(SocketHandle fd, short events) { return WaitUntil(fd, events, -1) == Wait::Ready; }

class NetSource final : public ByteSource {
public:
  NetSource(SocketHandle fd, std::string name, bool datagrams)
      : m_fd(fd), m_name(std::move(name)), m_datagrams(datagrams) {
    if (datagrams) m_datagram.resize(65536);
  }
  ~NetSource() override { CloseSocket(m_fd); }
  NetSource(const NetSource&) = delete;
  NetSource& operator=(const NetSource&) = delete;

  ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs) override {
    for (;;) {
      if (m_datagrams && m_at < m_have) {  // the rest of a datagram longer than the buffer
        const std::size_t n = std::min(capacity, m_have - m_at);
        std::memcpy(buffer, m_datagram.data() + m_at, n);
        m_at += n;
        return {ReadStatus::Data, n};
      }
      const Wait wait = WaitUntil(m_fd, POLLIN, timeoutMs);
      if (wait == Wait::TimedOut) return {ReadStatus::Idle, 0};
      if (wait == Wait::Stopped) return {ReadStatus::Stopped, 0};
      const long n = m_datagrams ? ReceiveSome(m_fd, m_datagram.data(), m_datagram.size())
                                 : ReceiveSome(m_fd, buffer, capacity);
      if (n < 0) {
        const int error = SocketError();
        if (Interrupted(error) || WouldBlock(error)) continue;
        throw RuntimeError(m_name + ": " + SocketErrorText(error));
      }
      if (!m_datagrams) {
        if (n == 0) return {ReadStatus::End, 0};  // the peer closed the connection
        return {ReadStatus::Data, static_cast<std::size_t>(n)};
      }
      m_have = static_cast<std::size_t>(n);
      m_at = 0;
    }
  }
  std::string Describe() const override { return m_name; }
  // A receiver's output as it is sent: its arrival times mean something.
  bool Live() const override { return true; }

private:
  SocketHandle m_fd;
  std::string m_name;
  bool m_datagrams;
  std::vector<unsigned char> m_datagram;
  std::size_t m_have = 0, m_at = 0;
};

std::unique_ptr<ByteSource> ConnectTcp(const NetAddress& a, const std::string& name) {
  if (a.host.empty()) throw UsageError(name + ": a TCP source needs a HOST");
  AddressList addresses(a, a.host, false, name);
  std::string problem = name + ": no address";
  for (const addrinfo* ai = addresses.list; ai != nullptr; ai = ai->ai_next) {
    const SocketHandle fd = OpenSocket(ai);
    if (fd == kNoSocket) {
      problem = Failure(name);
      continue;
    }
    if (::connect(fd, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) != 0 &&
        !ConnectPending(SocketError())) {
      problem = Failure(name);
      CloseSocket(fd);
      continue;
    }
    if (!WaitFor(fd, POLLOUT)) {
      CloseSocket(fd);
      throw RuntimeError(name + ": stopped while connecting");
    }
    const int error = ConnectOutcome(fd);
    if (error != 0) {
      problem = name + ": " + SocketErrorText(error);
      CloseSocket(fd);
      continue;
    }
    return std::make_unique<NetSource>(fd, "tcp:" + NumericName(fd, false), false);
  }
  throw RuntimeError(problem);
}

// Without HOST, every local address: one IPv6 socket that takes IPv4 too
// (IPV6_V6ONLY off), or an IPv4 one on a system without IPv6.
std::unique_ptr<ByteSource> BindUdp(const NetAddress& a, const std::string& name) {
  std::string problem = name + ": no address";
  for (const int family : a.host.empty() ? std::vector<int>{AF_INET6, AF_INET} : std::vector<int>{AF_UNSPEC}) {
    std::unique_ptr<AddressList> addresses;
    try {
      addresses = std::make_unique<AddressList>(a, a.host, true, name, family);
    } catch (const RuntimeError& e) {
      if (family != AF_INET6) throw;
      problem = e.what();
      continue;
    }
    for (const addrinfo* ai = addresses->list; ai != nullptr; ai = ai->ai_next) {
      const SocketHandle fd = OpenSocket(ai);
      if (fd == kNoSocket || (family == AF_INET6 && !SetSocketOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0)) ||
          ::bind(fd, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) != 0) {
        problem = Failure(name);
        if (fd != kNoSocket) CloseSocket(fd);
        continue;
      }
      return std::make_unique<NetSource>(fd, "udp:" + NumericName(fd, true), true);
    }
  }
  throw RuntimeError(problem);
}

class TcpListenSink final : public Sink {
public:
  TcpListenSink(const NetAddress& a, const std::string& name) {
    AddressList addresses(a, a.host.empty() ? "127.0.0.1" : a.host, true, name);
    std::string problem = name + ": no address";
    for (const addrinfo* ai = addresses.list; ai != nullptr && m_listener == kNoSocket; ai = ai->ai_next) {
      const SocketHandle fd = OpenSocket(ai);
      if (fd == kNoSocket || !AllowQuickRebind(fd) ||
          ::bind(fd, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) != 0 || ::listen(fd, 8) != 0) {
        problem = Failure(name);
        if (fd != kNoSocket) CloseSocket(fd);
        continue;
      }
      m_listener = fd;
    }
    if (m_listener == kNoSocket) throw RuntimeError(problem);
    m_name = "tcp:" + NumericName(m_listener, true);
  }
  ~TcpListenSink() override { Close(); }

  std::string Address() const override { return m_name; }
  std::string Describe() const override { return m_name; }
  std::uint64_t Readers() const override { return m_accepted; }
  bool HasReader() const override { return !m_clients.empty(); }
  bool Backlog() const override {
    return !m_clients.empty() &&
           std::all_of(m_clients.begin(), m_clients.end(), [](const Client& c) { return !c.queue.empty(); });
  }

  bool Serve(int timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      if (StopSignals::Received() != 0) return false;
      const auto now = Clock::now();
      // Clients first, then the listener, unless accepting rests after a failure.
      const bool accepting = now >= m_acceptAgain;
      std::vector<pollfd> fds;
      for (const Client& c : m_clients) {
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.queue.empty() ? 0 : POLLOUT)), 0});
      }
      if (accepting) fds.push_back({m_listener, POLLIN, 0});
      auto until = deadline;
      if (!accepting) until = std::min(until, m_acceptAgain);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      const int ready = PollSockets(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
      if (StopSignals::Received() != 0) return false;
      if (ready > 0) Handle(fds, accepting);
      DropStalled();
      // Back early when a reader can take more: --pace none sends on at once.
      if ((ready > 0 && !Backlog()) || Clock::now() >= deadline) return true;
    }
  }

  SendStatus Send(const char* data, std::size_t length) override {
    const auto now = Clock::now();
    for (Client& c : m_clients) {
      if (c.queue.empty()) c.lastTaken = now;  // its wait starts now
      c.queue.append(data, length);
      Flush(c);
      if (c.queue.size() > kMaxClientBacklog) Drop(c, "too far behind");
    }
    DropStalled();
    return SendStatus::Sent;
  }

  void Finish() override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFinishPatienceMs);
    while (AnyQueued() && Clock::now() < deadline && Serve(50)) {
    }
    for (Client& c : m_clients) ::shutdown(c.fd, kShutWrite);
    Close();
  }

private:
  using Clock = std::chrono::steady_clock;

  struct Client {
    SocketHandle fd;
    std::string queue;
    Clock::time_point lastTaken;  // its last byte taken, or when its queue began
  };

  bool AnyQueued() const {
    return std::any_of(m_clients.begin(), m_clients.end(), [](const Client& c) { return !c.queue.empty(); });
  }

  void Handle(const std::vector<pollfd>& fds, bool accepting) {
    // fds[i] is m_clients[i]: clients accepted below are looked at next turn.
    const std::size_t clients = m_clients.size();
    for (std::size_t i = 0; i < clients; ++i) {
      Client& c = m_clients[i];
      const short ev = fds[i].revents;
      if ((ev & POLLIN) != 0) {
        char scratch[512];  // what a client sends is not for us
        const long n = ReceiveSome(c.fd, scratch, sizeof scratch);
        const int error = n < 0 ? SocketError() : 0;
        if (n == 0 || (n < 0 && !WouldBlock(error) && !Interrupted(error))) {
          Drop(c, nullptr);
          continue;
        }
      }
      if ((ev & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        Drop(c, nullptr);
        continue;
      }
      if ((ev & POLLOUT) != 0) Flush(c);
    }
    Sweep();
    if (accepting && (fds[clients].revents & POLLIN) != 0) Accept();
  }

  void Accept() {
    for (;;) {
      const SocketHandle fd = AcceptSocket(m_listener);
      if (fd != kNoSocket) {
        m_clients.push_back({fd, {}, Clock::now()});
        ++m_accepted;
        m_acceptFailing = false;
        continue;
      }
      const int error = SocketError();
      if (Interrupted(error)) continue;
      if (WouldBlock(error)) return;
      // Out of descriptors (EMFILE) or memory: the connection waits in the
      // listener's queue, which stays readable. Rest instead of trying at once
      // again; the clients that work keep their connections.
      if (!m_acceptFailing) {
        std::fprintf(stderr, "kalder replay: %s: a new client cannot be taken now (%s); trying again every %d ms\n",
                     m_name.c_str(), SocketErrorText(error).c_str(), kAcceptRestMs);
      }
      m_acceptFailing = true;
      m_acceptAgain = Clock::now() + std::chrono::milliseconds(kAcceptRestMs);
      return;
    }
  }

  void Flush(Client& c) {
    while (c.fd != kNoSocket && !c.queue.empty()) {
      const long n = SendSome(c.fd, c.queue.data(), c.queue.size());
      const int error = n < 0 ? SocketError() : 0;
      if (n > 0) {
        c.queue.erase(0, static_cast<std::size_t>(n));
        c.lastTaken = Clock::now();
      } else if (n < 0 && Interrupted(error)) {
        continue;
      } else if (n < 0 && WouldBlock(error)) {
        return;
      } else {
        Drop(c, nullptr);  // a broken connection: that client has gone
      }
    }
  }

  // A client that took nothing of what waits for it for kStallMs is gone for us,
  // whether or not the connection says so.
  void DropStalled() {
    const auto now = Clock::now();
    for (Client& c : m_clients) {
      if (!c.queue.empty() && now - c.lastTaken >= std::chrono::milliseconds(kStallMs)) {
        Drop(c, kStallReason);
      }
    }
    Sweep();
  }

  void Drop(Client& c, const char* why) {
    if (c.fd == kNoSocket) return;
    if (why != nullptr) std::fprintf(stderr, "kalder replay: client %s dropped: %s\n", NumericName(c.fd, false).c_str(), why);
    CloseSocket(c.fd);
    c.fd = kNoSocket;
    std::string().swap(c.queue);
  }

  void Sweep() {
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return c.fd == kNoSocket; }),
                    m_clients.end());
  }

  void Close() {
    for (Client& c : m_clients) {
      if (c.fd != kNoSocket) CloseSocket(c.fd);
    }
    m_clients.clear();
    if (m_listener != kNoSocket) CloseSocket(m_listener);
    m_listener = kNoSocket;
  }

  SocketHandle m_listener = kNoSocket;
  std::string m_name;
  std::vector<Client> m_clients;
  std::uint64_t m_accepted = 0;
  bool m_acceptFailing = false;
  Clock::time_point m_acceptAgain {};
};

class UdpSendSink final : public Sink {
public:
  UdpSendSink(const NetAddress& a, const std::string& name) {
    if (a.host.empty()) throw UsageError("--send: " + name + ": a HOST is needed");
    AddressList addresses(a, a.host, false, name);
    std::string problem = name + ": no address";
    for (const addrinfo* ai = addresses.list; ai != nullptr && m_fd == kNoSocket; ai = ai->ai_next) {
      const SocketHandle fd = OpenSocket(ai);
      if (fd != kNoSocket && ai->ai_family == AF_INET) SetSocketFlag(fd, SOL_SOCKET, SO_BROADCAST);
      if (fd == kNoSocket || ::connect(fd, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) != 0) {
        problem = Failure(name);
        if (fd != kNoSocket) CloseSocket(fd);
        continue;
      }
      m_fd = fd;
    }
    if (m_fd == kNoSocket) throw RuntimeError(problem);
    m_name = "udp:" + NumericName(m_fd, false);
  }
  ~UdpSendSink() override {
    if (m_fd != kNoSocket) CloseSocket(m_fd);
  }

  bool Serve(int timeoutMs) override { return WaitUnlessStopped(timeoutMs); }
  bool Datagrams() const override { return true; }
  SendStatus Send(const char* data, std::size_t length) override {
    for (;;) {
      if (StopSignals::Received() != 0) return SendStatus::Stopped;
      if (SendSome(m_fd, data, length) >= 0) return SendStatus::Sent;
      const int error = SocketError();
      if (Interrupted(error)) continue;
      if (WouldBlock(error)) {
        if (!WaitFor(m_fd, POLLOUT)) return SendStatus::Stopped;
        continue;
      }
      // Nobody listening (the refusal of an earlier datagram, reported on this
      // one), no route, a full network queue: this datagram is lost, as a
      // broadcast may be, and the replay goes on. Said once, then counted.
      if (m_errors++ == 0) {
        std::fprintf(stderr, "kalder replay: %s: %s; datagrams that fail are counted\n", m_name.c_str(),
                     SocketErrorText(error).c_str());
      }
      return SendStatus::Lost;
    }
  }
  void Finish() override {}
  std::string Describe() const override { return m_name; }
  std::uint64_t SendErrors() const override { return m_errors; }

private:
  SocketHandle m_fd = kNoSocket;
  std::string m_name;
  std::uint64_t m_errors = 0;
};

}  // namespace

bool IsNetAddress(const char* text) {
  return text != nullptr && (std::strncmp(text, "tcp:", 4) == 0 || std::strncmp(text, "udp:", 4) == 0);
}

NetAddress ParseNetAddress(const std::string& text, const std::string& what) {
  NetAddress a;
  if (text.compare(0, 4, "tcp:") != 0 && text.compare(0, 4, "udp:") != 0) {
    throw UsageError(what + ": expected tcp:[HOST]:PORT or udp:[HOST]:PORT, not '" + text + "'");
  }
  a.tcp = text[0] == 't';
  const std::string rest = text.substr(4);
  if (!rest.empty() && rest[0] == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      throw UsageError(what + ": '" + text + "': expected [ADDRESS]:PORT");
    }
    a.host = rest.substr(1, close - 1);
    a.port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    a.host = colon == std::string::npos ? std::string() : rest.substr(0, colon);
    a.port = colon == std::string::npos ? rest : rest.substr(colon + 1);
  }
  if (!AllDigits(a.port) || a.port.size() > 5 || std::stol(a.port) > 65535) {
    throw UsageError(what + ": '" + text + "': not a port number: '" + a.port + "'");
  }
  a.port = std::to_string(std::stol(a.port));  // "00010" is port 10
  return a;
}

std::unique_ptr<ByteSource> OpenNetSource(const std::string& text) {
  const NetAddress a = ParseNetAddress(text, "SOURCE");
  // Port 0 would be one the system picks, which no sender knows.
  if (a.port == "0") {
    throw UsageError("SOURCE: '" + text + "': port 0 cannot be " + (a.tcp ? "connected to" : "received on"));
  }
  return a.tcp ? ConnectTcp(a, text) : BindUdp(a, text);
}

std::unique_ptr<Sink> OpenTcpListenSink(const std::string& text) {
  const NetAddress a = ParseNetAddress(text, "--listen");
  if (!a.tcp) throw UsageError("--listen: '" + text + "': only tcp: is listened on (udp: goes with --send)");
  return std::make_unique<TcpListenSink>(a, text);
}

std::unique_ptr<Sink> OpenUdpSendSink(const std::string& text) {
  const NetAddress a = ParseNetAddress(text, "--send");
  if (a.tcp) throw UsageError("--send: '" + text + "': only udp: is sent to (tcp: goes with --listen)");
  if (a.port == "0") throw UsageError("--send: '" + text + "': port 0 cannot be sent to");
  return std::make_unique<UdpSendSink>(a, text);
}

}  // namespace kalder_tool
