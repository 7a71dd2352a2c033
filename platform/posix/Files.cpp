// Files on posix: stat for presence, O_APPEND descriptors so that each line lands whole at the
// end even while other processes append to the same file.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

int OpenForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// One write call; a short or interrupted write counts as failure (the line is not retried,
// which would split it).
bool WriteOnce(int descriptor, const std::string& bytes) {
  if (bytes.empty()) return true;
  ssize_t written;
  do {
    written = write(descriptor, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return path;
  std::string absolute = std::string(folder) + "/" + path;
  free(folder);
  return absolute;
}

bool FileAttributesReadable(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  const int descriptor = OpenForAppend(path);
  if (descriptor < 0) return false;
  const bool written = WriteOnce(descriptor, bytes);
  return close(descriptor) == 0 && written;
}

AppendStream::~AppendStream() {
  Close();
}

bool AppendStream::Open(const std::string& path) {
  Close();
  descriptor = OpenForAppend(path);
  return descriptor >= 0;
}

bool AppendStream::IsOpen() const {
  return descriptor >= 0;
}

bool AppendStream::Write(const std::string& bytes) {
  return descriptor >= 0 && WriteOnce(descriptor, bytes);
}

void AppendStream::Close() {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

}  // namespace platform
