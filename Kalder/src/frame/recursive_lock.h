// The lock of one status log object: recursive, because a text hook runs while
// the lock is held and may log again through the same object.
#ifndef KALDER_FRAME_RECURSIVE_LOCK_H
#define KALDER_FRAME_RECURSIVE_LOCK_H

#include <mutex>

namespace kalder::platform {

class RecursiveLock {
public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

private:
  std::recursive_mutex m_mutex;
};

// Holds the lock for its scope, so that every path out of a call releases it.
class LockGuard {
public:
  explicit LockGuard(RecursiveLock& lock) : m_lock(lock) { m_lock.lock(); }
  ~LockGuard() { m_lock.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

private:
  RecursiveLock& m_lock;
};

}  // namespace kalder::platform

#endif
