// The first GetHandle calls of a process, made by many threads at the same moment,
// all get the one shared object. Alone in its binary, so that no earlier test has
// made the object already.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <kalder/CStatusLog.h>

namespace {

TEST(StatusLogFirstHandle, ThreadsRacingForTheFirstHandleGetTheSameObject) {
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<CStatusLog*> got(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      got[static_cast<std::size_t>(t)] = CStatusLog::GetHandle();
      // Use it at once: a half-made object would show here (and under TSan).
      got[static_cast<std::size_t>(t)]->Enable(false);
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (CStatusLog* log : got) EXPECT_EQ(log, got[0]);
  EXPECT_EQ(CStatusLog::GetHandle(), got[0]);
}

}  // namespace
