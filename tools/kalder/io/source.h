// Where kalder monitor's bytes come from, read on the loop as they come: the
// built-in sample capture (a line a turn, as a host reading a receiver gets
// it), a capture file, a FIFO (its end is its writer's close), standard input,
// a serial device (system/serial_port.h: ours alone, raw 8N1 at --baud for the
// run, its settings given back), another character device, a TCP connection to
// a receiver or bridge, or UDP datagrams.
#ifndef KALDER_TOOL_IO_SOURCE_H
#define KALDER_TOOL_IO_SOURCE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "loop/event_loop.h"

namespace kalder_tool {

class Source {
public:
  struct Handlers {
    // The source is there: a TCP connection made (the others are at Start).
    std::function<void()> opened;
    // A block that came (valid during the call).
    std::function<void(const unsigned char* data, std::size_t length)> data;
    // The end of input, in the summary's words (how): "end of input" (a file's
    // end, standard input's), "the FIFO's writer closed it", "the device hung
    // up" (a terminal or a serial adapter gone), "the peer closed the
    // connection" (TCP).
    std::function<void(const char* how)> end;
    // A read error, one line naming the source ("tcp:...: Connection reset by
    // peer"); opening: before it was there (a TCP connection refused).
    std::function<void(const std::string& error, bool opening)> failed;
    // Only from a source opened again (io/reconnect.h), instead of end and of a
    // failure after the first opening: the source went (why: one line naming
    // it, "tcp:...: the peer closed the connection", "/dev/ttyUSB0: No such file
    // or directory" for an opening again that failed) and is opened again after
    // wait; what comes next is a new stream. Each opening that fails calls it
    // again.
    std::function<void(const std::string& why, SteadyClock::duration wait)> lost;
    // Only from a source opened again: it is there again.
    std::function<void()> reopened;
  };

  virtual ~Source() = default;
  // Begins reading on the loop.
  virtual void Start(EventLoop& loop, Handlers handlers) = 0;
  // No reads while paused (the output is behind): what comes waits in the system.
  virtual void Pause(bool paused) = 0;
  // For the summary: "built-in sample capture", "/dev/ttyUSB0 at 4800 baud",
  // "tcp:127.0.0.1:10110", "standard input".
  virtual std::string Describe() const = 0;
  // How to open the same source again (io/reconnect.h): its path and speed
  // again, a TCP source to the addresses found the first time; RuntimeError
  // from the call as from OpenSource. None for what cannot be opened again
  // (the built-in sample, standard input, UDP, which never ends).
  using Opener = std::function<std::unique_ptr<Source>()>;
  virtual Opener Reopener() const { return {}; }
};

// path: nullptr for the built-in sample, "-" for standard input, "tcp:..." or
// "udp:..." (io/net_address.h, checked already) for the network, else a file,
// FIFO or device. baud applies to serial devices only. RuntimeError when the
// source cannot be opened or the device refuses its settings.
std::unique_ptr<Source> OpenSource(const char* path, long baud);

// The network sources (io/net_source.cpp): tcp: connects on the loop, udp:
// binds at once.
std::unique_ptr<Source> OpenNetSource(const std::string& text);

}  // namespace kalder_tool

#endif
