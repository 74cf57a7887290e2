#include "platform/recursive_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using kalder::platform::LockGuard;
using kalder::platform::RecursiveLock;

TEST(RecursiveLock, SameThreadMayEnterAgainWhileOthersWait) {
  RecursiveLock lock;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    LockGuard outer(lock);
    LockGuard inner(lock);  // as a text hook does when it logs again
    other = std::thread([&] {
      LockGuard g(lock);
      entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
  }
  // Both levels are released: the other thread gets in.
  other.join();
  EXPECT_TRUE(entered);
}

}  // namespace
