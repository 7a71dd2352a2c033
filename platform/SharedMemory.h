// Named shared memory of the user's session. win32: a page-file mapping in the session's
// local namespace. posix: a mode-0600 file in the user's private directory (see
// posix/PrivateDirectory.h), so no other user can read, write or take a name of ours. Any name
// of bytes maps to a safe object name. Another process of the user may shrink a posix object
// while it is mapped: Read, Write and CurrentSize never touch the mapping, so they cannot raise
// a signal.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the object with `size` bytes (zeroed), or opens it when it exists already (then
  // `created` is false). posix: exactly `size` bytes are mapped, whatever the object's own
  // size; an existing object shorter than `size` (its creator died before sizing it) is grown
  // to `size`, the new bytes zeroed, and a larger one is left as it is. win32: Size() is the
  // existing object's size. A size of 0 is invalid.
  static SharedMemory CreateOrOpen(const std::string& name, size_t size, bool* created = nullptr);
  // Opens an existing object at its own size; invalid when there is none or it is empty.
  // posix also refuses an object that another user owns or that others may read or write
  // (mode other than 0600), and everything while the private directory is not ours.
  static SharedMemory Open(const std::string& name);
  // Removes the name so that later opens fail (posix unlink; no-op on win32, where the
  // object ends with its last handle).
  static void Remove(const std::string& name);

  bool IsValid() const { return data != nullptr; }
  void* Data() const { return data; }
  // Bytes mapped; on win32 an opened object's size is rounded up to whole pages.
  size_t Size() const { return size; }
  // The bytes of the mapping that the object still has now (posix: it may have been shrunk
  // since it was mapped); 0 when that cannot be told.
  size_t CurrentSize() const;
  // Copies `bytes` at `offset` out of the object (posix: pread); false when they lie outside
  // the mapping or the object no longer holds them all.
  bool Read(size_t offset, void* into, size_t bytes) const;
  // Copies `bytes` into the object at `offset` (posix: pwrite); false outside the mapping.
  bool Write(size_t offset, const void* from, size_t bytes) const;
  void Close();

 private:
  bool Within(size_t offset, size_t bytes) const {
    return data != nullptr && offset <= size && bytes <= size - offset;
  }

  void* data = nullptr;
  size_t size = 0;
  void* mapping = nullptr;  // win32 mapping handle
  int descriptor = -1;      // posix object, kept open for Read, Write and CurrentSize
};

// The object name used for `name`: a fixed prefix (on posix the private directory and
// "/pres.", empty when there is no private directory; "Local\pres." on win32) and the name's
// bytes, with every byte outside [A-Za-z0-9._-] written as %XX, cut with "~" and a 64-bit hash
// of the whole name when the prefix's last part and the name are longer than 255 characters.
std::string SafeObjectName(const std::string& name);

}  // namespace platform
