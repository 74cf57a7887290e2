// The viewer's side of the developer console (common/console.h): lines the
// library of other processes sends, taken in batches with the process id of
// their sender. POSIX systems: a datagram socket bound at a path, the sender's
// id from the kernel's credentials (SCM_CREDENTIALS). Windows: the debug strings
// of the program that runs as our debuggee (process.h).
#ifndef KALDER_TOOL_CONSOLE_SOCKET_H
#define KALDER_TOOL_CONSOLE_SOCKET_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "system/handle.h"

namespace kalder_tool {

// No user's id: (uid_t) -1, which setuid and the kernel refuse as an id.
constexpr unsigned kNoUser = static_cast<unsigned>(-1);

// One line as it came: the sender's process id and its bytes (valid during the
// call); cut when it was longer than the viewer takes (64 KiB). uid is the
// sender's effective user id from the kernel's credentials (kNoUser when none
// came); a debuggee's (Windows) is ConsoleUser().
struct ConsoleDatagram {
  long long pid = 0;
  const char* data = nullptr;
  std::size_t length = 0;
  bool cut = false;
  unsigned uid = kNoUser;
};

using ConsoleDatagramHandler = std::function<void(const ConsoleDatagram&)>;

class ConsoleFeed {
public:
  virtual ~ConsoleFeed() = default;
  virtual Waitable ForReading() const = 0;
  // Takes what waits, one batch at most, handing each on; the count, 0 when
  // nothing waited. RuntimeError "receive: reason" on an error.
  virtual std::size_t Take(const ConsoleDatagramHandler& each) = 0;
};

// Whether lines come through a console socket (POSIX) or as a debuggee's debug
// strings (Windows).
bool SystemHasConsoleSocket();

// What is at a console socket's path.
enum class SocketFile {
  Missing,
  NotSocket,
  OtherUser,  // a socket of another user
  Listening,  // a viewer has it
  Stale,      // ours, and nobody listens: a viewer that was killed
  OtherKind,  // a socket of another kind (not a datagram socket)
  Unknown,    // cannot be told: error says why
};

struct SocketFileCheck {
  SocketFile kind = SocketFile::Unknown;
  std::string error;
};

SocketFileCheck LookAtSocketFile(const std::string& path);

class ConsoleSocket : public ConsoleFeed {
public:
  // Bound at path; nullptr with inUse when something is there already.
  // RuntimeError "path: reason" for anything else.
  static std::unique_ptr<ConsoleSocket> Bind(const std::string& path, bool& inUse);
  // Removes the socket file, if it is still the one bound (another viewer may
  // have replaced it meanwhile).
  virtual void RemoveFile() = 0;
};

// Removes a stale socket file (SocketFile::Stale); false with error otherwise.
bool RemoveSocketFile(const std::string& path, std::string& error);

// The real user id whose console this is (POSIX; 0 elsewhere).
unsigned ConsoleUser();

}  // namespace kalder_tool

#endif
