// Where kalder monitor's bytes come from: the built-in sample capture, a capture
// file, a FIFO, standard input, or a serial device (any terminal device: a USB or
// on-board UART, a pseudo-terminal), which is put in raw 8N1 mode at the chosen
// speed for the run and given back its previous settings afterwards.
#ifndef KALDER_TOOL_SOURCE_H
#define KALDER_TOOL_SOURCE_H

#include <cstddef>
#include <memory>
#include <string>

#include <termios.h>

namespace kalder_tool {

enum class ReadStatus { Data, End, Stopped };

struct ReadResult {
  ReadStatus status;
  std::size_t length;  // bytes stored, for Data
};

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Waits for the next block of at most capacity bytes, the end of the input, or a
  // stop signal. Throws RuntimeError on a read error.
  virtual ReadResult Read(unsigned char* buffer, std::size_t capacity) = 0;
  // For the summary: "built-in sample", "/dev/ttyUSB0 at 4800 baud", ...
  virtual std::string Describe() const = 0;
};

// The speeds termios knows; false for anything else.
bool SupportedBaud(long baud);
// The termios constant for baud (B4800 for 4800); false when there is none.
bool TermiosSpeed(long baud, speed_t& speed);

// path: nullptr for the built-in sample, "-" for standard input, "tcp:..." or
// "udp:..." for the network (net.h), else a file, FIFO or device. baud applies to
// terminal devices only. Throws RuntimeError when the source cannot be opened or
// the device refuses the settings.
std::unique_ptr<ByteSource> OpenSource(const char* path, long baud);

}  // namespace kalder_tool

#endif
