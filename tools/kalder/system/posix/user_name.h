// A user id as messages name it: its login name, or "uid 1001" when the system
// knows none.
#ifndef KALDER_TOOL_POSIX_USER_NAME_H
#define KALDER_TOOL_POSIX_USER_NAME_H

#include <string>

#include <pwd.h>
#include <unistd.h>

namespace kalder_tool {

inline std::string UserName(uid_t uid) {
  // getpwuid_r with a buffer of the size the system suggests, or a generous one.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

}  // namespace kalder_tool

#endif
