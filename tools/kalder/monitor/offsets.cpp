#include "monitor/offsets.h"

#include <algorithm>
#include <cinttypes>

namespace kalder_tool {

void OffsetStats::Add(std::string_view sentence, double offsetMs) {
  auto found = m_types.find(sentence);
  if (found == m_types.end()) found = m_types.emplace(std::string(sentence), Type()).first;
  Type& type = found->second;
  ++type.count;
  if (type.kept.size() < kKept) {
    type.kept.push_back(offsetMs);
    return;
  }
  // xorshift64: the k-th value replaces a kept one with probability kKept / k.
  m_random ^= m_random << 13;
  m_random ^= m_random >> 7;
  m_random ^= m_random << 17;
  const std::uint64_t slot = m_random % type.count;
  if (slot < kKept) type.kept[slot] = offsetMs;
}

OffsetStats::Figures OffsetStats::Of(const std::string& sentence) const {
  Figures f;
  const auto found = m_types.find(sentence);
  if (found == m_types.end() || found->second.kept.empty()) return f;
  std::vector<double> v = found->second.kept;
  std::sort(v.begin(), v.end());
  // Nearest rank: the value at ceil(p * n) - 1.
  auto at = [&](double p) {
    std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
    if (rank < 1) rank = 1;
    return v[std::min(rank, v.size()) - 1];
  };
  f.count = found->second.count;
  f.median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
  f.low = at(0.05);
  f.high = at(0.95);
  return f;
}

void OffsetStats::Print(std::FILE* out) const {
  for (const auto& type : m_types) {
    const Figures f = Of(type.first);
    std::fprintf(out, "  offset %-9s %" PRIu64 ", median %.1f ms, 5-95%% %.1f .. %.1f ms\n",
                 type.first.c_str(), f.count, f.median, f.low, f.high);
  }
}

}  // namespace kalder_tool
