#include "platform/recursive_lock.h"

#include <new>

#include <pthread.h>

namespace kalder::platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= RecursiveLock::kStorageBytes, "lock storage too small");
static_assert(alignof(pthread_mutex_t) <= 8, "lock storage under-aligned");

pthread_mutex_t* Mutex(unsigned char* storage) noexcept {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

RecursiveLock::RecursiveLock() noexcept {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (m_storage) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

RecursiveLock::~RecursiveLock() { pthread_mutex_destroy(Mutex(m_storage)); }

// A recursive mutex fails only when its count would overflow or when the caller
// does not hold it; neither happens on the paths that take it.
void RecursiveLock::lock() noexcept { pthread_mutex_lock(Mutex(m_storage)); }

void RecursiveLock::unlock() noexcept { pthread_mutex_unlock(Mutex(m_storage)); }

}  // namespace kalder::platform
