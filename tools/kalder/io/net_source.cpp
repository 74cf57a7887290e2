// kalder monitor's network sources: a TCP connection to a receiver or bridge
// that serves NMEA, made on the loop (a stop while it is pending ends the run
// with its summary), and UDP datagrams on a local address, each one a block.
#include <vector>

#include "cli/cli.h"
#include "io/net_address.h"
#include "io/source.h"
#include "system/socket.h"

namespace kalder_tool {
namespace {

// Reads of 64 KiB, which hold any datagram whole.
constexpr std::size_t kReadSize = 64 * 1024;

class NetSource final : public Source {
public:
  // A bound UDP socket, or the addresses of a TCP connection still to be made.
  NetSource(std::unique_ptr<Socket> socket, std::string name)
      : m_socket(std::move(socket)), m_name(std::move(name)), m_buffer(kReadSize) {}
  NetSource(std::vector<SocketAddress> addresses, std::string name)
      : m_name(name), m_text(std::move(name)), m_addresses(std::move(addresses)), m_buffer(kReadSize) {}
  ~NetSource() override {
    if (m_channel != 0) m_loop->Unwatch(m_channel);
  }

  void Start(EventLoop& loop, Handlers handlers) override {
    m_loop = &loop;
    m_handlers = std::move(handlers);
    if (m_socket != nullptr) {
      Opened();
    } else {
      m_problem = m_name + ": no address";
      TryNext();
    }
  }
  void Pause(bool paused) override {
    m_paused = paused;
    if (m_channel != 0 && m_connected) m_loop->Want(m_channel, !paused, false);
  }
  std::string Describe() const override { return m_name; }
  Opener Reopener() const override {
    // The addresses found the first time: looking the name up again could
    // wait, outside the loop.
    if (m_addresses.empty()) return {};
    return [addresses = m_addresses, text = m_text] { return std::make_unique<NetSource>(addresses, text); };
  }

private:
  void Opened() {
    m_connected = true;
    if (m_handlers.opened) m_handlers.opened();
    m_channel = m_loop->Watch(m_socket->ForReading(), !m_paused, false, [this](const Ready&) { OnReadable(); });
  }

  // The next address of a TCP connection, until one takes it.
  void TryNext() {
    while (m_next < m_addresses.size()) {
      std::string error;
      m_socket = Socket::Open(m_addresses[m_next++], Transport::Tcp, error);
      if (m_socket == nullptr) {
        m_problem = m_name + ": " + error;
        continue;
      }
      const Socket::Connecting c = m_socket->Connect(m_addresses[m_next - 1], error);
      if (c == Socket::Connecting::Failed) {
        m_problem = m_name + ": " + error;
        m_socket.reset();
        continue;
      }
      if (c == Socket::Connecting::Done) {
        Connected();
        return;
      }
      m_channel = m_loop->Watch(m_socket->ForWriting(), false, true, [this](const Ready&) {
        m_loop->Unwatch(m_channel);
        m_channel = 0;
        const std::string outcome = m_socket->ConnectOutcome();
        if (outcome.empty()) {
          Connected();
          return;
        }
        m_problem = m_name + ": " + outcome;
        m_socket.reset();
        TryNext();
      });
      return;
    }
    m_handlers.failed(m_problem, true);
  }

  void Connected() {
    m_name = "tcp:" + m_socket->Name(false);
    Opened();
  }

  void OnReadable() {
    const IoResult r = m_socket->Read(m_buffer.data(), m_buffer.size());
    if (r.status == Io::Done) {
      if (r.bytes > 0) m_handlers.data(m_buffer.data(), r.bytes);
      return;
    }
    if (r.status == Io::WouldBlock) return;
    m_loop->Unwatch(m_channel);
    m_channel = 0;
    if (r.status == Io::End) {
      m_handlers.end("the peer closed the connection");
    } else {
      m_handlers.failed(m_name + ": " + r.error, false);
    }
  }

  std::unique_ptr<Socket> m_socket;
  std::string m_name;
  std::string m_text;  // as given, for the source opened again
  std::vector<SocketAddress> m_addresses;
  std::size_t m_next = 0;
  std::string m_problem;
  std::vector<unsigned char> m_buffer;
  EventLoop* m_loop = nullptr;
  Handlers m_handlers;
  EventLoop::Id m_channel = 0;
  bool m_connected = false;
  bool m_paused = false;
};

// Without HOST, every local address: one IPv6 socket that takes IPv4 too
// (IPV6_V6ONLY off), or an IPv4 one on a system without IPv6.
std::unique_ptr<Source> BindUdp(const NetAddress& a) {
  const std::string& name = a.text;
  std::string problem = name + ": no address";
  const std::vector<Family> families =
      a.host.empty() ? std::vector<Family>{Family::IPv6, Family::IPv4} : std::vector<Family>{Family::Any};
  for (const Family family : families) {
    std::vector<SocketAddress> addresses;
    try {
      addresses = ResolveAddresses(a.host, a.port, Transport::Udp, true, family, name);
    } catch (const RuntimeError& e) {
      if (family != Family::IPv6) throw;
      problem = e.what();
      continue;
    }
    for (const SocketAddress& address : addresses) {
      std::string error;
      auto socket = Socket::Open(address, Transport::Udp, error);
      if (socket != nullptr && family == Family::IPv6 && !socket->AllowIpv4Too()) {
        error = "IPv4 on an IPv6 socket refused";
        socket.reset();
      }
      if (socket == nullptr || !socket->Bind(address, error)) {
        problem = name + ": " + error;
        continue;
      }
      const std::string bound = "udp:" + socket->Name(true);
      return std::make_unique<NetSource>(std::move(socket), bound);
    }
  }
  throw RuntimeError(problem);
}

}  // namespace

std::unique_ptr<Source> OpenNetSource(const std::string& text) {
  const NetAddress a = ParseNetSource(text);
  if (!a.tcp) return BindUdp(a);
  return std::make_unique<NetSource>(ResolveAddresses(a.host, a.port, Transport::Tcp, false, Family::Any, text), text);
}

}  // namespace kalder_tool
