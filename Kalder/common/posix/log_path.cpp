#include "common/log_path.h"

#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kalder::common {
namespace {

// As many links in a row as the kernel follows itself.
constexpr int kMostLinks = 40;

int OpenAtRetrying(int dir, const char* name, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::openat(dir, name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool IsTrustedOwner(uid_t owner) noexcept { return owner == ::geteuid() || owner == 0; }

// Whether only the user (or root) can add, remove or replace the entries of the
// directory open as dir: a link found there can be nobody else's doing, then or
// between our look at it and the open through it.
bool OnlyTrustedWriters(int dir) noexcept {
  struct stat st {};
  return ::fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && IsTrustedOwner(st.st_uid) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsProcDirectory(int dir) noexcept {
  struct statfs fs {};
  return ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Splits path at its last '/': the directory to open ("." for none, "/" for the
// root) and the name in it. False when the name is empty ("dir/").
bool Split(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  return !name.empty();
}

class Descriptor {
public:
  explicit Descriptor(int fd = -1) noexcept : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  int Get() const noexcept { return m_fd; }

private:
  int m_fd;
};

// A walk along the links at the end of a path, one link at a time, each checked
// before it is followed: where it stands is a name in a directory held open, so
// that nothing renamed on the way changes which directory the next name is in.
class LinkWalk {
public:
  enum class Step {
    Moved,       // to the link's target, which may be a link again
    Refused,     // a link the rule does not follow
    KernelLink,  // a link of /proc, which only the kernel can follow
    NoLink,      // the name is no link (or names nothing)
    Failed,      // errno says why
  };

  // At path's last component; false (errno set) when there is none to stand on.
  bool Start(const char* path) {
    std::string dirPath;
    if (!Split(path, dirPath, m_name)) {
      errno = ENOENT;
      return false;
    }
    m_dir.Reset(OpenAtRetrying(AT_FDCWD, dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    return m_dir.Get() >= 0;
  }

  Step Follow() {
    struct stat link {};
    if (::fstatat(m_dir.Get(), m_name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Step::NoLink : Step::Failed;
    }
    if (!S_ISLNK(link.st_mode)) return Step::NoLink;
    if (!IsTrustedOwner(link.st_uid) || !OnlyTrustedWriters(m_dir.Get())) return Step::Refused;
    // A link of /proc (/dev/stdout leads to /proc/self/fd/1) names an open file
    // of this process, often no path at all ("pipe:[4711]"): the kernel goes
    // to that file itself, through no further name.
    if (IsProcDirectory(m_dir.Get())) return Step::KernelLink;
    m_target.resize(PATH_MAX);
    const ssize_t n = ::readlinkat(m_dir.Get(), m_name.c_str(), &m_target[0], m_target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= m_target.size()) return Step::Failed;
    m_target.resize(static_cast<std::size_t>(n));
    // A relative target is relative to the link's own directory, which m_dir holds.
    std::string dirPath;
    if (!Split(m_target, dirPath, m_name)) return Step::Failed;
    if (dirPath != ".") {
      m_dir.Reset(OpenAtRetrying(m_dir.Get(), dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
      if (m_dir.Get() < 0) return Step::Failed;
    }
    return Step::Moved;
  }

  int Directory() const noexcept { return m_dir.Get(); }
  const char* Name() const noexcept { return m_name.c_str(); }

private:
  Descriptor m_dir;
  std::string m_name;
  std::string m_target;
};

// The last component of path is a symbolic link (or the open met a loop): the
// links are followed one at a time, by the rule.
int FollowTrustedLinks(const char* path, int flags, mode_t mode) {
  LinkWalk walk;
  if (!walk.Start(path)) return -1;
  for (int links = 0; links < kMostLinks; ++links) {
    switch (walk.Follow()) {
      case LinkWalk::Step::Moved: break;
      case LinkWalk::Step::KernelLink: return OpenAtRetrying(walk.Directory(), walk.Name(), flags, mode);
      case LinkWalk::Step::Refused:
      case LinkWalk::Step::NoLink:  // ELOOP from a loop among the directories: nothing of ours to follow
        errno = ELOOP;
        return -1;
      case LinkWalk::Step::Failed: return -1;
    }
    const int fd = OpenAtRetrying(walk.Directory(), walk.Name(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  errno = ELOOP;
  return -1;
}

}  // namespace

int OpenLogPath(const char* path, int flags, mode_t mode) {
  const int fd = OpenAtRetrying(AT_FDCWD, path, flags | O_NOFOLLOW, mode);
  if (fd >= 0 || errno != ELOOP) return fd;
  try {
    return FollowTrustedLinks(path, flags, mode);
  } catch (const std::bad_alloc&) {
    return -1;  // no memory for the names: the line is lost, as for any open
  }
}

bool RefusesLogLink(const char* path) {
  LinkWalk walk;
  if (!walk.Start(path)) return false;
  for (int links = 0; links < kMostLinks; ++links) {
    const LinkWalk::Step step = walk.Follow();
    if (step != LinkWalk::Step::Moved) return step == LinkWalk::Step::Refused;
  }
  return false;  // a loop: the open says so itself
}

}  // namespace kalder::common
