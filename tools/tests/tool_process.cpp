#include "tool_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalder_test {

const char* ToolPath() { return KALDER_TOOL_PATH; }

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::string& input,
                         const std::string& cwd, bool keepStdin,
                         const std::function<void()>& inChild) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argvText;
  argvText.push_back(ToolPath());
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers borrow argvText's own buffers, so the vector has to be complete by now: a later
  // push_back could move the strings.
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  m_pid = ::fork();
  if (m_pid < 0) throw std::runtime_error("fork");
  if (m_pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Nothing else of the test's goes along: a pty master held open by kalder
    // itself would keep its slave from ever hanging up.
    const long maxFd = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (maxFd > 0 && maxFd < 65536 ? maxFd : 1024); ++fd) ::close(fd);
    // Status 126 means the directory could not be entered, 127 that exec failed. _exit skips the
    // exit handlers and stdio buffers copied from the parent.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (inChild) inChild();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  m_in = in[1];
  m_outFd = out[0];
  m_errFd = err[0];
  ::signal(SIGPIPE, SIG_IGN);
  // Small inputs fit in the pipe; larger ones are written as the child reads.
  std::size_t written = 0;
  // Output is polled along with input: a child blocked on a full output pipe would stop reading,
  // and both sides would wait on each other.
  while (written < input.size()) {
    pollfd fds[3] = {{m_in, POLLOUT, 0}, {m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    // The 10 s limit applies to each wait, not to the whole input.
    if (::poll(fds, 3, 10000) <= 0) break;
    if (fds[0].revents & (POLLERR | POLLHUP)) break;
    if (fds[0].revents & POLLOUT) {
      // At most 4096 bytes at a time, which a Linux pipe reported writable takes without blocking.
      // With SIGPIPE ignored, a vanished reader shows up as -1 here instead of killing the test.
      const ssize_t n = ::write(m_in, input.data() + written,
                                std::min<std::size_t>(input.size() - written, 4096));
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if ((fds[1].revents | fds[2].revents) != 0) Pump(0);
  }
  if (!keepStdin) CloseStdin();
}

ToolProcess::~ToolProcess() {
  // Still positive only if Finish has not reaped the child; a reaped pid could already belong to
  // another process.
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_in, m_outFd, m_errFd}) {
    if (fd >= 0) ::close(fd);
  }
}

bool ToolProcess::Write(const std::string& data) {
  std::size_t written = 0;
  while (written < data.size() && m_in >= 0) {
    pollfd fds[3] = {{m_in, POLLOUT, 0}, {m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (::poll(fds, 3, 10000) <= 0) return false;
    if (fds[0].revents & (POLLERR | POLLHUP)) return false;
    if (fds[0].revents & POLLOUT) {
      const ssize_t n = ::write(m_in, data.data() + written, std::min<std::size_t>(data.size() - written, 4096));
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    if ((fds[1].revents | fds[2].revents) != 0) Pump(0);
  }
  return written == data.size();
}

void ToolProcess::CloseStdin() {
  if (m_in >= 0) ::close(m_in);
  // The -1 makes a second call harmless and ends Write's loop at once.
  m_in = -1;
}

void ToolProcess::Signal(int signal) {
  if (m_pid > 0) ::kill(m_pid, signal);
}

void ToolProcess::Pump(int timeoutMs) {
  // poll skips negative descriptors and leaves their revents at 0, so a stream that has ended
  // needs no special case.
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[65536];
  // Any event counts, not just POLLIN: a hangup without data must reach read, whose 0 closes the
  // descriptor and lets Finish end.
  if (m_outFd >= 0 && fds[0].revents != 0) {
    const ssize_t n = ::read(m_outFd, buffer, sizeof buffer);
    if (n > 0) {
      m_out.append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(m_outFd);
      m_outFd = -1;
    }
  }
  if (m_errFd >= 0 && fds[1].revents != 0) {
    const ssize_t n = ::read(m_errFd, buffer, sizeof buffer);
    if (n > 0) {
      m_err.append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(m_errFd);
      m_errFd = -1;
    }
  }
}

bool ToolProcess::WaitForOutput(const std::function<bool(const std::string&)>& done,
                                int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(m_out)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Both streams have ended, so m_out cannot grow any more and this answer is final.
    if (m_outFd < 0 && m_errFd < 0) return done(m_out);
    Pump(50);
  }
  return true;
}

RunResult ToolProcess::Finish(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  while (m_outFd >= 0 || m_errFd >= 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(m_pid, SIGKILL);
      // Output gathered before the kill is still returned, with status -1.
      timedOut = true;
      break;
    }
    Pump(50);
  }
  RunResult r;
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
  if (timedOut) {
    r.status = -1;
  } else if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // SIGTERM, 15, gives 143.
    r.status = 128 + WTERMSIG(status);
  }
  r.out = m_out;
  r.err = m_err;
  return r;
}

bool ToolProcess::WaitUntilWaiting(int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string path = "/proc/" + std::to_string(m_pid) + "/stat";
  do {
    // The state follows the command name, which is in parentheses and may hold spaces.
    const std::string stat = ReadFile(path);
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
    ::usleep(2000);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // Empty fields are kept: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty
    // field.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string, which WaitForHandler takes as no handler
  // yet.
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << data;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so even a timeout of 0 checks it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += a + " ";
  return line;
}

std::string SharedDir() {
  const char* env = std::getenv("KALDER_SHARED_DIR");
  return env != nullptr && *env != '\0' ? env : KALDER_SHARED_DIR_DEFAULT;
}

std::string TempDir(const std::string& name) {
  const std::string path = std::string(KALDER_TEST_SCRATCH) + "/" + name;
  const std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + path);
  return path;
}

}  // namespace kalder_test
