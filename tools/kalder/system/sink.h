// Where kalder replay sends a capture: a new pseudo-terminal (pseudo_terminal.h),
// an existing terminal device, a FIFO or standard output (here), TCP clients or
// UDP datagrams (net.h). Every wait is bounded and also watches the stop signals
// (stop.h), so SIGINT, SIGTERM, SIGHUP and SIGQUIT end a replay at once,
// wherever it waits.
#ifndef KALDER_TOOL_SINK_H
#define KALDER_TOOL_SINK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kalder_tool {

enum class SendStatus {
  Sent,     // taken by the output (or dropped because nobody reads: a receiver keeps sending)
  Stopped,  // a stop signal came while waiting for a slow reader
  Closed,   // the output ended for good (a FIFO's reader left, a terminal hung up)
  Lost,     // refused (a datagram nobody took: ICMP unreachable, a full queue), counted by the sink
};

class Sink {
public:
  virtual ~Sink() = default;
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // What a reader opens, for the first line of standard output ("/dev/pts/3",
  // "tcp:127.0.0.1:2947"); empty when the user named it already.
  virtual std::string Address() const { return {}; }
  // Serves the readers for up to timeoutMs (>= 0): takes new clients, notices
  // readers that come and go, passes on queued bytes. False on a stop signal.
  virtual bool Serve(int timeoutMs) = 0;
  // Whether a reader is there now, to start for or (--pace none) to send to;
  // true where that cannot be known.
  virtual bool HasReader() const { return true; }
  // Sends one line, or a piece of one; for datagrams, one datagram. Waits while
  // the reader is slow.
  virtual SendStatus Send(const char* data, std::size_t length) = 0;
  // Every reader still has bytes passed to Send that it has not taken (queued
  // for each TCP client): --pace none waits while it is so, going at the pace of
  // the fastest reader; a slower one falls behind until it is dropped.
  virtual bool Backlog() const { return false; }
  // Each Send is a datagram: a line is never cut into pieces for it.
  virtual bool Datagrams() const { return false; }
  // At the end: lets the readers take what they have not read yet (for a bounded
  // time, or until a stop signal), then hangs up.
  virtual void Finish() = 0;
  // For the summary: "/dev/pts/3", "tcp:127.0.0.1:2947", "/dev/ttyUSB0 at 4800 baud".
  virtual std::string Describe() const = 0;
  // Readers that came: pseudo-terminal openings, TCP clients.
  virtual std::uint64_t Readers() const { return 0; }
  // Sends the output refused (SendStatus::Lost), for the summary.
  virtual std::uint64_t SendErrors() const { return 0; }
};

// Waits up to timeoutMs for a stop signal; false when one came.
bool WaitUnlessStopped(int timeoutMs);

// Writes all of data to a non-blocking descriptor, waiting (poll) while it is
// full. Closed on EPIPE and EIO, Stopped on a stop signal; throws RuntimeError on
// other errors, naming name.
SendStatus WriteAll(int fd, const char* data, std::size_t length, const std::string& name);

// --to PATH: a terminal device (raw 8N1 at baud for the run, its settings put back
// at the end) or a FIFO (sending waits for a reader to open it); "-" is standard
// output, whatever it is, written as it is. Throws RuntimeError for anything
// else, or when the device cannot be set up.
std::unique_ptr<Sink> OpenDeviceSink(const std::string& path, long baud);

}  // namespace kalder_tool

#endif
