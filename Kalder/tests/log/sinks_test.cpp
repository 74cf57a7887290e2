// The file and console sinks on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "log/file_sink.h"
#include "log_test_support.h"
#include "platform/log_file.h"

namespace {

using kalder::detail::TempFileWriter;
using logtest::ReadFile;
using logtest::TempDir;

// The path with each '|' turned into the platform's separator.
std::string Joined(const char* pattern) {
  std::string path(pattern);
  for (char& c : path) {
    if (c == '|') c = kalder::platform::kPathSeparator;
  }
  return path;
}

// What a line's bytes become in the file: on Windows, as in a file the C runtime
// writes in text mode, each "\n" is "\r\n".
std::string OnDisk(const std::string& bytes) {
  if (kalder::platform::kPathSeparator != '\\') return bytes;
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct PathCase {
  const char* directory;
  const char* fileName;
  const char* path;
};

TEST(TempFileWriter, PathJoinsDirectoryAndFileWithOneSeparator) {
  const PathCase cases[] = {
      {"/var/log", "status.log", "/var/log|status.log"},
      {"/var/log/", "status.log", "/var/log/status.log"},
      {"C:\\logs", "status.log", "C:\\logs|status.log"},
      {"C:\\logs\\", "status.log", "C:\\logs\\status.log"},
      {".", "a.log", ".|a.log"},  // not the hidden file ".a.log"
      {"/", "a.log", "/a.log"},
      {"\\", "a.log", "\\a.log"},
      {"a", "b.log", "a|b.log"},
      {"", "a.log", "a.log"},
      {nullptr, "a.log", "a.log"},
      {"/var/log", "", "/var/log|"},
      {"/var/log", nullptr, "/var/log|"},
  };
  for (const PathCase& c : cases) {
    TempFileWriter writer;
    writer.SetFile(c.fileName, c.directory, true);
    EXPECT_EQ(writer.Path(), Joined(c.path)) << "directory \"" << (c.directory ? c.directory : "(null)")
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

TEST(TempFileWriter, WritesTheBytesOfEachLineInTextMode) {
  TempDir dir;
  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  const std::string bytes("no newline\r\n\0binary\xFF\n\n", 23);
  writer.Write(bytes);
  writer.Write("tail");
  EXPECT_EQ(kalder_test::ReadFile(dir.File("a.log")), OnDisk(bytes + "tail"));
}

TEST(TempFileWriter, DeletedOrRenamedFileIsCreatedByTheNextLine) {
  TempDir dir;
  const std::string path = dir.File("a.log");
  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  writer.Write("one\n");
  ASSERT_TRUE(std::filesystem::remove(path));
  writer.Write("two\n");
  EXPECT_EQ(ReadFile(path), "two\n");

  std::filesystem::rename(path, dir.File("a.log.1"));  // rotation
  writer.Write("three\n");
  EXPECT_EQ(ReadFile(path), "three\n");
  EXPECT_EQ(ReadFile(dir.File("a.log.1")), "two\n");

  std::filesystem::resize_file(path, 0);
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
  SUCCEED();
}

}  // namespace
