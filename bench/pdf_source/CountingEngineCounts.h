// What the counting engine counts, in a file both it (in the render process) and the benchmark
// map: entry-point calls, the nanoseconds spent in them, and renders that have returned.
#pragma once

#include <atomic>

inline constexpr const char* kCountingEngineFileVariable = "PAGORA_COUNTING_ENGINE_FILE";

struct CountingEngineCounts {
  std::atomic<long long> calls{0};
  std::atomic<long long> nanoseconds{0};
  std::atomic<long long> renders{0};
};
static_assert(std::atomic<long long>::is_always_lock_free, "counted across processes");
