// The file sink against what only POSIX systems have: descriptors, a full
// device, permissions that root ignores, FIFOs.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/file_sink.h"
#include "log_test_support.h"

namespace {

using kalder::detail::TempFileWriter;
using logtest::TempDir;

TEST(TempFileWriterPosix, KeepsNoDescriptorOpen) {
  TempDir dir;
  TempFileWriter writer;
  writer.SetFile("a.log", dir.Path().c_str(), true);
  // Every descriptor the writer opened is closed again: the next one opened here
  // gets the same number as one opened before.
  const int before = open("/dev/null", O_RDONLY);
  close(before);
  writer.Write("x");
  const int after = open("/dev/null", O_RDONLY);
  close(after);
  EXPECT_EQ(before, after);
}

TEST(TempFileWriterPosix, FailuresAreSilent) {
  TempDir dir;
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
