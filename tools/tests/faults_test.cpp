// kalder monitor and replay against peers and systems that misbehave: readers
// that stop reading or leave, a peer that resets, signals at any moment, limits
// (descriptors, file size), logs that are no files, links planted at a log's
// path. Each case is a fault these commands once had.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "checked_sentence.h"
#include "gps/leap.h"
#include "monitor_rows.h"
#include "replay_reader.h"
#include "tool_process.h"

namespace kalder_test {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down. The steady clock does not follow changes of the wall clock, so
// a time correction during a test cannot stretch or cut short a wait.
long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What a process burns over a while when it should be asleep.
double CpuOver(pid_t pid, int ms) {
  const double before = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return CpuSeconds(pid) - before;
}

int PortOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

// A TCP client of 127.0.0.1:port; receiveBuffer > 0 keeps its window small.
int Connect(int port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect(), because the window scale is agreed in the handshake and a smaller buffer
  // set later may come too late to keep the window small.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in a = Loopback(port);
  // A failed connect is recorded but does not stop the test, and the descriptor is returned in
  // either case. The caller owns it and closes it.
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  return fd;
}

// Reads from fd until want bytes came, the peer closed, or timeoutMs passed.
std::size_t ReadFor(int fd, std::size_t want, int timeoutMs) {
  const auto start = Clock::now();
  // The result may be more than want, since a single read takes up to 65536 bytes. Callers
  // therefore compare with "at least" and not with equality.
  std::size_t got = 0;
  char buffer[65536];
  while (got < want && MsSince(start) < timeoutMs) {
    pollfd p = {fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the clock again, so a silent peer holds it
    // about 100 ms past timeoutMs at worst. A poll cut short by a signal is simply tried again.
    if (::poll(&p, 1, 100) != 1) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An error ends the loop just as end of file does. A pseudo-terminal whose other side has
    // closed gives EIO here, not 0.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Counts matches that do not overlap: "aa" is found once in "aaa". The search moves on by the
// length of what, so what must not be empty, or the loop would find the same place for ever.
std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The same bytes replay sends when it is given no source; ReplayToStandardOutput compares the two.
// Tests can thus work out expected sizes and line counts from this file.
std::string SampleBytes() { return ReadFile(KALDER_SAMPLE_PATH); }

// --- replay --listen: one bad client costs the others nothing ---

TEST(KalderFaults, AClientThatNeverReadsIsDroppedAndTheOthersGoOn) {
  ToolProcess replay({"replay", "--pace", "none", "--loop", "forever", "--listen", "tcp::0"});
  const int port = PortOf(Address(replay));
  // The small receive buffer makes the window close early, so replay soon has bytes it cannot hand
  // over to this client.
  const int stalled = Connect(port, 4096);  // connected first, never reads
  const int reading = Connect(port);
  // Far more than the stalled one's socket buffers hold on both sides.
  constexpr std::size_t kWant = 32u << 20;
  // 32u << 20 is 33554432 bytes, or 32 MiB. If replay waited for the stalled client, this one
  // would stop getting data too and the count would fall short within 30 s.
  EXPECT_GE(ReadFor(reading, kWant, 30000), kWant) << "the reading client was held up";
  // The condition leaves its argument, the standard output, unused and looks at standard error
  // instead, where the drop is reported.
  EXPECT_TRUE(replay.WaitForOutput([&](const std::string&) {
    return replay.Err().find("dropped: too far behind") != std::string::npos;
  }, 20000)) << replay.Err();
  replay.Signal(SIGINT);
  RunResult r = replay.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  ::close(stalled);
  ::close(reading);

  // Alone, a client that takes nothing is dropped after 5 s; then the replay
  // waits, asleep, for the next, which gets the stream.
  ToolProcess alone({"replay", "--pace", "none", "--loop", "forever", "--listen", "tcp::0"});
  const int alonePort = PortOf(Address(alone));
  const int idle = Connect(alonePort, 4096);
  const auto connected = Clock::now();
  EXPECT_TRUE(alone.WaitForOutput([&](const std::string&) {
    return alone.Err().find("dropped: took nothing for 5 s") != std::string::npos;
  }, 20000)) << alone.Err();
  // The limit is 5 s, but 4500 ms is accepted because replay may have started counting a little
  // before this clock was read.
  EXPECT_GE(MsSince(connected), 4500);
  EXPECT_LT(CpuOver(alone.Pid(), 1000), 0.25) << "spins after the drop";
  const int next = Connect(alonePort);
  EXPECT_GT(ReadFor(next, 100000, 20000), 99999u);
  alone.Signal(SIGINT);
  r = alone.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  // Dropped clients count as well: the idle one and the one that came after it make 2.
  EXPECT_EQ(ParseSummary(r.err).at("clients"), "2");
  ::close(idle);
  ::close(next);
}

TEST(KalderFaults, AClientThatClosesItsSideIsServedAndOneThatFloodsCostsLittle) {
  // A bridge's client that has nothing to say shuts its sending side (socat
  // with its standard input at its end) and reads on: it gets the whole stream,
  // then the end. One that sends without pause has what it sends read and thrown
  // away: the replay keeps its pace and stays well below a core.
  const std::string sample = SampleBytes();
  ToolProcess replay({"replay", "--pace", "none", "--listen", "tcp::0"});
  const int quiet = Connect(PortOf(Address(replay)));
  ASSERT_EQ(::shutdown(quiet, SHUT_WR), 0);
  EXPECT_EQ(ReadFor(quiet, sample.size() + 1, 20000), sample.size());
  ::close(quiet);
  RunResult r = replay.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("bytes sent"), std::to_string(sample.size()));
  EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;

  ToolProcess paced({"replay", "--speed", "4", "--loop", "forever", "--listen", "tcp::0"});
  const int loud = Connect(PortOf(Address(paced)));
  std::atomic<bool> done {false};
  std::thread flood([&] {
    const std::string zeros(1 << 16, '\0');
    while (!done && ::send(loud, zeros.data(), zeros.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  EXPECT_GT(ReadFor(loud, 2000, 20000), 1999u) << "the stream did not come";
  EXPECT_LT(CpuOver(paced.Pid(), 2000), 1.2) << "a core burnt on what the client sends";
  EXPECT_GT(ReadFor(loud, 2000, 20000), 1999u) << "the stream stopped";
  done = true;
  ::shutdown(loud, SHUT_RDWR);
  flood.join();
  ::close(loud);
  paced.Signal(SIGINT);
  r = paced.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
}

TEST(KalderFaults, OutOfDescriptorsTheListenerRestsAndKeepsItsClients) {
  ToolProcess replay({"replay", "--speed", "4", "--loop", "forever", "--listen", "tcp::0"});
  const int port = PortOf(Address(replay));
  const auto descriptors = [&] {
    std::size_t open = 0;
    if (DIR* d = ::opendir(("/proc/" + std::to_string(replay.Pid()) + "/fd").c_str())) {
      while (const dirent* e = ::readdir(d)) open += e->d_name[0] != '.';
      ::closedir(d);
    }
    return open;
  };
  // A client that comes and goes first, and is gone from the replay too.
  // (UndefinedBehaviorSanitizer, when it is built in, looks at a type it has
  // not seen before through a pipe of its own, which it could not open out of
  // descriptors: a socket's end is seen once before that.)
  const std::size_t before = descriptors();
  const int zeroth = Connect(port);
  ASSERT_GT(ReadFor(zeroth, 1, 20000), 0u);
  ::close(zeroth);
  ASSERT_TRUE(WaitFor([&] { return descriptors() == before; }, 20000));
  const int first = Connect(port);
  ASSERT_GT(ReadFor(first, 1, 20000), 0u);
  // Not one descriptor more for the replay: the next connection waits in the
  // listener's queue, which stays readable while accept() fails with EMFILE.
  const std::size_t open = descriptors();
  const rlimit limit {open, open};
  ASSERT_EQ(::prlimit(replay.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
  const int second = Connect(port);
  ASSERT_TRUE(replay.WaitForOutput([&](const std::string&) {
    return replay.Err().find("a new client cannot be taken now (Too many open files)") != std::string::npos;
  }, 20000)) << replay.Err();
  EXPECT_LT(CpuOver(replay.Pid(), 2000), 0.5) << "spins on the readable listener";
  EXPECT_GT(ReadFor(first, 1000, 5000), 999u) << "the client that works lost its stream";
  // A descriptor comes free: the waiting client is taken.
  ::close(first);
  EXPECT_GT(ReadFor(second, 1000, 10000), 999u);
  replay.Signal(SIGINT);
  const RunResult r = replay.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("clients"), "3");
  ::close(second);
}

// --- monitor: what was read before an error is kept ---

TEST(KalderFaults, MonitorKeepsWhatItReadWhenThePeerResets) {
  const std::string dir = TempDir("faults_reset");
  // Cut inside an epoch and inside a line: rows are held and a log line is open.
  const std::string sent = SampleBytes().substr(0, 3000);
  WriteFile(dir + "/sent.nmea", sent);
  // --log comes last on purpose: both runs append their own log path, which becomes its value, and
  // then their source.
  const std::vector<std::string> common = {"monitor", "--format", "tsv", "--leap", "18", "--fresh", "--log"};
  std::vector<std::string> fileArgs = common;
  fileArgs.insert(fileArgs.end(), {dir + "/file.log", dir + "/sent.nmea"});
  // The same 3000 bytes read from a file, with an ordinary end of input, are the measure for the
  // rows and the log of the run that is reset.
  const RunResult expected = RunTool(fileArgs);
  ASSERT_EQ(expected.status, 0) << expected.err;

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The socket listens before monitor starts, so its connect() succeeds even if the server thread
  // has not reached accept() yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  const int port = ntohs(a.sin_port);
  std::thread server([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // The client's connect() has come back before the bytes and the reset come.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(::send(c, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    const linger reset {1, 0};  // closing sends RST, not FIN
    ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(c);
  });
  std::vector<std::string> netArgs = common;
  netArgs.insert(netArgs.end(), {dir + "/net.log", "tcp:127.0.0.1:" + std::to_string(port)});
  const RunResult r = RunTool(netArgs);
  server.join();
  ::close(listener);

  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("kalder: tcp:127.0.0.1:" + std::to_string(port) + ": Connection reset by peer\n"),
            std::string::npos) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: read error \\(tcp:127\\.0\\.0\\.1:"))) << r.err;
  const auto summary = ParseSummary(r.err);
  EXPECT_EQ(summary.at("bytes read"), std::to_string(sent.size()));
  const auto rows = ParseRows(r.out), expectedRows = ParseRows(expected.out);
  // Has to stop the test when the sizes differ, since the loop below uses one index for both
  // lists.
  ASSERT_EQ(rows.size(), expectedRows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].line, expectedRows[i].line);
    EXPECT_EQ(rows[i].utc, expectedRows[i].utc);
  }
  // Every byte logged, the open line too, once.
  const std::string log = ReadFile(dir + "/net.log"), fileLog = ReadFile(dir + "/file.log");
  // The marker stands for one log line here. A line lost or written twice changes the count, and a
  // cut one changes the size; the contents themselves are not compared.
  EXPECT_EQ(CountOf(log, "<COM1>"), CountOf(fileLog, "<COM1>"));
  EXPECT_EQ(log.size(), fileLog.size());
}

// --- the log: refused when it cannot be checked, checked line by line ---

TEST(KalderFaults, ALogThatIsNoFileIsRefused) {
  const std::string dir = TempDir("faults_log_kind");
  const std::string fifo = dir + "/log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that takes its time: the FIFO is refused all the same.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // With a reader present, opening the FIFO for writing would succeed. The refusal therefore has
  // to come from looking at what kind of file it is.
  ASSERT_GE(reader, 0);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char terminal[128];
  ASSERT_EQ(::ttyname_r(slave, terminal, sizeof terminal), 0);
  const struct {
    std::string path, kind;
  } kRefused[] = {
      {fifo, "a FIFO"},
      {terminal, "a terminal or other device"},
      {"/dev/full", "a terminal or other device"},
      {dir, "a directory"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.path);
    const RunResult r = RunTool({"monitor", "--log", c.path});
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so the refusal must be the one thing said, with no
    // summary of a run after it.
    EXPECT_EQ(r.err, "kalder: " + c.path + ": " + c.kind + "; the log must be a regular file or /dev/null\n");
    EXPECT_TRUE(r.out.empty());
  }
  char scratch[64];
  // The reader is non-blocking: it gets 0 when no writer is there and -1 when one is but has sent
  // nothing. A positive result would mean bytes were written to the FIFO.
  EXPECT_LE(::read(reader, scratch, sizeof scratch), 0) << "the FIFO's reader got something";
  ::close(reader);
  ::close(master);
  ::close(slave);
  // /dev/null is a device too, yet the one that is accepted, so a check for regular files alone
  // would fail here.
  const RunResult null = RunTool({"monitor", "--format", "tsv", "--log", "/dev/null"});
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_EQ(null.err.find("log lost"), std::string::npos) << null.err;
}

TEST(KalderFaults, TheLogIsCheckedLineByLine) {
  const std::string dir = TempDir("faults_log_lines");
  const std::string sample = SampleBytes();
  const std::size_t sampleLines = CountOf(sample, "\n");

  // Renamed away during the run (as logrotate does), then emptied in place (as
  // its copytruncate does): every line is in one of the files, none is lost.
  const std::string log = dir + "/rot.log";
  ToolProcess p({"monitor", "--format", "tsv", "--fresh", "--log", log, "-"}, "", "", true);
  const std::size_t third = sample.size() / 3;
  // linesBefore is the number of lines fed earlier, because the count below runs over the three
  // files together. Running out of time is not reported here; the total at the end of the test
  // shows it.
  const auto feed = [&](const std::string& part, std::size_t linesBefore) {
    EXPECT_TRUE(p.Write(part));
    // Logged once its lines have come back as log lines.
    const std::size_t want = linesBefore + CountOf(part, "\n");
    const auto start = Clock::now();
    // Before the rename and the truncation the files .1 and .2 do not exist, so this relies on
    // ReadFile giving nothing for a missing file.
    while (CountOf(ReadFile(log + ".1") + ReadFile(log + ".2") + ReadFile(log), "<COM1>") < want &&
           MsSince(start) < 20000) {
      p.Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // The cuts fall after a newline. With 9000 bytes, third is 3000: the first part ends at the
  // first newline from offset 3000 on, the second at the first from 6000 on, and the rest follows.
  const std::string first = sample.substr(0, sample.find('\n', third) + 1);
  const std::string second = sample.substr(first.size(), sample.find('\n', 2 * third) + 1 - first.size());
  const std::string rest = sample.substr(first.size() + second.size());
  feed(first, 0);
  // A rename leaves an open descriptor on the moved file, so lines could go on into .1. The count
  // in feed takes in both names.
  ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
  feed(second, CountOf(first, "\n"));
  const std::string kept = ReadFile(log);
  // truncate() fails if nothing is at the old path, so this also checks that monitor made a new
  // log after the rename. The copy was read first, and feed had waited for its lines, so none
  // falls between the two steps.
  ASSERT_EQ(::truncate(log.c_str(), 0), 0);
  WriteFile(log + ".2", kept);
  feed(rest, CountOf(first + second, "\n"));
  p.CloseStdin();
  const RunResult r = p.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("log lost"), std::string::npos) << r.err;
  EXPECT_EQ(CountOf(ReadFile(log + ".1") + ReadFile(log + ".2") + ReadFile(log), "<COM1>"), sampleLines);

  // A file-size limit: the lines the file did not take are counted exactly.
  ToolProcess limited({"monitor", "--format", "tsv", "--fresh", "--log", dir + "/small.log"}, "", "", false, [] {
    // The limit holds for regular files and not for pipes, so the log can grow to 8192 bytes while
    // rows written to a pipe are not affected.
    const rlimit limit {8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  const RunResult small = limited.Finish();
  EXPECT_EQ(small.status, 1) << small.err;
  EXPECT_EQ(Lines(small.out).size(), Lines(RunTool({"monitor", "--format", "tsv", "--no-log"}).out).size())
      << "every row still printed";
  std::smatch m;
  ASSERT_TRUE(std::regex_search(small.err, m, std::regex("\n  log lost         (\\d+) of (\\d+) lines\n"))) << small.err;
  const std::size_t got = CountOf(ReadFile(dir + "/small.log"), "<COM1>");
  // Some lines did arrive, so the limit was met in the middle of the run and not at the opening of
  // the log.
  EXPECT_GT(got, 0u);
  EXPECT_EQ(std::stoul(m[2]), sampleLines);
  // The report must agree with the file: if 90 of 500 lines are in it, 410 must be given as lost.
  EXPECT_EQ(std::stoul(m[1]), sampleLines - got);
  EXPECT_NE(small.err.find("kalder: " + dir + "/small.log did not receive every line logged"), std::string::npos);
}

TEST(KalderFaults, FreshFollowsNoSymbolicLink) {
  const std::string dir = TempDir("faults_fresh_link");
  WriteFile(dir + "/victim", "precious\n");
  ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/planted.log").c_str()), 0);
  // Opening a dangling link with O_CREAT makes the file it points to. The test for "nothing" at
  // the end would see that, as the text of "victim" would show a write through the other link.
  ASSERT_EQ(::symlink((dir + "/nothing").c_str(), (dir + "/dangling.log").c_str()), 0);
  for (const char* name : {"/planted.log", "/dangling.log"}) {
    const std::string path = dir + name;
    const RunResult r = RunTool({"monitor", "--fresh", "--log", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalder: " + path + ": a symbolic link, which --fresh does not follow (name the file itself)\n");
  }
  EXPECT_EQ(ReadFile(dir + "/victim"), "precious\n");
  struct stat st {};
  EXPECT_NE(::stat((dir + "/nothing").c_str(), &st), 0) << "a file made through the link";
}

// A link another user could have made at the log's path (theirs, or any in a
// directory others may write to) is refused up front, whatever
// fs.protected_symlinks says: the library would follow none of them and lose
// every line without a word. The user's own link in the user's own directory
// is followed. Root lays the links out with lchown; the other user needs no
// entry in the password file.
TEST(KalderFaults, TheLogFollowsNoLinkAnotherUserCouldHaveMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: another user's link is made with lchown";
  constexpr uid_t kOtherUser = 61001;
  const std::string root = TempDir("faults_log_links");
  const struct {
    const char* name;
    mode_t dirMode;
    bool otherOwnsLink;
    bool dangling;
    bool followed;
  } kCases[] = {
      {"another user's link in a sticky directory anyone may write to", 01777, true, false, false},
      {"another user's dangling link there", 01777, true, true, false},
      {"root's own link in a directory its group may write to", 0775, false, false, false},
      {"root's own link in root's own directory", 0755, false, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = root + "/" + std::to_string(&c - kCases);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string victim = dir + ".victim";
    if (!c.dangling) WriteFile(victim, "secret\n");
    const std::string log = dir + "/kalder.log";
    ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
    if (c.otherOwnsLink) {
      ASSERT_EQ(::lchown(log.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
    const RunResult r = RunTool({"monitor", "--format", "tsv", "--log", log});
    struct stat st {};
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(CountOf(ReadFile(victim), "<COM1>"), CountOf(SampleBytes(), "\n"));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalder: " + log + ": a symbolic link another user could have made: not followed\n");
    EXPECT_TRUE(r.out.empty()) << "rows before the refusal";
    if (c.dangling) {
      EXPECT_NE(::lstat(victim.c_str(), &st), 0) << "a file made through the link";
    } else {
      EXPECT_EQ(ReadFile(victim), "secret\n");
    }
  }
}

// --- an output limit (ulimit -f) is an output error, not a death ---

TEST(KalderFaults, AFileSizeLimitOnTheOutputEndsTheRunCleanly) {
  const std::string dir = TempDir("faults_output_limit");
  const std::string out = dir + "/out";
  const auto limitedStdout = [out] {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
    const rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  // monitor on a serial device: its settings come back.
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char terminal[128];
  ASSERT_EQ(::ttyname_r(slave, terminal, sizeof terminal), 0);
  termios before {};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", terminal}, "", "", false, limitedStdout);
  ASSERT_TRUE(WaitFor([&] {
    termios now {};
    return ::tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0;
  }, 20000));
  const std::string sample = SampleBytes();
  // Fed until the rows pass the limit and the run ends.
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto start = Clock::now();
  for (std::size_t at = 0; at < sample.size() && monitor.Err().find("kalder monitor: ") == std::string::npos &&
                           MsSince(start) < 20000;) {
    const ssize_t n = ::write(master, sample.data() + at, std::min<std::size_t>(512, sample.size() - at));
    if (n > 0) at += static_cast<std::size_t>(n);
    monitor.WaitForOutput([](const std::string&) { return false; }, 5);
  }
  RunResult r = monitor.Finish(20000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder monitor: output error: File too large \\("))) << r.err;
  EXPECT_NE(r.err.find("\n  time rows "), std::string::npos) << r.err;
  termios after {};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(master);
  ::close(slave);

  // replay to standard output.
  ToolProcess replay({"replay", "--pace", "none", "--to", "-"}, "", "", false, limitedStdout);
  r = replay.Finish(20000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)kalder replay: standard output: File too large\n  capture "))) << r.err;
  EXPECT_NE(r.err.find("\n  bytes sent "), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(out), sample.substr(0, 4096));
}

TEST(KalderFaults, ReplayToStandardOutput) {
  const RunResult r = RunTool({"replay", "--pace", "none", "--to", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SampleBytes());
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^kalder replay: end of input\n"
                                                  "  capture          built-in sample capture\n"
                                                  "  output           standard output\n")))
      << r.err;
  EXPECT_EQ(ParseSummary(r.err).at("bytes sent"), std::to_string(SampleBytes().size()));
}

// --- UDP ---

TEST(KalderFaults, UdpWithoutHostReceivesOverIpv6AndIpv4) {
  const int probe = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 six {};
  six.sin6_family = AF_INET6;
  six.sin6_addr = in6addr_loopback;
  if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&six), sizeof six) != 0) {
    if (probe >= 0) ::close(probe);
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  socklen_t length = sizeof six;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&six), &length);
  const int port = ntohs(six.sin6_port);
  ::close(probe);  // free again, for monitor

  ToolProcess monitor({"monitor", "--no-log", "--format", "tsv", "--leap", "18", "udp::" + std::to_string(port)});
  ASSERT_TRUE(monitor.WaitUntilWaiting(20000));
  const std::string v4 = Checked("GPZDA,120000.00,01,06,2024,00,00");
  const std::string v6 = Checked("GPZDA,120001.00,01,06,2024,00,00");
  const auto sendTo = [](int family, const sockaddr* to, socklen_t size, const std::string& text) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::sendto(fd, text.data(), text.size(), 0, to, size), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  const sockaddr_in four = Loopback(port);
  six.sin6_port = htons(static_cast<std::uint16_t>(port));
  // Sent again until seen: the socket may be bound a moment after the handler.
  const auto start = Clock::now();
  while (Lines(monitor.Out()).size() < 3 && MsSince(start) < 20000) {
    if (monitor.Out().find("12:00:00") == std::string::npos) {
      sendTo(AF_INET, reinterpret_cast<const sockaddr*>(&four), sizeof four, v4);
    }
    if (monitor.Out().find("12:00:01") == std::string::npos) {
      sendTo(AF_INET6, reinterpret_cast<const sockaddr*>(&six), sizeof six, v6);
    }
    monitor.WaitForOutput([](const std::string&) { return false; }, 200);
  }
  monitor.Signal(SIGINT);
  const RunResult r = monitor.Finish(20000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2024-06-01T12:00:00.000Z"), std::string::npos) << "IPv4\n" << r.out << r.err;
  EXPECT_NE(r.out.find("2024-06-01T12:00:01.000Z"), std::string::npos) << "IPv6\n" << r.out << r.err;
  EXPECT_NE(r.err.find("(udp:[::]:" + std::to_string(port) + ")"), std::string::npos) << r.err;
}

TEST(KalderFaults, UdpPortZeroIsRefusedAsASource) {
  // "000" and "00" are here because the port has to be judged by its value; comparing the text
  // with "0" would let them through.
  for (const char* source : {"udp::0", "udp:127.0.0.1:0", "udp::000", "tcp:127.0.0.1:00"}) {
    SCOPED_TRACE(source);
    ToolProcess p({"monitor", "--no-log", source});
    const RunResult r = p.Finish(5000);
    // Status 2 stands for a bad argument, apart from the 1 that runs failing for other reasons end
    // with in this file.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("port 0 cannot be"), std::string::npos) << r.err;
  }
}

TEST(KalderFaults, UdpSendErrorsAreCountedAndShown) {
  // A port nobody listens on: its refusals come back as errors on later sends.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
  const int port = ntohs(a.sin_port);
  ::close(probe);
  const RunResult r = RunTool({"replay", "--speed", "1000", "--send", "udp:127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kalder replay: udp:127.0.0.1:" + std::to_string(port) +
                       ": Connection refused; datagrams that fail are counted\n"),
            std::string::npos) << r.err;
  // Many datagrams fail but the message must come once; how many failed is left to the summary.
  EXPECT_EQ(CountOf(r.err, "Connection refused"), 1u) << "said once";
  const auto summary = ParseSummary(r.err);
  ASSERT_EQ(summary.count("send errors"), 1u) << r.err;
  const unsigned long errors = std::stoul(summary.at("send errors"));
  EXPECT_GT(errors, 0u);
  EXPECT_LT(std::stoul(summary.at("bytes sent")), SampleBytes().size()) << "refused datagrams counted as sent";
}

// --- the leap-second list: values range-checked before they are narrowed ---

TEST(KalderFaults, LeapListValuesAreCheckedBeforeNarrowing) {
  // The large values look harmless once narrowed: 4294967306 cut to 32 bits is 10, a valid offset,
  // and 18446744073709551616 cut to 64 bits is 0. The minus signs are listed because functions
  // such as strtoull accept them and wrap the value round.
  const struct {
    const char* text;
    const char* error;  // nullptr: read
  } kCases[] = {
      {"2272060800 10\n", nullptr},
      {"2272060800 4294967306\n", "line 1 is out of range"},        // 2^32 + 10
      {"2272060800 18446744073709551626\n", "line 1 is out of range"},  // 2^64 + 10
      {"2272060800 99999999999999999999999\n", "line 1 is out of range"},
      {"99999999999999999999999 10\n", "line 1 is out of range"},
      {"9467107201 10\n", "line 1 is out of range"},  // after 2200
      {"2272060800 -1\n", "line 1 is not 'NTP-seconds TAI-UTC'"},
      {"-2272060800 10\n", "line 1 is not 'NTP-seconds TAI-UTC'"},
      {"2272060800x10\n", "line 1 is not 'NTP-seconds TAI-UTC'"},
      {"#@ 99999999999999999999999\n2272060800 10\n", "line 1 is not '#@ NTP-seconds'"},
      {"#@ 18446744073709551616\n2272060800 10\n", "line 1 is not '#@ NTP-seconds'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    kalder_tool::LeapTable table;
    std::string error;
    const bool read = kalder_tool::LeapTable::ParseIers(c.text, table, error);
    EXPECT_EQ(read, c.error == nullptr) << error;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
    } else if (read) {
      // GPS time stays 19 s behind TAI, so a TAI-UTC of 10 gives 10 - 19 = -9. at() throws if the
      // table is empty, which fails the test instead of reading past the end.
      EXPECT_EQ(table.Entries().at(0).gpsMinusUtc, 10 - 19);
    }
  }
}

}  // namespace
}  // namespace kalder_test
