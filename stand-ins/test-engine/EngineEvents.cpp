// Event lines appended in one write each, so that several render processes can share the file.
#include "stand-ins/test-engine/EngineEvents.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace test_engine {

void RecordEvent(const char* event, int value) {
  const char* file = std::getenv("PAGORA_TEST_ENGINE_EVENTS");
  if (file == nullptr || file[0] == '\0') return;
  char line[96];
  const int length = std::snprintf(line, sizeof line, "%s %d\n", event, value);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof line) return;
#if defined(_WIN32)
  HANDLE handle = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(handle);
#else
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = write(fd, line, static_cast<size_t>(length));
  (void)written;
  close(fd);
#endif
}

void RecordProcessEvent(const char* event) {
#if defined(_WIN32)
  RecordEvent(event, static_cast<int>(GetCurrentProcessId()));
#else
  RecordEvent(event, static_cast<int>(getpid()));
#endif
}

}  // namespace test_engine
