// Own allocated memory on Windows: the private commit from GetProcessMemoryInfo.
#include "platform/ProcessMemory.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

namespace platform {

uint64_t OwnAllocatedMemory() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters))) {
    return 0;
  }
  return counters.PrivateUsage;
}

}  // namespace platform
