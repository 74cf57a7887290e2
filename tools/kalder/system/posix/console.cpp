// kalder console: the viewer of the developer console. Binds a console socket
// that the library sends its lines to (the user's, or a private one for a
// PROGRAM it starts), and prints each line with the process id of its sender.
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "console/console_help.h"
#include "console/console_line.h"
#include "console/console_options.h"

namespace kalder_tool {
namespace {

// The signal that stops the viewer (0: none yet), the one to pass on to PROGRAM,
// and whether PROGRAM has ended.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_forward = 0;
volatile std::sig_atomic_t g_childEnded = 0;

extern "C" void OnStop(int signal, siginfo_t* info, void*) {
  g_stop = signal;
  // A terminal's Ctrl-C went to PROGRAM already, with the whole foreground
  // process group; a signal sent to the viewer alone is passed on.
  if (signal != SIGINT || info == nullptr || info->si_code != SI_KERNEL) g_forward = signal;
}

extern "C" void OnChild(int) { g_childEnded = 1; }

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Where the viewer binds, by the rule the library sends by.
struct SocketPlace {
  std::string directory;  // empty: a path given by KALDER_CONSOLE, not checked
  std::string path;
};

SocketPlace DefaultPlace() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string dir = runtime;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return {dir, (dir == "/" ? "" : dir) + "/kalder-console"};
  }
  const std::string dir = "/tmp/kalder-" + std::to_string(getuid());
  return {dir, dir + "/console"};
}

SocketPlace ChoosePlace() {
  const char* setting = std::getenv("KALDER_CONSOLE");
  if (setting != nullptr && setting[0] == '/') return {"", setting};
  return DefaultPlace();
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

// Why the file at path must be left alone, or "" when it is a stale socket of
// the user's: a datagram socket whose viewer has gone, which a connect finds
// refused (ECONNREFUSED). Anything else may be another program's.
std::string WhyNotStale(const std::string& path, const sockaddr_un& addr) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (!S_ISSOCK(st.st_mode)) return "exists and is not a socket; left alone";
  if (st.st_uid != getuid()) return "a socket of another user; left alone";
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::strerror(errno);
  const int r = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int error = errno;
  close(probe);
  if (r == 0) return "another viewer is listening on it";
  if (error == ECONNREFUSED) return "";
  if (error == EPROTOTYPE) {
    return "a socket of another kind (not a datagram socket) listens there; left alone";
  }
  return std::string(std::strerror(error)) + "; left alone";
}

// The bound socket, replacing a stale one; refuses anything else at the path.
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
    const std::string why = WhyNotStale(path, addr);
    if (!why.empty()) {
      close(fd);
      throw RuntimeError("console: " + path + ": " + why);
    }
    unlink(path.c_str());  // stale: its viewer has gone
  }
  const int error = errno;
  close(fd);
  throw RuntimeError("console: " + path + ": " + std::strerror(error));
}

// Standard output written in large pieces without ever blocking in a write, so
// that a stop signal is seen while the reader is slow or stopped.
class Output {
public:
  enum class Result { Written, Stopped, Closed, Failed };

  Output() {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0) return;
    // A file never waits for a reader; a socket is written without waiting.
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return;
    if (S_ISSOCK(st.st_mode)) {
      m_socket = true;
      return;
    }
    // A pipe or terminal: opened again, non-blocking, so that standard output's
    // own flags (shared with other processes) stay as they are.
    m_fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) m_fd = STDOUT_FILENO;
  }
  ~Output() {
    if (m_fd != STDOUT_FILENO) close(m_fd);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes all of bytes, waiting for room in ppoll with the signals of waiting;
  // stop() says when a signal must end the wait.
  template <typename Stop>
  Result Write(const std::string& bytes, const sigset_t& waiting, Stop stop) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = m_socket ? send(m_fd, bytes.data() + done, bytes.size() - done,
                                        MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(m_fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EPIPE) return Result::Closed;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        m_error = errno;
        return Result::Failed;
      }
      if (stop()) return Result::Stopped;
      pollfd p{m_fd, POLLOUT, 0};
      if (ppoll(&p, 1, nullptr, &waiting) < 0 && errno != EINTR) {
        m_error = errno;
        return Result::Failed;
      }
      if (stop()) return Result::Stopped;
    }
    return Result::Written;
  }

  int Error() const { return m_error; }

private:
  int m_fd = STDOUT_FILENO;
  bool m_socket = false;
  int m_error = 0;
};

// Datagrams taken at once, and the most of one that is shown: the library's
// lines are at most about 9 KB; a longer datagram is shown cut.
constexpr unsigned kBatch = 64;
constexpr std::size_t kDatagramMax = 65536;
// Output gathered before it is written, when more is waiting.
constexpr std::size_t kOutputPiece = 1 << 20;

// Receives what is waiting, in batches, into text for the output.
class Receiver {
public:
  Receiver(int fd, long long onlyPid, bool escape)
      : m_fd(fd), m_onlyPid(onlyPid), m_escape(escape), m_data(new char[kBatch * kDatagramMax]) {
    m_out.reserve(kOutputPiece + kBatch * (kDatagramMax + 64));
  }

  // Takes one batch; the number of datagrams, 0 when none waited, -1 on error.
  int Take() {
    for (unsigned i = 0; i < kBatch; ++i) {
      m_iov[i] = {Data(i), kDatagramMax};
      msghdr& h = m_messages[i].msg_hdr;
      h = msghdr{};
      h.msg_iov = &m_iov[i];
      h.msg_iovlen = 1;
      h.msg_control = m_control[i].bytes;
      h.msg_controllen = sizeof m_control[i].bytes;
    }
    const int got = recvmmsg(m_fd, m_messages, kBatch, MSG_DONTWAIT, nullptr);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    for (int i = 0; i < got; ++i) Format(m_messages[i], Data(static_cast<unsigned>(i)));
    return got;
  }

  std::string& Text() { return m_out; }

private:
  char* Data(unsigned i) { return m_data.get() + i * kDatagramMax; }

  void Format(mmsghdr& message, const char* data) {
    long long pid = 0;
    msghdr& h = message.msg_hdr;
    for (cmsghdr* cm = CMSG_FIRSTHDR(&h); cm != nullptr; cm = CMSG_NXTHDR(&h, cm)) {
      if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_CREDENTIALS) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(cm), sizeof cred);
        pid = cred.pid;
      }
    }
    if (m_onlyPid > 0 && pid != m_onlyPid) return;
    const bool cut = (h.msg_flags & MSG_TRUNC) != 0;
    AppendConsoleDatagram(m_out, pid, data, message.msg_len, m_escape, cut);
  }

  int m_fd;
  long long m_onlyPid;
  bool m_escape;
  mmsghdr m_messages[kBatch] = {};
  iovec m_iov[kBatch] = {};
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(ucred))];
  };
  Control m_control[kBatch] = {};
  std::unique_ptr<char[]> m_data;  // kBatch buffers of kDatagramMax, 4 MiB
  std::string m_out;
};

// PROGRAM started with KALDER_CONSOLE set to socketPath and the signal mask and
// dispositions it would have had; throws when it cannot be started.
pid_t StartProgram(char** argv, const std::string& socketPath, const sigset_t& mask) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw RuntimeError(std::string("console: pipe: ") + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    throw RuntimeError(std::string("console: fork: ") + std::strerror(error));
  }
  if (pid == 0) {
    for (int s : kStopSignals) std::signal(s, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    setenv("KALDER_CONSOLE", socketPath.c_str(), 1);
    execvp(argv[0], argv);
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    waitpid(pid, nullptr, 0);
    throw RuntimeError(std::string(argv[0]) + ": " + std::strerror(error));
  }
  return pid;
}

}  // namespace

const ConsoleSystemHelp& SystemConsoleHelp() {
  static const ConsoleSystemHelp help = {
      "Usage: kalder console [OPTION]...\n"
      "  or:  kalder console [OPTION]... -- PROGRAM [ARG]...\n",

      "Show the developer console: every line the Kalder library logs, as\n"
      "'[PID] line'. Without PROGRAM, the lines of every process of this user, while\n"
      "the viewer runs: processes log to the console socket whether or not a viewer\n"
      "listens, and without one their lines are dropped. With PROGRAM, the viewer\n"
      "makes a private socket, runs PROGRAM with KALDER_CONSOLE naming it, and shows\n"
      "the lines of PROGRAM (and of the programs it starts) only.\n"
      "\n"
      "The socket is $XDG_RUNTIME_DIR/kalder-console when XDG_RUNTIME_DIR is an\n"
      "absolute path, else /tmp/kalder-UID/console; KALDER_CONSOLE set to an absolute\n"
      "path names another. Its directory must belong to the user and be closed to\n"
      "group and others (made with mode 0700 when missing). A socket file whose\n"
      "viewer has gone is replaced; anything else at the path is left alone.\n",

      "Without PROGRAM, runs until SIGINT, SIGTERM or SIGHUP, then removes its\n"
      "socket. Exit status: 0 when stopped, 1 when the socket cannot be used (another\n"
      "viewer holds it, an unsafe directory, something else at the path) or standard\n"
      "output fails, 2 for a bad command line.\n"
      "\n"
      "With PROGRAM, ends when PROGRAM ends: Ctrl-C goes to PROGRAM, and SIGINT,\n"
      "SIGTERM or SIGHUP sent to the viewer are passed on to it. Exit status:\n"
      "PROGRAM's (128+N when signal N ended it); 1 when it cannot be started or\n"
      "standard output fails, 2 for a bad command line.\n"
      "\n"
      "A viewer that falls behind, or whose output is stopped, holds a process once\n"
      "for at most 100 ms; the lines it then misses are counted, and shown as\n"
      "'[PID] (N lines lost)'. A datagram longer than 64 KiB is shown cut, with\n"
      "'...'. Processes read KALDER_CONSOLE once, at their first line: 'off' logs\n"
      "nowhere, 'stderr' to their standard error.\n",

      "Examples:\n"
      "  kalder console\n"
      "  kalder console -- kalder monitor /dev/ttyUSB0\n",
  };
  return help;
}

int RunConsole(int argc, char** argv) {
  ConsoleOptions options;
  if (!ReadConsoleOptions(argc, argv, options)) return kExitOk;
  const int first = options.first;
  const long long onlyPid = options.onlyPid;
  const bool raw = options.raw;
  const bool withProgram = first < argc;
  const bool escape = !raw && isatty(STDOUT_FILENO) == 1;

  SocketPlace place = withProgram ? DefaultPlace() : ChoosePlace();
  if (!place.directory.empty()) CheckDirectory(place.directory);
  if (withProgram) place.path = place.directory + "/console-" + std::to_string(getpid());

  // The stop signals (and PROGRAM's end) stay blocked but inside ppoll, so that
  // one arriving between two batches is never missed.
  sigset_t blocked, original, waiting;
  sigemptyset(&blocked);
  for (int s : kStopSignals) sigaddset(&blocked, s);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, &original);
  waiting = original;
  for (int s : kStopSignals) sigdelset(&waiting, s);
  sigdelset(&waiting, SIGCHLD);
  struct sigaction action {};
  action.sa_sigaction = OnStop;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaction(s, &action, nullptr);
  struct sigaction child {};
  child.sa_handler = OnChild;
  child.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&child.sa_mask);
  sigaction(SIGCHLD, &child, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe on standard output ends the loop

  ino_t inode = 0;
  const int fd = Bind(place.path, inode);
  const auto removeSocket = [&] {
    close(fd);
    // Only if it is still ours.
    struct stat st {};
    if (stat(place.path.c_str(), &st) == 0 && st.st_ino == inode) unlink(place.path.c_str());
  };
  pid_t program = -1;
  if (withProgram) {
    try {
      program = StartProgram(argv + first, place.path, original);
    } catch (...) {
      removeSocket();
      throw;
    }
  } else {
    std::fprintf(stderr, "kalder console: listening on %s\n", place.path.c_str());
  }

  Output output;
  Receiver receiver(fd, onlyPid, escape);
  int status = kExitOk;
  int programStatus = -1;
  // Without PROGRAM a stop signal ends the viewer; with it, PROGRAM's end does.
  const auto stopNow = [&] { return withProgram ? programStatus >= 0 && g_stop != 0 : g_stop != 0; };
  bool more = true;
  while (more) {
    if (program > 0 && g_forward != 0) {
      kill(program, g_forward);
      g_forward = 0;
    }
    if (program > 0 && programStatus < 0 && g_childEnded != 0) {
      int wstatus = 0;
      if (waitpid(program, &wstatus, WNOHANG) == program) {
        programStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      }
    }
    const bool programEnded = withProgram && programStatus >= 0;
    if (!withProgram && g_stop != 0) break;
    const int got = receiver.Take();
    if (got < 0) {
      std::fprintf(stderr, "kalder console: receive: %s\n", std::strerror(errno));
      status = kExitRuntime;
      break;
    }
    // What PROGRAM sent before it ended is all in the queue by now.
    if (got == 0 && programEnded) more = false;
    std::string& text = receiver.Text();
    // Written when nothing more waits, or when a piece is full: under a flood
    // the queue (as short as net.unix.max_dgram_qlen, 10 datagrams by default)
    // refills while a batch is formatted, and the pieces grow large by
    // themselves.
    if (!text.empty() && (got == 0 || text.size() >= kOutputPiece)) {
      const Output::Result r = output.Write(text, waiting, stopNow);
      text.clear();
      if (r == Output::Result::Closed || r == Output::Result::Stopped) break;
      if (r == Output::Result::Failed) {
        std::fprintf(stderr, "kalder console: standard output: %s\n", std::strerror(output.Error()));
        status = kExitRuntime;
        break;
      }
      continue;
    }
    if (got > 0 || !more) continue;
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &waiting) < 0 && errno != EINTR) {
      std::fprintf(stderr, "kalder console: wait: %s\n", std::strerror(errno));
      status = kExitRuntime;
      break;
    }
  }
  removeSocket();
  if (withProgram) {
    if (programStatus < 0) {
      // The viewer stopped first (its output went): PROGRAM goes on without it,
      // and its status is still the viewer's.
      int wstatus = 0;
      while (waitpid(program, &wstatus, 0) < 0 && errno == EINTR) {
      }
      programStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    return status != kExitOk ? status : programStatus;
  }
  if (g_stop != 0) std::fprintf(stderr, "kalder console: stopped: %s\n", strsignal(g_stop));
  return status;
}

}  // namespace kalder_tool
