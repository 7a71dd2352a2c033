// File presence and appending text, as the logs need it.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// True when the path's attributes can be read (the file or folder is there).
bool FileAttributesReadable(const std::string& path);

// Opens the file in append mode, writes `bytes` in one write and closes it; false on failure.
bool AppendToFile(const std::string& path, const std::string& bytes);

// A file kept open for appending; each Write is one write of its bytes, flushed at once.
class AppendStream {
 public:
  AppendStream() = default;
  ~AppendStream();
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return file != nullptr; }
  bool Write(const std::string& bytes);
  void Close();

 private:
  std::FILE* file = nullptr;
};

}  // namespace platform
