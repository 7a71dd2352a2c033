// Named events on Linux: a 0600 file in the user's private directory holding two words and
// no lock. `sets` counts every Set and is the futex word waiters sleep on; `taken` is the
// count the event was last reset or taken at. The event is signalled while the two differ, so
// whatever another process writes there reads as set or not set, and no call can wait on
// another process or abort. The object records which processes hold handles on it; when the
// last live holder closes (or is found dead), its name is removed, as a Windows event ends
// with its last handle. Events whose holders were all killed are swept when the next event
// is made.
#include "platform/NamedEvent.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/detail/SafeObjectName.h"
#include "platform/posix/PrivateDirectory.h"

namespace platform {
namespace {

constexpr uint32_t kEventMagic = 0x45564E54;  // "EVNT"
constexpr uint32_t kEventVersion = 2;
// A creator sizes and initialises the object right after creating it; an object that stays
// empty this long was not made by us.
constexpr int kInitialisationWaitMilliseconds = 2000;
// Attaching loses a race only when the last handle closes at that moment; a few rounds settle it.
constexpr int kAttachAttempts = 100;
// Processes that can hold one event at the same time.
constexpr int kMaxHolders = 64;
// Takes of an auto-reset signal tried while other waiters keep taking it first.
constexpr int kTakeAttempts = 64;

static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared atomics must be lock-free");

struct Holder {
  std::atomic<uint32_t> pid;  // 0: free slot
  std::atomic<uint32_t> handles;
};

struct EventObject {
  std::atomic<uint32_t> magic;  // stored last by the creator: the object is ready
  uint32_t version;
  uint32_t objectSize;
  uint32_t manualReset;
  std::atomic<uint32_t> sets;
  std::atomic<uint32_t> taken;
  // Non-zero once the last holder left and the name goes; joining is refused.
  std::atomic<uint32_t> retired;
  uint32_t reserved;
  Holder holders[kMaxHolders];
};

// The reset kind is read once, when the handle is made: a rewritten object cannot change it.
struct EventHandle {
  EventObject* object;
  bool manualReset;
  std::string objectName;
};

// Handles of one process on one event share its holder slot: opening and closing them is
// serialised within the process, so only other processes change the table at the same time.
std::mutex& HolderChanges() {
  static std::mutex changes;
  return changes;
}

void SleepOnWord(std::atomic<uint32_t>* word, uint32_t seen, const timespec* deadline) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET, seen, deadline, nullptr,
          FUTEX_BITSET_MATCH_ANY);
}

void WakeAllOnWord(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool Reached(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

timespec DeadlineAfter(uint32_t milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

void SleepOneMillisecond() {
  timespec pause{0, 1000000L};
  nanosleep(&pause, nullptr);
}

void InitialiseObject(void* memory, bool manualReset) {
  auto* event = new (memory) EventObject{};
  event->version = kEventVersion;
  event->objectSize = sizeof(EventObject);
  event->manualReset = manualReset ? 1 : 0;
  event->holders[0].handles.store(1);
  event->holders[0].pid.store(static_cast<uint32_t>(getpid()));
  event->magic.store(kEventMagic, std::memory_order_release);
}

// Maps an object opened by name after checking that it is one of our events: ours, private,
// of the exact size, with our header. Waits briefly for a creator that is still initialising.
EventObject* MapExisting(int descriptor) {
  for (int waited = 0; waited <= kInitialisationWaitMilliseconds; ++waited) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return nullptr;
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
      return nullptr;
    }
    if (status.st_size == static_cast<off_t>(sizeof(EventObject))) {
      void* memory =
          mmap(nullptr, sizeof(EventObject), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
      if (memory == MAP_FAILED) return nullptr;
      auto* event = static_cast<EventObject*>(memory);
      const uint32_t magic = event->magic.load(std::memory_order_acquire);
      if (magic == kEventMagic && event->version == kEventVersion &&
          event->objectSize == sizeof(EventObject) && event->manualReset <= 1) {
        return event;
      }
      munmap(memory, sizeof(EventObject));
      if (magic != 0) return nullptr;
    } else if (status.st_size != 0) {
      return nullptr;
    }
    SleepOneMillisecond();
  }
  return nullptr;
}

bool HolderAlive(uint32_t pid) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  // Not a process id: kill would take it for a process group.
  if (pid > static_cast<uint32_t>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Frees the slots of holders whose process has ended without closing (killed, crashed); true
// when a live holder is left.
bool AnyLiveHolder(EventObject* event) {
  bool anyLeft = false;
  for (Holder& holder : event->holders) {
    uint32_t pid = holder.pid.load();
    if (pid == 0) continue;
    if (HolderAlive(pid)) {
      anyLeft = true;
    } else {
      holder.pid.compare_exchange_strong(pid, 0);
    }
  }
  return anyLeft;
}

// Removes the name once no live holder is left. Joiners add themselves before they look at
// `retired`, and this looks at the holders after setting it, so one of the two sees the other:
// a joiner that came meanwhile either stays (the name stays) or leaves and runs this itself.
void RetireUnlessHeld(EventObject* event, const std::string& objectName) {
  for (;;) {
    if (AnyLiveHolder(event)) return;
    uint32_t expected = 0;
    if (!event->retired.compare_exchange_strong(expected, 1)) return;
    if (!AnyLiveHolder(event)) {
      unlink(objectName.c_str());
      return;
    }
    event->retired.store(0);
  }
}

Holder* OwnSlot(EventObject* event) {
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (Holder& holder : event->holders) {
    if (holder.pid.load() == self) return &holder;
  }
  return nullptr;
}

bool AddHolder(EventObject* event) {
  if (Holder* own = OwnSlot(event)) {
    own->handles.fetch_add(1);
    return true;
  }
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (Holder& holder : event->holders) {
    uint32_t expected = 0;
    if (holder.pid.load() == 0 && holder.pid.compare_exchange_strong(expected, self)) {
      holder.handles.store(1);
      return true;
    }
  }
  return false;
}

void RemoveHolder(EventObject* event) {
  Holder* own = OwnSlot(event);
  if (own == nullptr) return;
  const uint32_t left = own->handles.load();
  if (left > 1) {
    own->handles.store(left - 1);
    return;
  }
  uint32_t self = static_cast<uint32_t>(getpid());
  own->pid.compare_exchange_strong(self, 0);
}

enum class Attach { Attached, Retired, Refused };

Attach AttachExisting(int descriptor, const std::string& objectName, EventObject** attached) {
  EventObject* event = MapExisting(descriptor);
  if (event == nullptr) return Attach::Refused;
  std::unique_lock<std::mutex> changing(HolderChanges());
  Attach attach = Attach::Attached;
  if (!AnyLiveHolder(event)) {
    // Every holder died: the event ended with them, as it would on Windows.
    RetireUnlessHeld(event, objectName);
    attach = Attach::Retired;
  } else if (!AddHolder(event)) {
    attach = Attach::Refused;
  } else if (event->retired.load() != 0) {
    RemoveHolder(event);
    attach = Attach::Retired;
  }
  changing.unlock();
  if (attach == Attach::Attached) {
    *attached = event;
  } else {
    munmap(event, sizeof(EventObject));
  }
  return attach;
}

void Detach(EventObject* event, const std::string& objectName) {
  std::unique_lock<std::mutex> changing(HolderChanges());
  RemoveHolder(event);
  if (event->magic.load() != kEventMagic) {
    // Written over: every open refuses it now, so its name only stands in the way.
    unlink(objectName.c_str());
  } else {
    RetireUnlessHeld(event, objectName);
  }
  changing.unlock();
  munmap(event, sizeof(EventObject));
}

// Removes the events in `directory` whose holders have all ended without closing (a host that
// was killed), except `keep`. Only our own complete events are looked at (the checks of an
// open, without waiting for a creator); a holder that may be alive keeps its event, and the
// removal follows the same steps as a last close, so a process that joins meanwhile is safe.
void SweepAbandonedEvents(const std::string& directory, const std::string& keep) {
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) return;
  const std::string prefix = "event.";
  while (const dirent* entry = readdir(folder)) {
    const std::string path = directory + "/" + entry->d_name;
    if (std::string(entry->d_name).rfind(prefix, 0) != 0 || path == keep) continue;
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) continue;
    struct stat status {};
    void* memory = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        (status.st_mode & 077) == 0 && status.st_size == static_cast<off_t>(sizeof(EventObject))) {
      memory =
          mmap(nullptr, sizeof(EventObject), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    }
    close(descriptor);
    if (memory == MAP_FAILED) continue;
    auto* event = static_cast<EventObject*>(memory);
    if (event->magic.load(std::memory_order_acquire) == kEventMagic &&
        event->version == kEventVersion && event->objectSize == sizeof(EventObject)) {
      std::lock_guard<std::mutex> changing(HolderChanges());
      RetireUnlessHeld(event, path);
    }
    munmap(memory, sizeof(EventObject));
  }
  closedir(folder);
}

void* MakeHandle(EventObject* event, const std::string& objectName) {
  return new (std::nothrow) EventHandle{event, event->manualReset != 0, objectName};
}

void* CreateNew(int descriptor, const std::string& objectName, bool manualReset) {
  void* memory = MAP_FAILED;
  // The umask may have narrowed the mode, which would make our own opens refuse it.
  if (fchmod(descriptor, 0600) == 0 && ftruncate(descriptor, sizeof(EventObject)) == 0) {
    memory = mmap(nullptr, sizeof(EventObject), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  }
  close(descriptor);
  if (memory != MAP_FAILED) {
    InitialiseObject(memory, manualReset);
    void* handle = MakeHandle(static_cast<EventObject*>(memory), objectName);
    if (handle != nullptr) {
      SweepAbandonedEvents(objectName.substr(0, objectName.rfind('/')), objectName);
      return handle;
    }
    munmap(memory, sizeof(EventObject));
  }
  unlink(objectName.c_str());
  return nullptr;
}

void* OpenOrCreate(const std::string& name, bool create, bool manualReset) {
  const std::string objectName = NamedEventObjectName(name);
  if (objectName.empty()) return nullptr;
  for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
    if (create) {
      const int descriptor =
          open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (descriptor >= 0) return CreateNew(descriptor, objectName, manualReset);
      if (errno != EEXIST) return nullptr;
    }
    const int descriptor = open(objectName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
      // Gone between the two opens: a creator makes a new one, an opener finds none.
      if (errno == ENOENT && create) continue;
      return nullptr;
    }
    EventObject* event = nullptr;
    const Attach attach = AttachExisting(descriptor, objectName, &event);
    close(descriptor);
    if (attach == Attach::Refused) return nullptr;
    if (attach == Attach::Attached) {
      void* handle = MakeHandle(event, objectName);
      if (handle == nullptr) Detach(event, objectName);
      return handle;
    }
    // Its last holder is removing the name: let it finish.
    SleepOneMillisecond();
  }
  return nullptr;
}

EventHandle* HandleOf(void* handle) {
  return static_cast<EventHandle*>(handle);
}

// True when this waiter is released: a manual-reset event is signalled, or was set since the
// wait began (a Reset right after that Set does not hold it back); an auto-reset signal is
// taken by exactly one waiter.
bool TakeSignal(const EventHandle& handle, uint32_t setsAtStart) {
  EventObject* event = handle.object;
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    const uint32_t sets = event->sets.load();
    uint32_t taken = event->taken.load();
    if (handle.manualReset) return sets != taken || sets != setsAtStart;
    if (sets == taken) return false;
    if (event->taken.compare_exchange_strong(taken, sets)) return true;
  }
  return false;
}

}  // namespace

std::string NamedEventObjectName(const std::string& name) {
  const std::string directory = posix::PrivateDirectory();
  if (directory.empty()) return "";
  return directory + "/" + detail::BuildSafeObjectName("event.", name);
}

NamedEvent NamedEvent::Create(const std::string& name, bool manualReset) {
  NamedEvent event;
  event.handle = OpenOrCreate(name, true, manualReset);
  return event;
}

NamedEvent NamedEvent::Open(const std::string& name) {
  NamedEvent event;
  event.handle = OpenOrCreate(name, false, false);
  return event;
}

bool NamedEvent::Set() {
  if (handle == nullptr) return false;
  EventObject* event = HandleOf(handle)->object;
  event->sets.fetch_add(1);
  // Every waiter looks; an auto-reset signal goes to the first that takes it, so a waiter
  // that died in its wait cannot swallow it.
  WakeAllOnWord(&event->sets);
  return true;
}

bool NamedEvent::Reset() {
  if (handle == nullptr) return false;
  EventObject* event = HandleOf(handle)->object;
  event->taken.store(event->sets.load());
  return true;
}

WaitResult NamedEvent::Wait(uint32_t timeoutMilliseconds) {
  if (handle == nullptr) return WaitResult::Failed;
  const EventHandle& eventHandle = *HandleOf(handle);
  EventObject* event = eventHandle.object;
  const uint32_t setsAtStart = event->sets.load();
  const bool forever = timeoutMilliseconds == UINT32_MAX;
  const timespec deadline = DeadlineAfter(timeoutMilliseconds);
  for (;;) {
    // Read before the look: a Set after it changes the word, so the sleep returns at once.
    const uint32_t seen = event->sets.load();
    if (TakeSignal(eventHandle, setsAtStart)) return WaitResult::Signalled;
    if (timeoutMilliseconds == 0 || (!forever && Reached(deadline))) return WaitResult::TimedOut;
    SleepOnWord(&event->sets, seen, forever ? nullptr : &deadline);
  }
}

void NamedEvent::Close() {
  if (handle == nullptr) return;
  EventHandle* eventHandle = HandleOf(handle);
  Detach(eventHandle->object, eventHandle->objectName);
  delete eventHandle;
  handle = nullptr;
}

}  // namespace platform
