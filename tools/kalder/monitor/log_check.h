// kalder monitor's check that the log file got every line it logged. The
// library reports no failed write, but it appends each line in one write and
// takes back a line the file took only in part, so that a line is in the file
// whole or not at all. One look at the file after the lines of each block read
// (a look costs as much as a line's own write, so not one a line): grown by at
// least the lines at their shortest, it has them all. Only a block that comes
// up short is read back, and each of its lines looked for, so that the count
// of lines lost is exact.
//
// A full disk, a file-size limit, a directory gone: lines that did not arrive.
// A log rotated meanwhile (renamed away, its next line making a new file) or
// emptied by another program loses nothing: the block's lines before the
// change went to the file as it was, those after it are in the file the path
// names now, from its start. Another program's lines in the same file only add
// to it. A log the path names no longer after a block is looked at again after
// the next one (a rename just after the last line, a new file made by the next
// one); missing then too, both blocks' lines are lost.
#ifndef KALDER_TOOL_MONITOR_LOG_CHECK_H
#define KALDER_TOOL_MONITOR_LOG_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/host.h"

namespace kalder_tool {

class LogCheck {
public:
  explicit LogCheck(std::string path) : m_path(std::move(path)) {}
  // Once the library has the file (and --fresh has emptied it): where it stands.
  void Start();

  // After each LogData call that wrote one line: its port, its bytes and their
  // form (hex, or text), as the call had them. Nothing is looked at yet.
  void Logged(bool port1, const unsigned char* data, std::size_t length, bool hex);
  // After the lines of a block: whether they arrived. last: no line comes after
  // these (the end of the run), so nothing is left to look at again.
  void Settle(bool last = false);

  std::uint64_t Lines() const { return m_lines; }
  std::uint64_t LostLines() const { return m_lost; }

private:
  struct Match {
    std::uint64_t missing = 0;
    std::size_t first = std::string_view::npos;  // where the first line found begins
  };
  // The logged lines looked for in region from from on, in order. before: the
  // lines before the first found are not counted missing (they went elsewhere).
  Match Find(std::string_view region, std::size_t from, bool before) const;
  // The lines logged since the last look that are not in the file as it is now.
  std::uint64_t Missing(const FileState& now, bool same, std::int64_t grown) const;
  std::uint64_t FewestMissing(std::int64_t grown) const;

  std::string m_path;
  FileState m_last;
  // The messages logged since the last look, one after another (each ends where
  // m_ends says), as the library writes them after the line's prefix.
  std::string m_messages;
  std::vector<std::size_t> m_ends;
  bool m_lookAgain = false;  // the file was missing at the last look
  std::uint64_t m_lines = 0;
  std::uint64_t m_lost = 0;
};

}  // namespace kalder_tool

#endif
