// Replaces the C library's allocation functions for this executable (glibc lets a
// program interpose them; the shared library and libstdc++ then allocate through
// these too) and forwards to glibc's own implementations.
#include "alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
// Called directly because forwarding to malloc or free by name would re-enter the replacements
// below and recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {
// Constant-initialized, so allocations made before any constructor runs are counted too.
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};

// A failed request returns null and is not counted. Relaxed order suffices: no other data is
// published through the counters.
inline void* Counted(void* p) noexcept {
  if (p != nullptr) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return Counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) noexcept {
  return Counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept {
  if (block == nullptr) return Counted(__libc_realloc(nullptr, size));
  void* p = __libc_realloc(block, size);
  // Resizing a live block changes neither count, even if it moves: malloc, realloc to 200 bytes,
  // free gives 1 and 1. Null with a nonzero size is a failure that leaves the old block live, so
  // only size 0 counts as a free.
  if (size == 0 && p == nullptr) g_frees.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void free(void* block) noexcept {
  if (block != nullptr) g_frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // Rejects alignments that are not powers of two: 24 & 23 is 16. Zero already fails the size
  // test.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Counted(__libc_memalign(alignment, size));
  // The error is the return value; *out stays untouched.
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

namespace kbench::alloc {

// The two loads are not one atomic snapshot, so other threads allocating meanwhile can skew
// Live().
Counts Now() noexcept {
  Counts c;
  c.allocations = g_allocations.load(std::memory_order_relaxed);
  c.frees = g_frees.load(std::memory_order_relaxed);
  return c;
}

}  // namespace kbench::alloc
