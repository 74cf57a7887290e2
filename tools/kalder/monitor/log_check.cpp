#include "monitor/log_check.h"

#include <algorithm>
#include <string_view>

#include "common/dump_format.h"
#include "common/log_line.h"

namespace kalder_tool {
namespace {

using kalder::common::kUsualPrefixLength;

// Every line's prefix is at least kUsualPrefixLength long (the minutes' form of
// the elapsed time a character or two more), and never twice that.
constexpr std::size_t kLongestPrefix = 2 * kUsualPrefixLength;

}  // namespace

void LogCheck::Start() { m_last = StatFile(m_path); }

void LogCheck::Logged(bool port1, const unsigned char* data, std::size_t length, bool hex) {
  // The message as the library writes it, by the library's own writer.
  const std::size_t at = m_messages.size();
  m_messages.resize(at + kalder::common::DataMessageLength(length, hex));
  char* out = &m_messages[at];
  if (hex) {
    kalder::common::WriteHexDump(out, port1, data, length);
  } else {
    kalder::common::WriteTextDump(out, port1, data, length);
  }
  m_ends.push_back(m_messages.size());
}

void LogCheck::Settle(bool last) {
  if (m_ends.empty()) return;
  const FileState now = StatFile(m_path);
  if (!now.present && !m_lookAgain && !last) {
    m_lookAgain = true;
    return;
  }
  m_lookAgain = false;
  const std::uint64_t lines = m_ends.size();
  m_lines += lines;
  if (!now.present) {
    m_lost += lines;
  } else {
    // The same file, not cut since: the lines are what it grew by. A new or
    // emptied file holds those after the change from its start.
    const bool same = m_last.present && now.device == m_last.device && now.inode == m_last.inode &&
                      now.size >= m_last.size;
    const std::int64_t grown = same ? now.size - m_last.size : now.size;
    const auto least = static_cast<std::int64_t>(m_messages.size() + lines * kUsualPrefixLength);
    if (grown < least) m_lost += Missing(now, same, grown);
  }
  m_last = now;
  m_messages.clear();
  m_ends.clear();
}

LogCheck::Match LogCheck::Find(std::string_view region, std::size_t from, bool before) const {
  // Each line in turn, after the one found before it: its message right after
  // a prefix's end.
  const std::string_view prefixEnd = kalder::common::kPrefixEnd;
  Match match;
  bool found = false;
  std::size_t at = from;
  std::size_t begin = 0;
  for (const std::size_t end : m_ends) {
    const std::string_view message(m_messages.data() + begin, end - begin);
    begin = end;
    std::size_t pos = region.find(message, at);
    while (pos != std::string_view::npos &&
           (pos < prefixEnd.size() || region.substr(pos - prefixEnd.size(), prefixEnd.size()) != prefixEnd)) {
      pos = region.find(message, pos + 1);
    }
    if (pos == std::string_view::npos) {
      if (found || !before) ++match.missing;
      continue;
    }
    // Where the line begins (its prefix is not looked at: its length varies).
    if (!found) {
      const std::size_t lineEnd = region.rfind('\n', pos);
      match.first = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    }
    found = true;
    at = pos + message.size();
  }
  return match;
}

std::uint64_t LogCheck::Missing(const FileState& now, bool same, std::int64_t grown) const {
  // The lines are at the file's end, another program's lines perhaps among
  // them: its last bytes, as many as they can take, hold them.
  const auto most = static_cast<std::int64_t>(m_messages.size() + m_ends.size() * kLongestPrefix);
  const std::int64_t from = std::max<std::int64_t>(0, now.size - most);
  std::string bytes;
  if (!ReadLogBytes(m_path, now, from, static_cast<std::size_t>(now.size - from), bytes)) {
    return same ? FewestMissing(grown) : 0;
  }
  // A new file: the lines before the first found went to the file as it was.
  if (!same) return Find(bytes, 0, true).missing;
  // The same file: every line after where it stood. Unless it was emptied and
  // written past that size again within the block, which shows as a line of
  // ours where older bytes were.
  const auto oldEnd = static_cast<std::size_t>(m_last.size - from);
  const Match after = Find(bytes, oldEnd, false);
  if (after.missing == 0) return 0;
  const Match anywhere = Find(bytes, 0, true);
  return anywhere.first < oldEnd ? anywhere.missing : after.missing;
}

std::uint64_t LogCheck::FewestMissing(std::int64_t grown) const {
  // A file that cannot be read back: as many lines arrived as its growth can
  // hold, the shortest first, and no fewer are missing than the rest.
  std::vector<std::size_t> sizes;
  std::size_t begin = 0;
  for (const std::size_t end : m_ends) {
    sizes.push_back(end - begin + kUsualPrefixLength);
    begin = end;
  }
  std::sort(sizes.begin(), sizes.end());
  std::uint64_t fit = 0;
  std::int64_t used = 0;
  for (const std::size_t size : sizes) {
    used += static_cast<std::int64_t>(size);
    if (used > grown) break;
    ++fit;
  }
  return sizes.size() - fit;
}

}  // namespace kalder_tool
