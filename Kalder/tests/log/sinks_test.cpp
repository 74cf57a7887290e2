// The file and console sinks on their own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "log/console_sink.h"
#include "log/file_sink.h"
#include "log_test_support.h"

namespace {

using kalder::detail::DebugUIWriter;
using kalder::detail::kConsoleUnits;
using kalder::detail::NarrowToUtf16;
using kalder::detail::TempFileWriter;
using logtest::ReadFile;
using logtest::TempDir;

struct PathCase {
  const char* directory;
  const char* fileName;
  const char* path;
};

TEST(TempFileWriter, PathJoinsDirectoryAndFileWithOneSeparator) {
  const PathCase cases[] = {
      {"/var/log", "status.log", "/var/log/status.log"},
      {"/var/log/", "status.log", "/var/log/status.log"},
      {"C:\\logs", "status.log", "C:\\logs/status.log"},
      {"C:\\logs\\", "status.log", "C:\\logs\\status.log"},
      {".", "a.log", "./a.log"},  // not the hidden file ".a.log"
      {"/", "a.log", "/a.log"},
      {"a", "b.log", "a/b.log"},
      {"", "a.log", "a.log"},
      {nullptr, "a.log", "a.log"},
      {"/var/log", "", "/var/log/"},
      {"/var/log", nullptr, "/var/log/"},
  };
  for (const PathCase& c : cases) {
    TempFileWriter writer;
    writer.SetFile(c.fileName, c.directory, true);
    EXPECT_EQ(writer.Path(), c.path) << "directory \"" << (c.directory ? c.directory : "(null)")
                                     << "\", file \"" << (c.fileName ? c.fileName : "(null)")
                                     << "\"";
  }
}

TEST(TempFileWriter, AppendKeepsTheFileAndNoAppendEmptiesItAtOnce) {
  TempDir dir;
  const std::string path = dir.File("a.log");
  logtest::WriteFile(path, "old line\n");

  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  EXPECT_EQ(ReadFile(path), "old line\n");
  writer.Write("new line\n");
  EXPECT_EQ(ReadFile(path), "old line\nnew line\n");

  TempFileWriter other;
  other.SetFile("a.log", dir.Path().c_str(), false);
  EXPECT_TRUE(logtest::Exists(path));
  EXPECT_EQ(ReadFile(path), "") << "append false must empty the file before any line";

  // Clear on a file that does not exist creates it empty.
  TempFileWriter fresh;
  fresh.SetFile("b.log", dir.Path().c_str(), false);
  EXPECT_TRUE(logtest::Exists(dir.File("b.log")));
  EXPECT_EQ(ReadFile(dir.File("b.log")), "");
}

TEST(TempFileWriter, WritesBytesUnchangedAndKeepsNoHandleOpen) {
  TempDir dir;
  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  const std::string bytes("no newline\r\n\0binary\xFF", 21);
  writer.Write(bytes);
  writer.Write("tail");
  EXPECT_EQ(ReadFile(dir.File("a.log")), bytes + "tail");

  // Every descriptor the writer opened is closed again: the next one opened here
  // gets the same number as one opened before.
  const int before = open("/dev/null", O_RDONLY);
  close(before);
  writer.Write("x");
  const int after = open("/dev/null", O_RDONLY);
  close(after);
  EXPECT_EQ(before, after);
}

TEST(TempFileWriter, DeletedOrRenamedFileIsCreatedByTheNextLine) {
  TempDir dir;
  const std::string path = dir.File("a.log");
  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  writer.Write("one\n");
  ASSERT_EQ(unlink(path.c_str()), 0);
  writer.Write("two\n");
  EXPECT_EQ(ReadFile(path), "two\n");

  ASSERT_EQ(rename(path.c_str(), dir.File("a.log.1").c_str()), 0);  // rotation
  writer.Write("three\n");
  EXPECT_EQ(ReadFile(path), "three\n");
  EXPECT_EQ(ReadFile(dir.File("a.log.1")), "two\n");

  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  writer.Write("four\n");
  EXPECT_EQ(ReadFile(path), "four\n");
}

TEST(TempFileWriter, FailuresAreSilent) {
  TempDir dir;
  {
    TempFileWriter writer;  // no path set
    writer.Write("nowhere\n");
    writer.Clear();
  }
  {
    TempFileWriter writer;
    writer.SetFile("a.log", dir.File("missing/deeper").c_str(), false);
    writer.Write("nowhere\n");
    EXPECT_FALSE(logtest::Exists(dir.File("missing")));
  }
  {
    // A full disk: the open succeeds, every write fails with ENOSPC.
    TempFileWriter writer;
    writer.SetFile("full", "/dev", true);
    writer.Write(std::string(5000, 'x'));
    writer.SetFile("full", "/dev", false);
  }
  {
    // No permission (root may write anywhere, so only test as another user).
    if (geteuid() != 0) {
      const std::string ro = dir.File("ro");
      ASSERT_EQ(mkdir(ro.c_str(), 0500), 0);
      TempFileWriter writer;
      writer.SetFile("a.log", ro.c_str(), false);
      writer.Write("denied\n");
      EXPECT_FALSE(logtest::Exists(ro + "/a.log"));
    }
  }
  {
    // A FIFO nobody reads must not stall the writer.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TempFileWriter writer;
    writer.SetFile("fifo", dir.Path().c_str(), true);
    writer.Write("nobody reads\n");
  }
  SUCCEED();
}

// ---- console -----------------------------------------------------------------

std::u16string Convert(const std::string& text, std::size_t capacity = kConsoleUnits) {
  std::u16string out(capacity, u'\xAAAA');
  const std::size_t n = NarrowToUtf16(text, out.data(), capacity);
  EXPECT_EQ(out[n], u'\0') << "no terminator";
  out.resize(n);
  return out;
}

struct ConversionCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

TEST(DebugUIWriter, ConvertsUtf8AndReplacesEachInvalidByte) {
  const ConversionCase cases[] = {
      {"ascii", "GPGGA,1\r\n", u"GPGGA,1\r\n"},
      {"two/three/four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"latin-1 byte", "caf\xE9!", u"caf\uFFFD!"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"surrogate encoded", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"cut short before ascii", "\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"ends at NUL", std::string("ab\0cd", 5), u"ab"},
      {"empty", "", u""},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(Convert(c.bytes), c.units) << c.name;
  }
}

TEST(DebugUIWriter, CutsTo2999UnitsWithoutSplittingASurrogatePair) {
  EXPECT_EQ(Convert(std::string(2999, 'a')).size(), 2999u);
  EXPECT_EQ(Convert(std::string(5000, 'a')).size(), 2999u);
  // 2998 units used: the pair for U+1F600 would need two more; it is left out.
  const std::u16string cut = Convert(std::string(2998, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(cut, std::u16string(2998, u'a'));
  const std::u16string fits = Convert(std::string(2997, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(fits.size(), 2999u);
  EXPECT_EQ(fits.substr(2997), u"\U0001F600");
  EXPECT_EQ(Convert("abc", 1), u"");
  EXPECT_EQ(Convert("abc", 3), u"ab");
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(DebugUIWriter, LineReachesStderrCutAndAsUtf8) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  {
    logtest::StderrRedirect redirect(p[1]);
    DebugUIWriter::Write("caf\xC3\xA9 \xE9\n");
    DebugUIWriter::Write(std::string(3500, 'x'));
  }
  close(p[1]);
  EXPECT_EQ(ReadAll(p[0]), "caf\xC3\xA9 \xEF\xBF\xBD\n" + std::string(2999, 'x'));
  close(p[0]);
}

TEST(DebugUIWriter, ClosedOrBrokenStderrIsNoFault) {
  {
    logtest::StderrRedirect closed(-1);
    DebugUIWriter::Write("lost\n");
  }
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end the test
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  {
    logtest::StderrRedirect broken(p[1]);
    DebugUIWriter::Write("nobody reads this\n");
  }
  close(p[1]);
  sigaction(SIGPIPE, &old, nullptr);
  SUCCEED();
}

}  // namespace
