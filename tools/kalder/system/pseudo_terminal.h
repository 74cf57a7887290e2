// kalder replay's default output: a new pseudo-terminal whose slave side a host
// opens as it would a serial port (raw 8N1). The slave's path is Address(); with a
// link path, a symbolic link to it is made as well and removed at the end.
//
// A reader is seen through the master side: once our own opening of the slave
// has been closed, poll() reports POLLHUP on the master until some other process
// opens the slave, and again when the last reader closes it. While nobody reads,
// the stream goes on and its bytes are dropped, as a receiver's are with nobody
// on the line; what a reader left unread is thrown away, so the next one starts
// with the stream as it is then.
//
// Windows has no pseudo-terminals: there OpenPtySink throws UsageError, naming
// the outputs there are.
#ifndef KALDER_TOOL_PSEUDO_TERMINAL_H
#define KALDER_TOOL_PSEUDO_TERMINAL_H

#include <memory>
#include <string>

#include "system/sink.h"

namespace kalder_tool {

// link: "" for none. Refuses (RuntimeError) a link path that exists and is not a
// stale link of ours: a symbolic link to a /dev/pts/ path that is gone, or to the
// new slave itself (its number came free when the replay that made it died).
std::unique_ptr<Sink> OpenPtySink(const std::string& link, long baud);

}  // namespace kalder_tool

#endif
