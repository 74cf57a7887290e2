// The developer console of a POSIX process: where its debugger lines go, chosen
// once per process from KALDER_CONSOLE, and the per-user console socket that a
// viewer (`kalder console`) listens on.
//
//   KALDER_CONSOLE unset (or any other value)  the console socket:
//       $XDG_RUNTIME_DIR/kalder-console when XDG_RUNTIME_DIR is an absolute path,
//       else /tmp/kalder-UID/console (UID the real user id), and only when that
//       directory is a directory of the user's own, closed to group and others
//       (made with mode 0700 when it is missing); else nowhere.
//   KALDER_CONSOLE=off        nowhere
//   KALDER_CONSOLE=stderr     standard error, each line bounded to 100 ms
//   KALDER_CONSOLE=/abs/path  the datagram socket at that path, unchecked
#ifndef KALDER_PLATFORM_POSIX_CONSOLE_SOCKET_H
#define KALDER_PLATFORM_POSIX_CONSOLE_SOCKET_H

#include <cstddef>
#include <string>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

namespace kalder::platform::posix {

// How long one line may wait for a console reader to make room before it is
// dropped: as long as the Windows debugger output waits for its viewer.
inline constexpr int kConsoleWaitMillis = 100;

enum class ConsoleKind { None, Socket, Stderr };

// Where this process's console lines go. Trivially destructible, so that a
// process-wide one needs no exit-time destructor and stays usable by a line
// logged from another thread or an atexit handler while the process ends.
struct ConsoleTarget {
  ConsoleKind kind = ConsoleKind::None;
  int fd = -1;  // for Socket: an unbound datagram socket that sends every line
  sockaddr_un address{};
  socklen_t addressLength = 0;
};

// The socket path of the default console for a runtime directory setting
// (XDG_RUNTIME_DIR, may be null) and a user id, with the directory that must be
// safe: ("/run/user/1000", 1000) -> "/run/user/1000/kalder-console" in
// "/run/user/1000"; (null or "relative", 1000) -> "/tmp/kalder-1000/console" in
// "/tmp/kalder-1000".
void DefaultConsolePath(const char* runtimeDir, unsigned uid, std::string& directory,
                        std::string& socketPath);

// True if directory is a directory (not a symbolic link to one) owned by uid
// with no permission bits for group or others. Missing, it is made with mode
// 0700 first (one level only) and then checked.
bool IsPrivateDirectory(const std::string& directory, unsigned uid) noexcept;

// The target for a KALDER_CONSOLE value (null when unset), a runtime directory
// setting and a user id, as the table above says. Makes the socket it sends
// through (close-on-exec, send timeout kConsoleWaitMillis).
ConsoleTarget ChooseConsole(const char* setting, const char* runtimeDir, unsigned uid) noexcept;

// The process's target: ChooseConsole of the environment and the real user id,
// decided at the first call and kept for the life of the process.
const ConsoleTarget& ProcessConsole() noexcept;

// Sends bytes as one datagram to the target's socket (MSG_NOSIGNAL): at once
// when the reader has room; when its queue is full, waits for room at most
// kConsoleWaitMillis, and a signal that interrupts the wait drops the line. No
// reader, or any error: the line is dropped. Never raises a signal.
// Not noexcept: sendmsg is a thread cancellation point.
void SendConsoleDatagram(const ConsoleTarget& target, const char* bytes, std::size_t length,
                         const char* tail = nullptr, std::size_t tailLength = 0);

}  // namespace kalder::platform::posix

#endif
