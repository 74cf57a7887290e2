// kalder monitor's check that the log file got every line it logged. The
// library reports no failed write, but it appends each line in one write (and
// takes back a line the file took only in part), so the file's size after each
// LogData call, beside its size after the call before, tells whether that line
// arrived: a full disk, a file-size limit or a directory gone shows as a line
// that did not. A log rotated meanwhile (renamed away, its next line making a
// new file) or emptied by another program loses nothing: then the file the path
// names holds the line from its start.
#ifndef KALDER_TOOL_MONITOR_LOG_CHECK_H
#define KALDER_TOOL_MONITOR_LOG_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "system/host.h"

namespace kalder_tool {

class LogCheck {
public:
  explicit LogCheck(std::string path) : m_path(std::move(path)) {}
  // Once the library has the file (and --fresh has emptied it): where it stands.
  void Start() { m_last = StatFile(m_path); }

  // After each LogData call that wrote one line whose message (tag, bytes in
  // their form, line end) is messageBytes long; the line's prefix comes on top.
  void Logged(std::size_t messageBytes) {
    const FileState now = StatFile(m_path);
    ++m_lines;
    // The same file, not cut since: the line is what it grew by (another
    // writer's lines can only add to that). A new or emptied file holds it
    // from its start.
    const bool same = m_last.present && now.present && now.device == m_last.device &&
                      now.inode == m_last.inode && now.size >= m_last.size;
    const std::int64_t got = !now.present ? 0 : same ? now.size - m_last.size : now.size;
    if (got < static_cast<std::int64_t>(messageBytes)) ++m_lost;
    m_last = now;
  }

  std::uint64_t Lines() const { return m_lines; }
  std::uint64_t LostLines() const { return m_lost; }

private:
  std::string m_path;
  FileState m_last;
  std::uint64_t m_lines = 0;
  std::uint64_t m_lost = 0;
};

}  // namespace kalder_tool

#endif
