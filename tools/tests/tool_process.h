// Runs the kalder program as a child process for the tests: arguments, standard
// input, working directory; collects standard output, standard error and the exit
// status. A run that outlives its deadline is killed and reported as status -1.
#ifndef KALDER_TOOL_TESTS_TOOL_PROCESS_H
#define KALDER_TOOL_TESTS_TOOL_PROCESS_H

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kalder_test {

struct RunResult {
  int status = -1;  // exit status; 128 + signal when killed by one; -1 on timeout
  std::string out;
  std::string err;
};

// The program under test (built by this tree).
const char* ToolPath();

class ToolProcess {
public:
  // Starts kalder with args (argv[1]...). With keepStdin the child's standard input
  // stays open for Write(); otherwise input is written and closed at once.
  // inChild runs in the child just before exec (a resource limit, for instance).
  ToolProcess(const std::vector<std::string>& args, const std::string& input = {},
              const std::string& cwd = {}, bool keepStdin = false,
              const std::function<void()>& inChild = {});
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Reads whatever output arrives until done(out) holds or the timeout passes.
  bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs);
  // Takes in the output that is ready now, without waiting (keeps the child's
  // pipes from filling while the test feeds it).
  void Drain() { Pump(0); }
  void Signal(int signal);
  // Writes data to the child's standard input (keepStdin), taking in its output
  // meanwhile; false when the child no longer reads it.
  bool Write(const std::string& data);
  void CloseStdin();
  pid_t Pid() const { return m_pid; }
  // Waits for the exit (killing the child after timeoutMs) and returns everything.
  RunResult Finish(int timeoutMs = 60000);

  // True once the child sleeps, waiting for something (a byte, a reader, a
  // timer: its state in /proc is S), within timeoutMs. A run that waits before
  // its stop handling is in place is caught by the signal that follows.
  bool WaitUntilWaiting(int timeoutMs) const;

  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

private:
  void Pump(int timeoutMs);

  pid_t m_pid = -1;
  int m_in = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  std::string m_out;
  std::string m_err;
};

inline RunResult RunTool(const std::vector<std::string>& args, const std::string& input = {},
                         const std::string& cwd = {}) {
  ToolProcess p(args, input, cwd);
  return p.Finish();
}

// Lines of text (LF-separated; a CR before the LF is dropped).
std::vector<std::string> Lines(const std::string& text);
// Tab-separated fields of one line.
std::vector<std::string> Tabs(const std::string& line);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// Polls condition every 10 ms until it holds (true) or timeoutMs passed (false).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
// The processor time a process has used so far (user and system), in seconds.
double CpuSeconds(pid_t pid);
// A case's arguments, each followed by a space, for its trace.
std::string CommandLine(const std::vector<std::string>& args);
// The shared material beside the tree (real captures): KALDER_SHARED_DIR, or the
// directory the build was configured with.
std::string SharedDir();
// A fresh empty directory for one test, removed by nobody (it lives in the build tree).
std::string TempDir(const std::string& name);

}  // namespace kalder_test

#endif
