// A helper program started with exactly the handles meant for it, tied to us: it gets no console
// window and inherits nothing else, and the system caps its memory. win32: CreateProcessW with
// STARTUPINFOEX and PROC_THREAD_ATTRIBUTE_HANDLE_LIST, in a job object with a process memory
// limit that kills it when the job is closed. posix: posix_spawn with the handles moved to
// descriptors 3, 4, ... and every other descriptor closed, RLIMIT_DATA set on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A system handle (posix descriptor, win32 HANDLE) for a child to inherit.
struct HandleForChild {
  intptr_t value = -1;
};

// How a child ended.
enum class ChildEnd { Exited, Crashed, Aborted, Killed };

struct ChildExit {
  ChildEnd how = ChildEnd::Exited;
  // Exited: the exit code; Crashed or Killed: the signal (posix) or the status (win32).
  uint32_t code = 0;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program at the full path `program` with `arguments` (UTF-8, each passed as one
  // argument) and `handles` inherited, in the program's folder. `memoryLimitBytes` caps the
  // memory the child may allocate for itself (0: none). Invalid on failure, with the system's
  // reason in `error`.
  static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<HandleForChild>& handles, uint64_t memoryLimitBytes,
                            std::string* error);

  bool IsValid() const;
  // Ends the child at once; without waiting for it.
  void Kill();
  // Waits until the child has ended and tells how; reaps it (posix).
  ChildExit Wait();
  // Lets the child go without waiting for it: it must have been killed or told to end. posix:
  // it is reaped by a later Start; win32: its handles are closed (a job's last one kills it).
  void Abandon();
  // The most memory the child had allocated for itself, where the system keeps it (win32: the
  // job's peak); 0 when unknown.
  uint64_t PeakMemory() const;

 private:
  void Release();

  void* process = nullptr;  // win32 process handle
  void* job = nullptr;      // win32 job object
  int pid = 0;              // posix child
  bool killed = false;
};

// The text that names `handle`, the `position`-th of Start's list, in the child.
std::string HandleTextInChild(size_t position, HandleForChild handle);

// A handle named by HandleTextInChild, as the child reads it from its command line; -1 when
// the text names none.
intptr_t HandleFromText(const std::string& text);

// Called by the child first thing: it is killed when the thread that started it ends (posix
// PR_SET_PDEATHSIG; win32 needs nothing, the job does it), should its channel not tell it.
void EndWithParent();

// The memory cap a child of this build gets: none where a sanitizer runs, whose shadow memory
// no data limit admits.
uint64_t ChildMemoryLimit(uint64_t wanted);

}  // namespace platform
