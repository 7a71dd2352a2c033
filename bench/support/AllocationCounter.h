// Heap-allocation counting for the benchmark programs. Linking bench_allocation_counter
// replaces operator new (plain, array, nothrow) and interposes glibc's malloc, calloc and
// realloc in the whole program; every module of the process, a loaded plug-in too, allocates
// through these. The memory still comes from glibc.
#pragma once

#include <cstdint>

namespace bench_support {

struct AllocationCounts {
  // Every operator new on the counting thread.
  uint64_t newCalls = 0;
  // Every malloc, calloc and realloc on the counting thread, those made by operator new and by
  // the GL driver included.
  uint64_t mallocCalls = 0;
};

// Called after each allocation counted on the thread, with counting paused so that it may
// allocate itself.
using AllocationObserver = void (*)();

// Adds the allocations made on the constructing thread to `counts` until destroyed.
class CountAllocationsOnThisThread {
 public:
  explicit CountAllocationsOnThisThread(AllocationCounts& counts,
                                        AllocationObserver observer = nullptr);
  ~CountAllocationsOnThisThread();
  CountAllocationsOnThisThread(const CountAllocationsOnThisThread&) = delete;
  CountAllocationsOnThisThread& operator=(const CountAllocationsOnThisThread&) = delete;

 private:
  AllocationCounts* const previousCounts;
  const AllocationObserver previousObserver;
};

// The malloc, calloc and realloc calls of the whole process since it started, on every thread.
long ProcessHeapAllocations();

}  // namespace bench_support
