// Counts the C library's heap allocations of the whole process (operator new
// included, which allocates through malloc). Linked into the memory suite only.
#ifndef KALDER_BENCH_ALLOC_COUNTER_H
#define KALDER_BENCH_ALLOC_COUNTER_H

namespace kbench::alloc {

struct Counts {
  long allocations = 0;  // successful malloc, calloc, aligned and new-block reallocs
  long frees = 0;        // free of a non-null block (and realloc to size 0)
  long Live() const { return allocations - frees; }
};

Counts Now() noexcept;

}  // namespace kbench::alloc

#endif
