// kalder console: the viewer of the developer console. Binds the console socket
// that the library sends its lines to, and prints each line with the process id
// of its sender.
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "console/console_line.h"

namespace kalder_tool {
namespace {

const char kHelp[] =
    "Usage: kalder console [OPTION]...\n"
    "Show the developer console: every line the Kalder library logs in any process\n"
    "of this user, as '[PID] line', while it runs. Processes log to the console\n"
    "socket whether or not a viewer listens; without one their lines are dropped.\n"
    "\n"
    "The socket is $XDG_RUNTIME_DIR/kalder-console when XDG_RUNTIME_DIR is an\n"
    "absolute path, else /tmp/kalder-UID/console; KALDER_CONSOLE set to an absolute\n"
    "path names another. Its directory must belong to the user and be closed to\n"
    "group and others (made with mode 0700 when missing).\n"
    "\n"
    "  -p, --pid N   show the lines of process N only\n"
    "  -r, --raw     print the bytes as received; by default, when standard output\n"
    "                is a terminal, control bytes other than tab and the final\n"
    "                newline are shown escaped (\\x1b), so that a device's escape\n"
    "                sequences never act on the screen\n"
    "  -h, --help    show this help\n"
    "\n"
    "Runs until SIGINT, SIGTERM or SIGHUP, then removes its socket. Exit status: 0\n"
    "when stopped, 1 when the socket cannot be used (another viewer holds it, an\n"
    "unsafe directory), 2 for a bad command line.\n"
    "\n"
    "Processes read KALDER_CONSOLE once, at their first line: 'off' logs nowhere,\n"
    "'stderr' to their standard error.\n";

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStop(int signal) { g_stop = signal; }

// Where the viewer binds, by the rule the library sends by.
struct SocketPlace {
  std::string directory;  // empty: a path given by KALDER_CONSOLE, not checked
  std::string path;
};

SocketPlace ChoosePlace() {
  const char* setting = std::getenv("KALDER_CONSOLE");
  if (setting != nullptr && setting[0] == '/') return {"", setting};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string dir = runtime;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return {dir, (dir == "/" ? "" : dir) + "/kalder-console"};
  }
  const std::string dir = "/tmp/kalder-" + std::to_string(getuid());
  return {dir, dir + "/console"};
}

// As tmux checks its socket directory: a directory of the user's own, not a
// symbolic link, closed to group and others. Made with mode 0700 when missing.
void CheckDirectory(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ||
        lstat(dir.c_str(), &st) != 0) {
      throw RuntimeError("console: " + dir + ": " + std::strerror(errno));
    }
  }
  if (S_ISLNK(st.st_mode)) throw RuntimeError("console: " + dir + ": is a symbolic link");
  if (!S_ISDIR(st.st_mode)) throw RuntimeError("console: " + dir + ": not a directory");
  if (st.st_uid != getuid()) throw RuntimeError("console: " + dir + ": not owned by this user");
  if ((st.st_mode & 077) != 0) {
    throw RuntimeError("console: " + dir + ": open to group or others (chmod 700 it)");
  }
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) throw RuntimeError("console: " + path + ": path too long");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// True if a viewer is bound at addr and alive: a datagram socket connects to a
// bound one, and is refused by a socket file whose viewer has gone.
bool ViewerAlive(const sockaddr_un& addr) {
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool alive = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  return alive;
}

// The bound socket, replacing a stale one; refuses a live viewer's.
int Bind(const std::string& path, ino_t& inode) {
  const sockaddr_un addr = Address(path);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw RuntimeError(std::string("console: socket: ") + std::strerror(errno));
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  // The library's lines wait at most 100 ms for room: a big queue loses fewer.
  const int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      struct stat st {};
      inode = stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
      return fd;
    }
    if (errno != EADDRINUSE || attempt > 0) break;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      close(fd);
      throw RuntimeError("console: " + path + ": exists and is not a socket");
    }
    if (ViewerAlive(addr)) {
      close(fd);
      throw RuntimeError("console: another viewer is listening on " + path);
    }
    unlink(path.c_str());  // stale: its viewer has gone
  }
  const int error = errno;
  close(fd);
  throw RuntimeError("console: " + path + ": " + std::strerror(error));
}

}  // namespace

int RunConsole(int argc, char** argv) {
  static const OptionSpec kOptions[] = {
      {"pid", 'p', true, 'p'},
      {"raw", 'r', false, 'r'},
  };
  long long onlyPid = -1;
  bool raw = false;
  const int first = ParseOptions(argc, argv, kOptions, [&](int key, const char* value) {
    if (key == 'p') onlyPid = ParseInteger(value, 1, INT32_MAX, "--pid");
    if (key == 'r') raw = true;
  });
  if (first == kHelpAsked) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (first < argc) throw UsageError("unexpected argument '" + std::string(argv[first]) + "'");
  const bool escape = !raw && isatty(STDOUT_FILENO) == 1;

  const SocketPlace place = ChoosePlace();
  if (!place.directory.empty()) CheckDirectory(place.directory);

  // The stop signals stay blocked but inside ppoll, so that one arriving between
  // two lines is never missed.
  sigset_t stops, waiting;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &waiting);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&waiting, s);
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe on standard output ends the loop

  ino_t inode = 0;
  const int fd = Bind(place.path, inode);
  std::fprintf(stderr, "kalder console: listening on %s\n", place.path.c_str());

  static char data[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  bool outputClosed = false;
  while (g_stop == 0 && !outputClosed) {
    pollfd p{fd, POLLIN, 0};
    const int r = ppoll(&p, 1, nullptr, &waiting);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) continue;
    long long pid = 0;
    for (cmsghdr* cm = CMSG_FIRSTHDR(&msg); cm != nullptr; cm = CMSG_NXTHDR(&msg, cm)) {
      if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_CREDENTIALS) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(cm), sizeof cred);
        pid = cred.pid;
      }
    }
    if (onlyPid > 0 && pid != onlyPid) continue;
    if (!PrintConsoleLine(stdout, pid, data, static_cast<std::size_t>(n), escape)) outputClosed = true;
  }
  close(fd);
  // Remove the socket only if it is still ours.
  struct stat st {};
  if (stat(place.path.c_str(), &st) == 0 && st.st_ino == inode) unlink(place.path.c_str());
  if (g_stop != 0) std::fprintf(stderr, "kalder console: stopped: %s\n", strsignal(g_stop));
  return kExitOk;
}

}  // namespace kalder_tool
