// What happens to the host when the log's file or console goes wrong: the file
// deleted, rotated, truncated or its directory removed between lines; a log
// file that cannot be written; a standard error that is closed, full or a pipe
// nobody reads. In every case Log returns true, the host neither dies nor hangs,
// and lines reach the file again as soon as it can be created.
#include <kalder/CStatusLog.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>

#include "stress_support.h"

namespace {

using stress::ChildResult;
using stress::Describe;
using stress::MessagesOf;
using stress::ReadFile;
using stress::RunInChild;

// Logs the messages through log; returns how many calls returned false.
int LogAll(CStatusLog* log, const std::vector<std::string>& messages) {
  int failures = 0;
  for (const std::string& m : messages) {
    if (!log->Log("%s", m.c_str())) ++failures;
  }
  return failures;
}

std::vector<std::string> Numbered(const char* what, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::string(what) + " " + std::to_string(i) + "\n");
  return out;
}

std::vector<std::string> Messages(const std::string& path) {
  std::vector<std::string> torn;
  std::vector<std::string> messages = MessagesOf(ReadFile(path), &torn);
  EXPECT_TRUE(torn.empty()) << path << ": " << torn.size() << " lines without a prefix";
  return messages;
}

// ---- the file changes under the log between two lines -----------------------

struct FileFault {
  const char* name;
  // Done between the lines "before" and "after"; dir is the log's directory.
  void (*apply)(const std::string& dir);
  // Bytes of the old content another program left at the start of the file.
  std::size_t stub;
  // Whether the old lines must be found in fault.log.1.
  bool rotated;
};

const std::string kLogName = "fault.log";

const FileFault kFileFaults[] = {
    {"deleted", [](const std::string& dir) { ASSERT_EQ(unlink((dir + "/" + kLogName).c_str()), 0); },
     0, false},
    {"renamed away, as logrotate does",
     [](const std::string& dir) {
       ASSERT_EQ(rename((dir + "/" + kLogName).c_str(), (dir + "/" + kLogName + ".1").c_str()), 0);
     },
     0, true},
    {"truncated by another program",
     [](const std::string& dir) { ASSERT_EQ(truncate((dir + "/" + kLogName).c_str(), 0), 0); },
     0, false},
    {"cut short by another program",
     [](const std::string& dir) { ASSERT_EQ(truncate((dir + "/" + kLogName).c_str(), 5), 0); },
     5, false},
    {"replaced by a new empty file",
     [](const std::string& dir) {
       const std::string path = dir + "/" + kLogName;
       ASSERT_EQ(unlink(path.c_str()), 0);
       const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
       ASSERT_GE(fd, 0);
       close(fd);
     },
     0, false},
};

TEST(Faults, FileChangedBetweenLines) {
  stress::QuietStderr quiet;
  for (const FileFault& fault : kFileFaults) {
    SCOPED_TRACE(fault.name);
    stress::ScratchDir scratch;
    const std::string dir = scratch.File("logs.d");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    CStatusLog* log = CStatusLog::CreateInstance();
    ASSERT_NE(log, nullptr);
    log->SetLogFile(kLogName.c_str(), dir.c_str(), false);

    const std::vector<std::string> before = Numbered("before", 3);
    const std::vector<std::string> after = Numbered("after", 3);
    EXPECT_EQ(LogAll(log, before), 0);
    fault.apply(dir);
    EXPECT_EQ(LogAll(log, after), 0);
    CStatusLog::DeleteInstance(log);

    // The new lines follow whatever is left, at the file's new end: no hole of
    // zero bytes where the old end was.
    const std::string path = dir + "/" + kLogName;
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    ASSERT_GE(bytes.size(), fault.stub);
    std::vector<std::string> torn;
    EXPECT_EQ(MessagesOf(bytes.substr(fault.stub), &torn), after);
    EXPECT_TRUE(torn.empty());
    if (fault.rotated) {
      EXPECT_EQ(Messages(path + ".1"), before);
    }
  }
}

TEST(Faults, DirectoryRemovedAndRecreated) {
  stress::QuietStderr quiet;
  stress::ScratchDir scratch;
  const std::string dir = scratch.File("logs.d");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  CStatusLog* log = CStatusLog::CreateInstance();
  ASSERT_NE(log, nullptr);
  log->SetLogFile(kLogName.c_str(), dir.c_str(), true);
  EXPECT_EQ(LogAll(log, Numbered("before", 2)), 0);

  ASSERT_EQ(unlink((dir + "/" + kLogName).c_str()), 0);
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  // Nowhere to write: the lines are lost, silently, and the host goes on.
  EXPECT_EQ(LogAll(log, Numbered("lost", 3)), 0);
  EXPECT_EQ(log->LogData(true, reinterpret_cast<const unsigned char*>("xy"), 2, true), true);
  EXPECT_FALSE(stress::Exists(dir));

  // A file where the directory was: still nowhere to write.
  {
    const int fd = open(dir.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EQ(LogAll(log, Numbered("lost too", 2)), 0);
  ASSERT_EQ(unlink(dir.c_str()), 0);

  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::vector<std::string> after = Numbered("after", 3);
  EXPECT_EQ(LogAll(log, after), 0);
  CStatusLog::DeleteInstance(log);
  EXPECT_EQ(Messages(dir + "/" + kLogName), after);
}

// ---- log files that cannot be written ----------------------------------------

struct Destination {
  const char* name;
  std::string fileName;
  std::string directory;
};

std::vector<Destination> UnwritableDestinations(const std::string& scratch) {
  std::vector<Destination> out;
  // Read-only: a file without write permission, in a directory without it.
  const std::string roDir = scratch + "/readonly.d";
  mkdir(roDir.c_str(), 0755);
  const std::string roFile = roDir + "/ro.log";
  const int fd = open(roFile.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  chmod(roFile.c_str(), 0444);
  chmod(roDir.c_str(), 0555);
  out.push_back({"read-only file", "ro.log", roDir});
  out.push_back({"new file in a read-only directory", "new.log", roDir});
  out.push_back({"/dev/full", "full", "/dev"});
  // A path longer than PATH_MAX, and a name longer than NAME_MAX.
  out.push_back({"path longer than PATH_MAX", "a.log", scratch + "/" + std::string(PATH_MAX + 100, 'd')});
  out.push_back({"name longer than NAME_MAX", std::string(NAME_MAX + 10, 'n'), scratch});
  // A directory component that is a file, and a log file that is a directory.
  const std::string plain = scratch + "/plain";
  const int pf = open(plain.c_str(), O_WRONLY | O_CREAT, 0644);
  if (pf >= 0) close(pf);
  out.push_back({"directory that is a file", "a.log", plain});
  out.push_back({"log file that is a directory", "readonly.d", scratch});
  out.push_back({"missing directory", "a.log", scratch + "/no/such/dir"});
  return out;
}

TEST(Faults, UnwritableLogFileNeverStopsTheHost) {
  stress::QuietStderr quiet;
  stress::ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  // root writes read-only files anyway; then only "returns true" is checked.
  const bool privileged = geteuid() == 0;
  const std::string roFile = scratch.File("readonly.d/ro.log");
  for (const Destination& d : UnwritableDestinations(scratch.Path())) {
    SCOPED_TRACE(d.name);
    for (const bool append : {true, false}) {
      CStatusLog* log = CStatusLog::CreateInstance();
      ASSERT_NE(log, nullptr);
      log->SetLogFile(d.fileName.c_str(), d.directory.c_str(), append);
      EXPECT_TRUE(log->Log("a line that goes nowhere %d\n", 1));
      EXPECT_TRUE(log->Log("%s", std::string(2999, 'x').c_str()));
      const unsigned char block[] = {0x24, 0x47, 0x0D, 0x0A};
      EXPECT_TRUE(log->LogData(true, block, 4, true));
      EXPECT_TRUE(log->LogData(false, block, 4, false));
      CStatusLog::DeleteInstance(log);
    }
    // The shared object, too.
    CStatusLog* shared = CStatusLog::GetHandle();
    shared->SetLogFile(d.fileName.c_str(), d.directory.c_str(), true);
    EXPECT_TRUE(shared->Log("shared %s\n", d.name));
    shared->Enable(false);
  }
  if (!privileged) {
    EXPECT_EQ(ReadFile(roFile), "") << "a read-only file must stay as it was";
  }
}

// A FIFO as the log file: with no reader, or with a reader that has stopped
// reading, a line must neither block the host nor kill it.
TEST(Faults, FifoAsLogFileNeverBlocks) {
  stress::QuietStderr quiet;
  stress::ScratchDir scratch;
  const std::string fifo = scratch.File("fifo.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string dir = scratch.Path();

  // A child with SIGPIPE at its default (death) logs `lines` lines of `text` into
  // the FIFO; it exits with the number of Log calls that returned false.
  const auto logIntoFifo = [&dir](int lines, const std::string& text) {
    return RunInChild(
        [&dir, lines, &text] {
          std::signal(SIGPIPE, SIG_DFL);
          CStatusLog* log = CStatusLog::CreateInstance();
          log->SetLogFile("fifo.log", dir.c_str(), true);
          int failures = 0;
          for (int i = 0; i < lines; ++i) failures += log->Log("%d %s\n", i, text.c_str()) ? 0 : 1;
          CStatusLog::DeleteInstance(log);
          return failures;
        },
        std::chrono::seconds(60));
  };

  const ChildResult noReader = logIntoFifo(20, "line");
  EXPECT_TRUE(noReader.finished && noReader.exited && noReader.exitCode == 0)
      << "no reader: " << Describe(noReader);

  // A reader that holds the FIFO open but never reads: it fills up.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ChildResult stalled = logIntoFifo(200, std::string(2900, 'f'));
  EXPECT_TRUE(stalled.finished && stalled.exited && stalled.exitCode == 0)
      << "stalled reader: " << Describe(stalled);

  // The reader goes away with the FIFO full: writing now raises SIGPIPE.
  close(reader);
  const ChildResult gone = logIntoFifo(20, "line");
  EXPECT_TRUE(gone.finished && gone.exited && gone.exitCode == 0)
      << "reader gone: " << Describe(gone);
}

// ---- standard error that cannot be written --------------------------------------

// How standard error is broken in the child before it logs.
enum class Stderr { Closed, DevFull, PipeReaderGone, PipeFull };

struct ConsoleFault {
  const char* name;
  Stderr kind;
  int lines;  // a full pipe makes each line wait a little: fewer lines
};

const ConsoleFault kConsoleFaults[] = {
    {"stderr closed", Stderr::Closed, 300},
    {"stderr on /dev/full", Stderr::DevFull, 300},
    {"stderr a pipe whose reader is gone", Stderr::PipeReaderGone, 300},
    {"stderr a pipe that is full and never read", Stderr::PipeFull, 20},
};

// In the child: breaks stderr as asked, logs through the shared object and a
// private one (Log and both LogData forms), and checks that the log file got
// every line. Exit code 0 when it did.
int LogWithBrokenStderr(const ConsoleFault& fault, const std::string& dir) {
  std::signal(SIGPIPE, SIG_DFL);  // the default: a stray SIGPIPE ends the process
  int keepReader = -1;
  switch (fault.kind) {
    case Stderr::Closed:
      close(STDERR_FILENO);
      break;
    case Stderr::DevFull: {
      const int fd = open("/dev/full", O_WRONLY);
      if (fd < 0) return 10;
      dup2(fd, STDERR_FILENO);
      close(fd);
      break;
    }
    case Stderr::PipeReaderGone:
    case Stderr::PipeFull: {
      int p[2];
      if (pipe(p) != 0) return 11;
      dup2(p[1], STDERR_FILENO);
      close(p[1]);
      if (fault.kind == Stderr::PipeReaderGone) {
        close(p[0]);
      } else {
        keepReader = p[0];
        // Fill the pipe to the brim without blocking.
        const int flags = fcntl(STDERR_FILENO, F_GETFL);
        fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, 'z');
        while (write(STDERR_FILENO, chunk.data(), chunk.size()) > 0) {
        }
        fcntl(STDERR_FILENO, F_SETFL, flags);
      }
      break;
    }
  }
  CStatusLog* shared = CStatusLog::GetHandle();
  CStatusLog* own = CStatusLog::CreateInstance();
  if (own == nullptr) return 12;
  shared->SetLogFile("shared.log", dir.c_str(), false);
  own->SetLogFile("own.log", dir.c_str(), false);
  int failures = 0;
  const unsigned char block[] = {'$', 'G', 'P', '\r', '\n'};
  for (int i = 0; i < fault.lines; ++i) {
    failures += shared->Log("shared %d\n", i) ? 0 : 1;
    failures += own->LogData(i % 2 == 0, block, 5, i % 3 == 0) ? 0 : 1;
  }
  CStatusLog::DeleteInstance(own);
  shared->Enable(false);
  if (failures != 0) return 13;
  if (keepReader >= 0) close(keepReader);
  // The file must not suffer from the console.
  std::vector<std::string> torn;
  const std::vector<std::string> lines = MessagesOf(ReadFile(dir + "/shared.log"), &torn);
  if (!torn.empty() || static_cast<int>(lines.size()) != fault.lines) return 14;
  for (int i = 0; i < fault.lines; ++i) {
    if (lines[static_cast<std::size_t>(i)] != "shared " + std::to_string(i) + "\n") return 15;
  }
  return 0;
}

TEST(Faults, BrokenStderrNeitherKillsNorHangsTheHost) {
  for (const ConsoleFault& fault : kConsoleFaults) {
    SCOPED_TRACE(fault.name);
    stress::ScratchDir scratch;
    const std::string dir = scratch.Path();
    const ChildResult r =
        RunInChild([&fault, &dir] { return LogWithBrokenStderr(fault, dir); }, std::chrono::seconds(90));
    EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << fault.name << ": " << Describe(r);
  }
}

// A host whose process takes a signal every 50 microseconds (a timer without
// SA_RESTART, as a polling loop may set one) while standard error is a pipe: the
// log's waits and writes are interrupted again and again, and still every line
// reaches the file whole and the console copies are whole.
void OnAlarm(int) {}

TEST(Faults, SignalStormInterruptsTheLogNeverItsLines) {
  stress::ScratchDir scratch;
  const std::string dir = scratch.Path();
  constexpr int kLines = 500;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t child = stress::StartChild([&dir, &p] {
    dup2(p[1], STDERR_FILENO);
    close(p[0]);
    close(p[1]);
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 50}, {0, 50}};
    setitimer(ITIMER_REAL, &every, nullptr);
    CStatusLog* log = CStatusLog::CreateInstance();
    if (log == nullptr) return 2;
    log->SetLogFile("storm.log", dir.c_str(), false);
    const std::string payload(200, 's');
    int failures = 0;
    for (int i = 0; i < kLines; ++i) failures += log->Log("storm %d %s\n", i, payload.c_str()) ? 0 : 1;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    CStatusLog::DeleteInstance(log);
    if (failures != 0) return 3;
    std::vector<std::string> torn;
    const std::vector<std::string> lines = MessagesOf(ReadFile(dir + "/storm.log"), &torn);
    if (!torn.empty() || lines.size() != static_cast<std::size_t>(kLines)) return 4;
    for (int i = 0; i < kLines; ++i) {
      if (lines[static_cast<std::size_t>(i)] != "storm " + std::to_string(i) + " " + payload + "\n") return 5;
    }
    return 0;
  });
  ASSERT_GT(child, 0);
  close(p[1]);
  // Read the console side until the child closes it, within a deadline.
  std::string echoed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    pollfd pfd{p[0], POLLIN, 0};
    if (poll(&pfd, 1, 100) > 0) {
      char buf[65536];
      const ssize_t n = read(p[0], buf, sizeof buf);
      if (n == 0) break;
      if (n > 0) echoed.append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  close(p[0]);
  const ChildResult r = stress::WaitChild(child, deadline + std::chrono::seconds(5));
  EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << Describe(r);
  std::vector<std::string> torn;
  const std::vector<std::string> lines = MessagesOf(echoed, &torn);
  EXPECT_TRUE(torn.empty()) << torn.size() << " console lines torn, first: " << torn[0];
  EXPECT_GT(lines.size(), 0u);
}

// A host that runs under a file-size limit (ulimit -f, systemd's LimitFSIZE=):
// once a file reaches it, each further write to it raises SIGXFSZ, whose default
// action ends the process. The log must lose those lines silently instead, both
// when the log file reaches the limit and when standard error is a file that
// does; the lines before the limit stay whole, and the log file keeps no part of
// a line it could not take whole.
TEST(Faults, FileSizeLimitNeverKillsTheHost) {
  constexpr rlim_t kLimit = 4096;
  for (const bool limitedStderr : {false, true}) {
    SCOPED_TRACE(limitedStderr ? "stderr a file at the limit" : "log file at the limit");
    stress::ScratchDir scratch;
    const std::string dir = scratch.Path();
    const std::string limited = dir + (limitedStderr ? "/stderr.txt" : "/limited.log");
    const ChildResult r = RunInChild(
        [&dir, &limited, limitedStderr] {
          const int err = open(limitedStderr ? limited.c_str() : "/dev/null",
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (err < 0) return 9;
          dup2(err, STDERR_FILENO);
          close(err);
          std::signal(SIGXFSZ, SIG_DFL);
          const rlimit limit{kLimit, kLimit};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
          CStatusLog* log = CStatusLog::CreateInstance();
          if (log == nullptr) return 11;
          if (limitedStderr) {
            log->SetLogFile("null", "/dev", true);  // no limit on a device
          } else {
            log->SetLogFile("limited.log", dir.c_str(), false);
          }
          const std::string payload(100, 'f');
          int failures = 0;
          for (int i = 0; i < 100; ++i) failures += log->Log("%d %s\n", i, payload.c_str()) ? 0 : 1;
          const unsigned char block[] = {1, 2, 3};
          failures += log->LogData(true, block, 3, true) ? 0 : 1;
          CStatusLog::DeleteInstance(log);
          return failures == 0 ? 0 : 12;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(r.finished && r.exited && r.exitCode == 0) << Describe(r);
    const std::string bytes = ReadFile(limited);
    EXPECT_LE(bytes.size(), kLimit);
    // The log file holds whole lines only: each line the limit cut was taken
    // back, and the short dump logged last still fitted after them. Standard
    // error keeps the part it took of the line the limit cut.
    const std::string whole = limitedStderr ? bytes.substr(0, bytes.rfind('\n') + 1) : bytes;
    std::vector<std::string> torn;
    std::vector<std::string> lines = MessagesOf(whole, &torn);
    EXPECT_TRUE(torn.empty());
    if (!limitedStderr) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "<COM1>01 02 03 \n");
      lines.pop_back();
    }
    EXPECT_GT(lines.size(), 10u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], std::to_string(i) + " " + std::string(100, 'f') + "\n");
    }
  }
}

}  // namespace
