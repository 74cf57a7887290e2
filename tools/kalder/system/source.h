// Where kalder monitor's bytes come from: the built-in sample capture, a capture
// file, a FIFO, standard input, or a serial device (any terminal device: a USB or
// on-board UART, a pseudo-terminal), which is put in raw 8N1 mode at the chosen
// speed for the run and given back its previous settings afterwards. A terminal
// device is ours for the run: opened for exclusive use and locked, so a second
// monitor on it is refused ("device busy") instead of sharing its bytes.
#ifndef KALDER_TOOL_SOURCE_H
#define KALDER_TOOL_SOURCE_H

#include <cstddef>
#include <memory>
#include <string>

namespace kalder_tool {

enum class ReadStatus { Data, End, Stopped, Idle };

struct ReadResult {
  ReadStatus status;
  std::size_t length;  // bytes stored, for Data
};

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Waits for the next block of at most capacity bytes, the end of the input, or a
  // stop signal; with timeoutMs >= 0, Idle when nothing came for that long.
  // Throws RuntimeError on a read error.
  virtual ReadResult Read(unsigned char* buffer, std::size_t capacity, int timeoutMs) = 0;
  // For the summary: "built-in sample", "/dev/ttyUSB0 at 4800 baud", ...
  virtual std::string Describe() const = 0;
  // True for a source that delivers a receiver's output as it is sent (a terminal
  // device, a FIFO, a pipe or terminal on standard input), whose arrival times
  // mean something; false for capture files and the built-in sample.
  virtual bool Live() const = 0;
};

// The speeds a serial port can be set to (termios's; the same standard list on
// Windows); false for anything else.
bool SupportedBaud(long baud);

// The built-in sample capture, one line a read (source.cpp, on every system).
std::unique_ptr<ByteSource> OpenSampleSource();

// path: nullptr for the built-in sample, "-" for standard input, "tcp:..." or
// "udp:..." for the network (net.h), else a file, FIFO or device (on Windows COMn
// or \\.\COMn, a named pipe, a file). baud applies to
// terminal devices only. Throws RuntimeError when the source cannot be opened or
// the device refuses the settings.
std::unique_ptr<ByteSource> OpenSource(const char* path, long baud);

// Whether the source at path (as OpenSource takes it) is live, guessed before it
// is opened: a terminal, a FIFO, the network, and standard input when it is a
// terminal or a pipe whose writer is still there and sends at a receiver's pace
// (POSIX: a pipe already holding more than a receiver sends in a moment, or
// whose writer has left, holds a capture: "cat capture.log |"). False for a
// capture file, a file redirected to standard input, the built-in sample
// (nullptr), and a path that does not exist. Standard input is looked at once,
// for at most a quarter of a second, and nothing of it is read.
bool SourceLooksLive(const char* path);

}  // namespace kalder_tool

#endif
