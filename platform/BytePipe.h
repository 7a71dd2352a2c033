// A two-way byte channel between this process and one child: posix a socketpair, win32 two
// anonymous pipes. Nothing names it, so no other process can take it; the child's end is handed
// over by inheritance only (ChildProcess.h). Reads and writes block; a read ends when the other
// side has closed its end or died.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace platform {

class BytePipe {
 public:
  BytePipe() = default;
  ~BytePipe();
  BytePipe(BytePipe&& other) noexcept;
  BytePipe& operator=(BytePipe&& other) noexcept;
  BytePipe(const BytePipe&) = delete;
  BytePipe& operator=(const BytePipe&) = delete;

  // A connected pair: `ours` stays here, `theirs` is for the child (released here once started).
  static bool CreatePair(BytePipe& ours, BytePipe& theirs);
  // The child's side: the end named by the handle texts its parent gave it.
  static BytePipe FromHandleTexts(const std::vector<std::string>& texts);

  bool IsValid() const;
  // The handles the child inherits for this end.
  std::vector<HandleForChild> HandlesForChild() const;
  // All `bytes` or false (the other side has gone).
  bool WriteAll(const void* from, size_t bytes);
  bool ReadAll(void* into, size_t bytes);
  // Tells the other side that nothing more comes; reading goes on.
  void CloseWriting();
  // Ends a read another thread is blocked in, and every later one, at once.
  void InterruptReading();
  void Close();

 private:
  int descriptor = -1;         // posix: both ways
  void* readHandle = nullptr;  // win32
  void* writeHandle = nullptr;
  std::atomic<bool> interrupted{false};  // win32: a read that starts after the cancel ends too
};

}  // namespace platform
