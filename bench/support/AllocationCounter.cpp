#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace bench_support {
namespace {

std::atomic<long> processAllocations{0};
thread_local AllocationCounts* threadCounts = nullptr;
thread_local AllocationObserver threadObserver = nullptr;

void Count(uint64_t AllocationCounts::*calls) {
  AllocationCounts* const counts = threadCounts;
  if (counts == nullptr) return;
  ++(counts->*calls);
  if (threadObserver == nullptr) return;
  threadCounts = nullptr;
  threadObserver();
  threadCounts = counts;
}

void CountMalloc() {
  processAllocations.fetch_add(1, std::memory_order_relaxed);
  Count(&AllocationCounts::mallocCalls);
}

void* CountedNew(size_t size) {
  Count(&AllocationCounts::newCalls);
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}

void* CountedNewNothrow(size_t size) noexcept {
  Count(&AllocationCounts::newCalls);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

CountAllocationsOnThisThread::CountAllocationsOnThisThread(AllocationCounts& counts,
                                                           AllocationObserver observer)
    : previousCounts(threadCounts), previousObserver(threadObserver) {
  threadObserver = observer;
  threadCounts = &counts;
}

CountAllocationsOnThisThread::~CountAllocationsOnThisThread() {
  threadCounts = previousCounts;
  threadObserver = previousObserver;
}

long ProcessHeapAllocations() {
  return processAllocations.load(std::memory_order_relaxed);
}

}  // namespace bench_support

extern "C" {

void* malloc(size_t size) noexcept {
  bench_support::CountMalloc();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  bench_support::CountMalloc();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
  bench_support::CountMalloc();
  return __libc_realloc(pointer, size);
}

}  // extern "C"

void* operator new(size_t size) {
  return bench_support::CountedNew(size);
}
void* operator new[](size_t size) {
  return bench_support::CountedNew(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return bench_support::CountedNewNothrow(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return bench_support::CountedNewNothrow(size);
}
void operator delete(void* pointer) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
  std::free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  std::free(pointer);
}
