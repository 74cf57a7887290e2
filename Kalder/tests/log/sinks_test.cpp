// The file and console sinks on their own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "log/file_sink.h"
#include "log_test_support.h"

namespace {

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

}  // namespace
