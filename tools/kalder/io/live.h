// Whether kalder monitor's source is a receiver sending now, whose arrival
// times mean something (OFFSET, --shm samples, the host's date for time-only
// sentences), or a recording. Decided before the source is opened, from what
// the path names: a terminal or other character device, a FIFO (a COM port or
// named pipe on Windows) and the network are live; a file and the built-in
// sample are not; standard input is live only when --live says so (a pipe
// cannot tell a receiver's program from cat reading a file). --live and
// --capture overrule it for any source.
#ifndef KALDER_TOOL_IO_LIVE_H
#define KALDER_TOOL_IO_LIVE_H

namespace kalder_tool {

enum class LiveChoice { Guess, Live, Capture };

// path: nullptr for the built-in sample, "-" for standard input, else as
// monitor's SOURCE.
bool SourceIsLive(const char* path, LiveChoice choice);

// Whether monitor --reconnect can open the source again by its name: tcp:, a
// serial port or other character device, a FIFO (a named pipe); not the
// built-in sample, standard input, a file, nor udp:, whose socket never ends.
bool SourceOpensAgain(const char* path);

}  // namespace kalder_tool

#endif
