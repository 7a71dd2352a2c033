// The memory this process has allocated for itself (posix: its data segment and private
// mappings, as RLIMIT_DATA counts them; win32: its private commit, as a job's process memory
// limit counts it).
#pragma once

#include <cstdint>

namespace platform {

// 0 when it cannot be read.
uint64_t OwnAllocatedMemory();

}  // namespace platform
