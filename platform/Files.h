// File presence and appending text, as the logs need it.
#pragma once

#include <string>

namespace platform {

// True when the path's attributes can be read (the file or folder is there).
bool FileAttributesReadable(const std::string& path);

// `path` made absolute against this process's current folder, so that another process, started
// elsewhere, finds the same file; unchanged when already absolute or when it cannot be made so.
std::string AbsolutePath(const std::string& path);

// Opens the file in append mode (created if missing, shared with other readers and writers),
// writes `bytes` in one write at its end and closes it; false on failure.
bool AppendToFile(const std::string& path, const std::string& bytes);

// A file kept open for appending (created if missing, never truncated, open to other readers
// and writers); each Write is one unbuffered write of its bytes at the end of the file.
class AppendStream {
 public:
  AppendStream() = default;
  ~AppendStream();
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const;
  bool Write(const std::string& bytes);
  void Close();

 private:
  void* handle = nullptr;  // win32 file handle
  int descriptor = -1;     // posix file descriptor
};

}  // namespace platform
