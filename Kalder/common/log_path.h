// Which symbolic links a log file's path is followed through on POSIX systems:
// the rule the library's log file opens by, and which the kalder host's --log
// checks before anything is written, so that both refuse the same links. Built
// on POSIX systems only (posix/log_path.cpp).
//
// A symbolic link as the last component is followed only when it is one the user
// may trust: owned by the effective user or root, in a directory owned by one of
// them that neither its group nor others may write to (whether or not the sticky
// bit is set, and whatever fs.protected_symlinks says). A link to a link is
// followed only while each one passes (a link of /proc, as /dev/stdout leads to,
// is followed by the kernel to the open file it names). Any other link is never
// followed, so that a line meant for the log never lands in a file another user
// chose; the links of the user's own directories still work. The directories
// above the last component are taken as the host named them.
#ifndef KALDER_COMMON_LOG_PATH_H
#define KALDER_COMMON_LOG_PATH_H

#include <sys/types.h>

namespace kalder::common {

// open(path, flags, mode), retried on EINTR, by the rule above: a link it does
// not follow fails the open with ELOOP. The usual path, a file and no link,
// costs the one open. Not noexcept: open is a thread cancellation point.
int OpenLogPath(const char* path, int flags, mode_t mode);

// Whether the rule refuses a link at the end of path: true when a link there (or
// one it leads to) is one OpenLogPath does not follow. Looks at the links only
// (lstat, readlink): it opens, creates and changes nothing. False for a path
// that is no link, that names nothing, or whose links are followed.
bool RefusesLogLink(const char* path);

}  // namespace kalder::common

#endif
