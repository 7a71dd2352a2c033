// Files on Windows: GetFileAttributesW for presence, FILE_APPEND_DATA handles so that each
// line lands whole at the end even while other processes append to the same file.
#include "platform/Files.h"

#include <windows.h>

#include "platform/win32/WideString.h"

namespace platform {
namespace {

HANDLE OpenForAppend(const std::string& path) {
  return CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteOnce(HANDLE file, const std::string& bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::wstring wide = WideFromUtf8(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring absolute(needed, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), needed, absolute.data(), nullptr);
  if (written == 0 || written >= needed) return path;
  absolute.resize(written);
  return Utf8FromWide(absolute);
}

bool FileAttributesReadable(const std::string& path) {
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteOnce(file, bytes);
  return CloseHandle(file) && written;
}

AppendStream::~AppendStream() {
  Close();
}

bool AppendStream::Open(const std::string& path) {
  Close();
  HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle = file;
  return true;
}

bool AppendStream::IsOpen() const {
  return handle != nullptr;
}

bool AppendStream::Write(const std::string& bytes) {
  return handle != nullptr && WriteOnce(static_cast<HANDLE>(handle), bytes);
}

void AppendStream::Close() {
  if (handle != nullptr) CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
}

}  // namespace platform
