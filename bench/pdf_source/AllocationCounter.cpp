// Interposes glibc's allocation entry points in the benchmark program; every module of the
// process, the plug-in too, allocates through these. The memory still comes from glibc.
#include "bench/pdf_source/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

std::atomic<long> allocations{0};

}  // namespace

long HeapAllocations() {
  return allocations.load(std::memory_order_relaxed);
}

extern "C" {

void* malloc(size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}

}  // extern "C"
