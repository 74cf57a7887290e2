// NMEA 0183 over the network, for kalder monitor (a source) and kalder replay
// (an output). Addresses are written "tcp:HOST:PORT" or "udp:HOST:PORT"; HOST is a
// name or a numeric address ("[::1]" for IPv6 with its port) and may be left out
// ("tcp::2947", or "tcp:2947"), which means loopback for a TCP listener and every
// local address, IPv6 and IPv4, for a UDP receiver. Only the addresses the user
// names are used.
#ifndef KALDER_TOOL_NET_H
#define KALDER_TOOL_NET_H

#include <memory>
#include <string>

#include "system/sink.h"
#include "system/source.h"

namespace kalder_tool {

struct NetAddress {
  bool tcp = true;   // else udp
  std::string host;  // "" when left out
  std::string port;  // 0-65535 in decimal, without leading zeros
};

// True when text starts with "tcp:" or "udp:". Such a text that is no address
// ("tcp:host" with a bad port) throws UsageError naming what.
bool IsNetAddress(const char* text);
NetAddress ParseNetAddress(const std::string& text, const std::string& what);

// kalder monitor's network sources. tcp: connects (RuntimeError naming the host
// and port when it cannot) and reads until the peer closes; udp: binds the address
// and reads datagrams until stopped, each one a block. Port 0 is refused
// (UsageError): nobody could send to the port the system would pick.
std::unique_ptr<ByteSource> OpenNetSource(const std::string& text);

// kalder replay's network outputs. --listen tcp:[HOST]:PORT: every connected
// client gets the stream from where it is when it comes (port 0: one the system
// picks, shown by Address()); a client that falls more than a megabyte behind,
// takes nothing of what waits for it for 5 s, or breaks the connection, is
// dropped, and the others go on. A connection that cannot be taken for want of
// descriptors waits, and accepting rests a second before it tries again.
// --send udp:HOST:PORT: each Send is one datagram (broadcast addresses are
// allowed); one the network refuses is Lost, said once and counted.
std::unique_ptr<Sink> OpenTcpListenSink(const std::string& text);
std::unique_ptr<Sink> OpenUdpSendSink(const std::string& text);

}  // namespace kalder_tool

#endif
