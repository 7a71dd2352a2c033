// Own allocated memory on posix: the data field of /proc/self/statm, in pages.
#include "platform/ProcessMemory.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

uint64_t OwnAllocatedMemory() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  const int read = std::fscanf(file, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared,
                               &text, &library, &data);
  std::fclose(file);
  if (read != 6) return 0;
  return data * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace platform
