#include "chronyd.h"

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "checked_sentence.h"
#include "tool_process.h"

extern char** environ;

namespace kalder_test {
namespace {

std::string Which(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
    const std::string path = dir + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1) {
    fields.push_back(line.substr(at, comma - at));
  }
  fields.push_back(line.substr(at));
  return fields;
}

Chronyd::Chronyd(const std::string& dir, const std::vector<std::string>& refclocks, std::string& skip) : m_dir(dir) {
  m_chronyd = Which("chronyd");
  m_chronyc = Which("chronyc");
  if (m_chronyd.empty() || m_chronyc.empty()) {
    skip = "chronyd and chronyc are not installed (Debian: apt-get install chrony)";
    return;
  }
  // chronyd refuses a command socket in a directory others can enter.
  const std::string run = dir + "/run";
  ::mkdir(run.c_str(), 0750);
  ::chmod(run.c_str(), 0750);
  m_socket = run + "/chronyd.sock";
  std::string conf;
  for (const std::string& line : refclocks) conf += line + "\n";
  conf += "pidfile " + run + "/chronyd.pid\n"
          "bindcmdaddress " + m_socket + "\n"
          "cmdport 0\n"
          "port 0\n";
  WriteFile(dir + "/chrony.conf", conf);
  std::string why;
  if (!Start(why)) skip = "chronyd did not start: " + why;
}

bool Chronyd::Start(std::string& why) {
  Stop();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string log = m_dir + "/chronyd.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string conf = m_dir + "/chrony.conf";
  std::vector<std::string> args = {m_chronyd, "-x", "-d", "-u", "root", "-f", conf};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::unlink(m_socket.c_str());
  if (::posix_spawn(&m_pid, m_chronyd.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  m_reaped = m_pid < 0;
  if (m_pid < 0 || !WaitFor([&] { return Exited() || ::access(m_socket.c_str(), F_OK) == 0; }, 10000) || Exited()) {
    why = Log();
    return false;
  }
  return true;
}

void Chronyd::Stop() {
  if (m_pid <= 0 || Exited()) return;
  ::kill(m_pid, SIGTERM);
  if (!WaitFor([&] { return Exited(); }, 10000)) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_reaped = true;
  }
}

bool Chronyd::Exited() {
  if (m_reaped) return true;
  int status = 0;
  m_reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
  return m_reaped;
}

std::string Chronyd::Chronyc(const std::string& command) const {
  const std::string line = "timeout 5 " + m_chronyc + " -h " + m_socket + " " + command + " 2>/dev/null";
  std::FILE* p = ::popen(line.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  ::pclose(p);
  return out;
}

std::vector<std::string> Chronyd::Source(const std::string& refid) const {
  for (const std::string& line : Lines(Chronyc("-c -n sources"))) {
    const std::vector<std::string> fields = CsvFields(line);
    if (fields.size() >= 10 && fields[2] == refid) return fields;
  }
  return {};
}

std::vector<std::string> Chronyd::Selected(const std::string& refid) const {
  std::vector<std::string> fields = Source(refid);
  if (fields.size() < 10 || fields[1] != "*" || std::stol(fields[5], nullptr, 8) == 0) fields.clear();
  return fields;
}

std::string MillisecondCapture(const std::string& dir) {
  const std::string real = SharedDir() + "/nmea/furuno_gl_ga.log";
  if (::access(real.c_str(), R_OK) == 0) return real;
  std::string text;
  for (int i = 0; i < 30; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "1200%02d.000", i);
    text += Checked(std::string("GPRMC,") + t + ",A,4722.72991,N,00832.91006,E,0.0,,260516,,,A");
    text += Checked(std::string("GPGGA,") + t + ",4722.72991,N,00832.91006,E,1,08,1.0,500.0,M,48.0,M,,");
  }
  const std::string own = dir + "/own.nmea";
  WriteFile(own, text);
  return own;
}

std::vector<std::string> Chronyd::Tracking() const {
  const auto lines = Lines(Chronyc("-c tracking"));
  return lines.empty() ? std::vector<std::string>{} : CsvFields(lines[0]);
}

std::string Chronyd::Log() const { return ReadFile(m_dir + "/chronyd.log"); }

}  // namespace kalder_test
