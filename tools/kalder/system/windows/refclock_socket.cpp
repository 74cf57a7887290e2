// chrony has no Windows build, nor has any other daemon that reads its SOCK
// samples: --sock is refused on the command line (RefclockSocketUnsupported),
// and nothing here is ever reached.
#include "system/refclock_socket.h"

namespace kalder_tool {

const char* RefclockSocketUnsupported() {
  return "--sock: chrony's SOCK reference clock is Linux only (chrony has no Windows build); "
         "use --shm, which ntpd for Windows reads";
}

SockResult RefclockSocket::Connect() { return SockResult::Failed; }
SockResult RefclockSocket::Send(const SockSample&) { return SockResult::Failed; }
void RefclockSocket::Close() {}
std::string RefclockSocket::DescribePath() const { return {}; }
SockResult RefclockSocket::Outcome(int) { return SockResult::Failed; }

}  // namespace kalder_tool
