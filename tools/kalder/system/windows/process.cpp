// kalder console -- PROGRAM on Windows: the library's console is the debugger
// output (OutputDebugStringW), which only the debugger of a process sees. So
// PROGRAM runs as the debuggee of a thread of ours, which waits for its debug
// events (a thread's own wait, which no other can make for it), queues each
// debug string it sends, and sets an event for the loop while strings or the
// end wait.
#include "system/process.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

#include "cli/cli.h"
#include "system/windows/command_line.h"
#include "system/windows/system_message.h"
#include "system/windows/utf16.h"

namespace kalder_tool {
namespace {

// The debug string of an OUTPUT_DEBUG_STRING_EVENT, read from the debuggee's
// memory, as UTF-8 (a wide string is converted); empty when it cannot be read.
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const std::size_t units = info.nDebugStringLength;  // with the terminating NUL
  if (units == 0) return {};
  const std::size_t unit = info.fUnicode != 0 ? 2 : 1;
  std::vector<char> raw(units * unit);
  SIZE_T got = 0;
  if (::ReadProcessMemory(process, info.lpDebugStringData, raw.data(), raw.size(), &got) == 0) return {};
  if (unit == 1) return std::string(raw.data(), ::strnlen(raw.data(), got));
  std::vector<wchar_t> wide(got / 2);
  std::memcpy(wide.data(), raw.data(), wide.size() * 2);
  int length = 0;
  while (static_cast<std::size_t>(length) < wide.size() && wide[static_cast<std::size_t>(length)] != L'\0') ++length;
  return Utf8(wide.data(), static_cast<std::size_t>(length));
}

// What the debugger thread shares with the loop.
struct Shared {
  Shared() : ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), started(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Shared() {
    ::CloseHandle(ready);
    ::CloseHandle(started);
  }
  HANDLE ready;    // manual reset: strings or the end wait
  HANDLE started;  // the program was started, or could not be
  std::mutex lock;
  struct Line {
    long long pid;
    std::string text;
  };
  std::deque<Line> lines;
  bool ended = false;
  DWORD status = 1;
  std::string failure;  // why it could not be started or waited for
};

void Debug(Shared& s, std::string command, std::string program) {
  STARTUPINFOW startup {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child {};
  std::wstring wide = Utf16(command);
  if (::CreateProcessW(nullptr, &wide[0], nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                       &startup, &child) == 0) {
    s.failure = program + ": " + SystemMessage(::GetLastError());
    ::SetEvent(s.started);
    return;
  }
  ::CloseHandle(child.hThread);
  ::SetEvent(s.started);
  bool firstBreakpoint = true;
  for (;;) {
    DEBUG_EVENT event {};
    if (::WaitForDebugEvent(&event, INFINITE) == 0) {
      const std::string message = SystemMessage(::GetLastError());
      ::TerminateProcess(child.hProcess, 1);
      const std::lock_guard<std::mutex> guard(s.lock);
      s.failure = "waiting for " + program + ": " + message;
      s.ended = true;
      ::SetEvent(s.ready);
      break;
    }
    DWORD next = DBG_CONTINUE;
    bool done = false;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT: {
        std::string text = ReadDebugString(child.hProcess, event.u.DebugString);
        const std::lock_guard<std::mutex> guard(s.lock);
        s.lines.push_back({static_cast<long long>(event.dwProcessId), std::move(text)});
        ::SetEvent(s.ready);
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is the debugger's; every other exception is
        // PROGRAM's, for its own handlers.
        if (firstBreakpoint && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          firstBreakpoint = false;
        } else {
          next = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case EXIT_PROCESS_DEBUG_EVENT: {
        const std::lock_guard<std::mutex> guard(s.lock);
        s.status = event.u.ExitProcess.dwExitCode;
        s.ended = true;
        ::SetEvent(s.ready);
        done = true;
        break;
      }
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, next);
    if (done) break;
  }
  ::CloseHandle(child.hProcess);
}

class Debuggee final : public Program, public ConsoleFeed {
public:
  explicit Debuggee(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

  bool Ended(int& status) override {
    const std::lock_guard<std::mutex> guard(m_shared->lock);
    if (!m_shared->ended || !m_shared->lines.empty()) return false;
    if (!m_shared->failure.empty()) throw RuntimeError(m_shared->failure);
    status = static_cast<int>(m_shared->status);
    return true;
  }
  // PROGRAM shares the console: Ctrl-C reached it already.
  void PassOn(int) override {}
  ConsoleFeed* DebugStrings() override { return this; }

  Waitable ForReading() const override { return {reinterpret_cast<SystemHandle>(m_shared->ready), WaitKind::Event}; }
  std::size_t Take(const ConsoleDatagramHandler& each) override {
    std::deque<Shared::Line> lines;
    {
      const std::lock_guard<std::mutex> guard(m_shared->lock);
      lines.swap(m_shared->lines);
      if (!m_shared->ended) ::ResetEvent(m_shared->ready);
    }
    // One line a string, as on the socket: a string of several lines is one
    // line to show, its first with the prefix.
    for (const Shared::Line& line : lines) {
      each({line.pid, line.text.data(), line.text.size(), false, ConsoleUser()});
    }
    return lines.size();
  }

private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace

std::unique_ptr<Program> Program::Start(char** argv, const char*, const std::string&) {
  std::string command;
  for (char** a = argv; *a != nullptr; ++a) command += (a != argv ? " " : "") + QuotedArgument(*a);
  auto shared = std::make_shared<Shared>();
  std::fflush(stdout);
  // The thread that starts the debuggee is its debugger; it ends with it.
  std::thread([shared, command, program = std::string(argv[0])] { Debug(*shared, command, program); }).detach();
  ::WaitForSingleObject(shared->started, INFINITE);
  {
    const std::lock_guard<std::mutex> guard(shared->lock);
    if (!shared->failure.empty() && !shared->ended) throw RuntimeError(shared->failure);
  }
  return std::make_unique<Debuggee>(std::move(shared));
}

}  // namespace kalder_tool
