// kalder console: the viewer of the developer console (common/console.h). It
// binds a console socket that the library sends its lines to (the user's, or a
// private one for a PROGRAM it starts; on Windows it runs PROGRAM as its
// debuggee instead) and prints each line with the process id of its sender, on
// the loop: lines are taken in batches and written in large pieces as fast as
// standard output takes them, and a stop is seen at once, also while the output
// waits for its reader.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "common/console.h"
#include "console/console_line.h"
#include "console/console_options.h"
#include "loop/event_loop.h"
#include "loop/writer.h"
#include "system/console_socket.h"
#include "system/host.h"
#include "system/process.h"
#include "system/stop.h"
#include "system/stream.h"

namespace kalder_tool {
namespace {

// Output gathered before it is written, when more is waiting: under a flood the
// queue (as short as net.unix.max_dgram_qlen, 10 datagrams by default) refills
// while a batch is formatted, and the pieces grow large by themselves. Taking
// stops, until the loop turns, once a piece is written; and until the output
// has room again, once this much waits for it.
constexpr std::size_t kOutputPiece = 1 << 20;

// Where the viewer binds, by the rule the library sends by.
struct SocketPlace {
  std::string directory;  // empty: a path given by KALDER_CONSOLE, not checked
  std::string path;
};

SocketPlace DefaultPlace() {
  SocketPlace place;
  kalder::common::DefaultConsolePath(std::getenv("XDG_RUNTIME_DIR"), ConsoleUser(), place.directory, place.path);
  return place;
}

SocketPlace ChoosePlace() {
  const char* setting = std::getenv(kalder::common::kConsoleVariable);
  if (setting != nullptr && setting[0] == '/') return {"", setting};
  return DefaultPlace();
}

// The directory rule of the library (a directory of the user's own, not a
// symbolic link, closed to group and others), with what is wrong said.
void CheckDirectory(const std::string& dir) {
  const kalder::common::ConsoleDirectoryCheck check = kalder::common::CheckConsoleDirectory(dir.c_str(), ConsoleUser());
  const std::string where = "console: " + dir + ": ";
  switch (check.verdict) {
    case kalder::common::ConsoleDirectory::Private: return;
    case kalder::common::ConsoleDirectory::Unusable: throw RuntimeError(where + ErrorText(check.error));
    case kalder::common::ConsoleDirectory::SymbolicLink: throw RuntimeError(where + "is a symbolic link");
    case kalder::common::ConsoleDirectory::NotDirectory: throw RuntimeError(where + "not a directory");
    case kalder::common::ConsoleDirectory::OtherOwner: throw RuntimeError(where + "not owned by this user");
    case kalder::common::ConsoleDirectory::OpenToOthers: throw RuntimeError(where + "open to group or others (chmod 700 it)");
  }
}

// Why the file at path must be left alone, or "" when it may be replaced: a
// datagram socket of the user's whose viewer has gone. Anything else may be
// another program's.
std::string WhyNotStale(const std::string& path) {
  const SocketFileCheck check = LookAtSocketFile(path);
  switch (check.kind) {
    case SocketFile::Missing:
    case SocketFile::Stale: return {};
    case SocketFile::NotSocket: return "exists and is not a socket; left alone";
    case SocketFile::OtherUser: return "a socket of another user; left alone";
    case SocketFile::Listening: return "another viewer is listening on it";
    case SocketFile::OtherKind: return "a socket of another kind (not a datagram socket) listens there; left alone";
    case SocketFile::Unknown: break;
  }
  return check.error + "; left alone";
}

// The bound socket, replacing a stale one; refuses anything else at the path.
std::unique_ptr<ConsoleSocket> Bind(const std::string& path) {
  try {
    bool inUse = false;
    auto socket = ConsoleSocket::Bind(path, inUse);
    if (socket != nullptr) return socket;
    const std::string why = WhyNotStale(path);
    if (!why.empty()) throw RuntimeError(path + ": " + why);
    std::string error;
    if (!RemoveSocketFile(path, error)) throw RuntimeError(path + ": " + error);  // stale: its viewer has gone
    socket = ConsoleSocket::Bind(path, inUse);
    if (socket == nullptr) throw RuntimeError(path + ": taken by another viewer meanwhile");
    return socket;
  } catch (const RuntimeError& e) {
    throw RuntimeError(std::string("console: ") + e.what());
  }
}

// Only the user's own lines and root's are shown. A socket at a KALDER_CONSOLE
// path in a directory others may reach takes anyone's datagrams, and another
// user's "[PID] ..." would pass for a line of the user's own programs.
bool FromTrustedUser(unsigned uid) { return uid == ConsoleUser() || uid == 0; }

class Viewer {
public:
  Viewer(EventLoop& loop, long long onlyPid, bool escape) : m_loop(loop), m_onlyPid(onlyPid), m_escape(escape) {
    m_stdout = OpenStandardOutput();
    Writer::Policy policy;
    policy.room = kOutputPiece;
    Writer::Events events;
    events.room = [this] { Resume(); };
    events.empty = [this] { MaybeFinish(); };
    events.gone = [this] { OutputEnded(false, {}); };
    events.failed = [this](const std::string& error) { OutputEnded(true, error); };
    m_output = std::make_unique<Writer>(loop, *m_stdout, policy, std::move(events));
    m_text.reserve(2 * kOutputPiece);
  }

  // The lines from feed, until the run ends.
  void Watch(ConsoleFeed& feed, ConsoleSocket* socket) {
    m_feed = &feed;
    m_socket = socket;
    m_channel = m_loop.Watch(feed.ForReading(), true, false, [this](const Ready&) { Take(); });
  }

  // With PROGRAM: its end ends the viewer, once its last lines are out; stops
  // are passed on to it.
  void Serve(Program& program) {
    m_program = &program;
    m_loop.TakeStops([this] {
      for (int signal = StopSignals::TakeToPassOn(); signal != 0; signal = StopSignals::TakeToPassOn()) {
        m_program->PassOn(signal);
      }
      CheckProgram();
    });
    m_loop.AfterEveryWait([this] {
      if (StopSignals::TakeChildEnded()) CheckProgram();
    });
    CheckProgram();
  }

  int Status() const { return m_status; }
  int ProgramStatus() const { return m_programStatus; }

  // The lines of other users, dropped: said once, at the end.
  void ReportOthersDropped() const {
    if (m_othersDropped > 0) {
      std::fprintf(stderr, "kalder console: %llu lines from other users dropped\n", m_othersDropped);
    }
  }

  void RemoveSocket() {
    if (m_channel != 0) m_loop.Unwatch(m_channel);
    m_channel = 0;
    if (m_socket != nullptr) m_socket->RemoveFile();
    m_socket = nullptr;
  }

private:
  void Take() {
    if (m_outputDone) return;
    for (;;) {
      std::size_t got = 0;
      try {
        got = m_feed->Take([this](const ConsoleDatagram& d) {
          if (!FromTrustedUser(d.uid)) {
            ++m_othersDropped;
            return;
          }
          if (m_onlyPid > 0 && d.pid != m_onlyPid) return;
          AppendConsoleDatagram(m_text, d.pid, d.data, d.length, m_escape, d.cut);
        });
      } catch (const RuntimeError& e) {
        std::fprintf(stderr, "kalder console: %s\n", e.what());
        m_status = kExitRuntime;
        m_loop.End({Ending::Kind::Failed, e.what()});
        return;
      }
      // Written when nothing more waits, or when a piece is full.
      if (got == 0 || m_text.size() >= kOutputPiece) {
        if (!m_text.empty()) m_output->Write(m_text);
        m_text.clear();
        if (!m_output->Room()) m_loop.Want(m_channel, false, false);
        if (got == 0) {
          // What PROGRAM sent before it ended was all in the queue, and is out.
          if (m_programStatus >= 0) m_drained = true;
          CheckProgram();
        }
        return;
      }
    }
  }

  void Resume() {
    if (m_channel != 0 && !m_outputDone) m_loop.Want(m_channel, true, false);
  }

  void CheckProgram() {
    if (m_program == nullptr) return;
    int status = 0;
    if (m_programStatus < 0 && m_program->Ended(status)) {
      m_programStatus = status;
      // Its last lines are in the queue: taken, and written as far as the
      // output takes them.
      if (m_channel != 0 && !m_outputDone) {
        Take();
      } else {
        m_drained = true;
      }
    }
    MaybeFinish();
  }

  // With PROGRAM ended: the end, once its last lines are out, or at once when a
  // stop asks for it (the output may never take them) or the output has gone.
  void MaybeFinish() {
    if (m_program == nullptr || m_programStatus < 0) return;
    if (StopSignals::Received() != 0 || m_outputDone || (m_drained && m_output->Empty())) Finish();
  }

  void Finish() { m_loop.End({Ending::Kind::EndOfInput, {}}); }

  // Standard output went (its reader left) or failed: without PROGRAM the end;
  // with it, PROGRAM goes on without the viewer, whose status is still its.
  void OutputEnded(bool failed, const std::string& error) {
    if (failed) {
      std::fprintf(stderr, "kalder console: standard output: %s\n", error.c_str());
      m_status = kExitRuntime;
    }
    m_outputDone = true;
    RemoveSocket();
    if (m_program == nullptr) {
      Finish();
    } else {
      CheckProgram();
    }
  }

  EventLoop& m_loop;
  long long m_onlyPid;
  bool m_escape;
  std::unique_ptr<Stream> m_stdout;
  std::unique_ptr<Writer> m_output;
  std::string m_text;
  ConsoleFeed* m_feed = nullptr;
  ConsoleSocket* m_socket = nullptr;
  EventLoop::Id m_channel = 0;
  Program* m_program = nullptr;
  int m_programStatus = -1;
  int m_status = kExitOk;
  bool m_outputDone = false;
  bool m_drained = false;  // PROGRAM ended, and its queue was taken
  unsigned long long m_othersDropped = 0;
};

}  // namespace

int RunConsole(int argc, char** argv) {
  ConsoleOptions options;
  if (!ReadConsoleOptions(argc, argv, options)) return kExitOk;
  const int first = options.first;
  const bool withProgram = first < argc;
  const bool socketConsole = SystemHasConsoleSocket();
  if (!socketConsole && !withProgram) {
    throw UsageError("no PROGRAM given: on Windows the console shows a program it starts ('-- PROGRAM [ARG]...')");
  }
  const bool escape = !options.raw && StandardOutputIsTerminal();

  // From here a stop ends the viewer (or is passed on to PROGRAM), whenever it comes.
  StopSignals stop;
  EventLoop loop;
  Viewer viewer(loop, options.onlyPid, escape);
  std::unique_ptr<ConsoleSocket> socket;
  std::unique_ptr<Program> program;
  if (socketConsole) {
    SocketPlace place = withProgram ? DefaultPlace() : ChoosePlace();
    if (!place.directory.empty()) CheckDirectory(place.directory);
    if (withProgram) place.path = place.directory + "/console-" + std::to_string(CurrentProcessId());
    socket = Bind(place.path);
    viewer.Watch(*socket, socket.get());
    if (withProgram) {
      try {
        program = Program::Start(argv + first, kalder::common::kConsoleVariable, place.path);
      } catch (...) {
        viewer.RemoveSocket();
        throw;
      }
    } else {
      std::fprintf(stderr, "kalder console: listening on %s\n", place.path.c_str());
    }
  } else {
    // Ctrl-C and the rest are for PROGRAM, which shares the console: the
    // viewer outlives it to show its last lines and hand on its status.
    program = Program::Start(argv + first, nullptr, {});
    viewer.Watch(*program->DebugStrings(), nullptr);
  }
  if (program != nullptr) viewer.Serve(*program);
  const Ending ending = loop.Run();
  viewer.RemoveSocket();
  if (program == nullptr && ending.kind == Ending::Kind::Stopped) {
    std::fprintf(stderr, "kalder console: %s\n", ending.reason.c_str());
  }
  viewer.ReportOthersDropped();
  if (program != nullptr) return viewer.Status() != kExitOk ? viewer.Status() : viewer.ProgramStatus();
  return viewer.Status();
}

}  // namespace kalder_tool
