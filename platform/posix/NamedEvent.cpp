// Named events on Linux: a 0600 shared-memory object of the user holding a robust,
// process-shared mutex over the event's state and a futex word that waiters sleep on. A
// process-shared condition variable is not used: glibc's wedges every later signal once a
// waiting process is killed, and controllers do get killed. The object records which
// processes hold handles on it; when the last live holder closes (or is found dead), its name
// is removed, as a Windows event ends with its last handle.
#include "platform/NamedEvent.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include "platform/detail/SafeObjectName.h"

namespace platform {
namespace {

constexpr uint32_t kEventMagic = 0x45564E54;  // "EVNT"
constexpr uint32_t kEventVersion = 1;
// A creator sizes and initialises the object right after creating it; an object that stays
// empty this long was not made by us.
constexpr int kInitialisationWaitMilliseconds = 2000;
// Attaching loses a race only when the last handle closes at that moment; a few rounds settle it.
constexpr int kAttachAttempts = 100;
// Processes that can hold one event at the same time.
constexpr int kMaxHolders = 64;

struct Holder {
  pid_t pid;  // 0: free slot
  uint32_t handles;
};

struct EventObject {
  std::atomic<uint32_t> magic;  // stored last by the creator: the object is ready
  uint32_t version;
  uint32_t objectSize;
  uint32_t manualReset;
  pthread_mutex_t mutex;
  // Bumped by every Set; waiters sleep on it with the lock released.
  std::atomic<uint32_t> wakeups;
  uint32_t signalled;
  uint32_t retired;  // the last holder left and removed the name; joining is refused
  // Manual-reset Sets so far: a waiter released by a Set stays released even when Reset
  // follows before it runs again.
  uint64_t setCount;
  Holder holders[kMaxHolders];
};

struct EventHandle {
  EventObject* object;
  std::string objectName;
};

enum class Attach { Attached, Retired, Refused };

bool LockEvent(EventObject* event) {
  const int result = pthread_mutex_lock(&event->mutex);
  if (result == EOWNERDEAD) {
    // A process died holding the lock; the state is a few plain words and stays usable.
    pthread_mutex_consistent(&event->mutex);
    return true;
  }
  return result == 0;
}

void UnlockEvent(EventObject* event) {
  pthread_mutex_unlock(&event->mutex);
}

// Sleeps while the word still holds `seen`, until woken or the absolute CLOCK_MONOTONIC
// deadline (none: no limit). A dead sleeper leaves nothing behind in the kernel.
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

bool InitialiseObject(void* memory, bool manualReset) {
  auto* event = new (memory) EventObject{};
  event->version = kEventVersion;
  event->objectSize = sizeof(EventObject);
  event->manualReset = manualReset ? 1 : 0;
  event->holders[0] = Holder{getpid(), 1};

  pthread_mutexattr_t mutexAttributes;
  pthread_mutexattr_init(&mutexAttributes);
  pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
  const bool mutexMade = pthread_mutex_init(&event->mutex, &mutexAttributes) == 0;
  pthread_mutexattr_destroy(&mutexAttributes);
  if (!mutexMade) return false;
  event->magic.store(kEventMagic, std::memory_order_release);
  return true;
}

void SleepOneMillisecond() {
  timespec pause{0, 1000000L};
  nanosleep(&pause, nullptr);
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

// Called with the lock held. Forgets holders whose process has ended without closing (killed,
// crashed); true when no live holder is left, so that the object must go.
bool ForgetDeadHolders(EventObject* event) {
  bool anyLeft = false;
  for (Holder& holder : event->holders) {
    if (holder.pid == 0) continue;
    if (holder.pid != getpid() && kill(holder.pid, 0) != 0 && errno == ESRCH) {
      holder = Holder{0, 0};
    } else {
      anyLeft = true;
    }
  }
  return !anyLeft;
}

// Called with the lock held: the name is removed under the lock, so nobody can join this
// object or make a new one of that name until it is gone.
void Retire(EventObject* event, const std::string& objectName) {
  event->retired = 1;
  shm_unlink(objectName.c_str());
}

bool AddHolder(EventObject* event) {
  const pid_t self = getpid();
  Holder* freeSlot = nullptr;
  for (Holder& holder : event->holders) {
    if (holder.pid == self) {
      ++holder.handles;
      return true;
    }
    if (holder.pid == 0 && freeSlot == nullptr) freeSlot = &holder;
  }
  if (freeSlot == nullptr) return false;
  *freeSlot = Holder{self, 1};
  return true;
}

void RemoveHolder(EventObject* event) {
  const pid_t self = getpid();
  for (Holder& holder : event->holders) {
    if (holder.pid == self && --holder.handles == 0) holder = Holder{0, 0};
  }
}

Attach AttachExisting(int descriptor, const std::string& objectName, EventObject** attached) {
  EventObject* event = MapExisting(descriptor);
  if (event == nullptr) return Attach::Refused;
  if (!LockEvent(event)) {
    munmap(event, sizeof(EventObject));
    return Attach::Refused;
  }
  Attach attach = Attach::Attached;
  if (event->retired != 0) {
    attach = Attach::Retired;
  } else if (ForgetDeadHolders(event)) {
    // Every holder died: the event ended with them, as it would on Windows.
    Retire(event, objectName);
    attach = Attach::Retired;
  } else if (!AddHolder(event)) {
    attach = Attach::Refused;
  }
  UnlockEvent(event);
  if (attach == Attach::Attached) {
    *attached = event;
  } else {
    munmap(event, sizeof(EventObject));
  }
  return attach;
}

void* MakeHandle(EventObject* event, const std::string& objectName) {
  return new (std::nothrow) EventHandle{event, objectName};
}

void Detach(EventObject* event, const std::string& objectName) {
  if (LockEvent(event)) {
    RemoveHolder(event);
    if (ForgetDeadHolders(event)) Retire(event, objectName);
    UnlockEvent(event);
  }
  munmap(event, sizeof(EventObject));
}

void* OpenOrCreate(const std::string& name, bool create, bool manualReset) {
  const std::string objectName = NamedEventObjectName(name);
  for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
    if (create) {
      const int descriptor =
          shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (descriptor >= 0) {
        void* memory = MAP_FAILED;
        // The umask may have narrowed the mode, which would make our own opens refuse it.
        if (fchmod(descriptor, 0600) == 0 && ftruncate(descriptor, sizeof(EventObject)) == 0) {
          memory =
              mmap(nullptr, sizeof(EventObject), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        }
        close(descriptor);
        if (memory != MAP_FAILED) {
          if (InitialiseObject(memory, manualReset)) {
            void* handle = MakeHandle(static_cast<EventObject*>(memory), objectName);
            if (handle != nullptr) return handle;
          }
          munmap(memory, sizeof(EventObject));
        }
        shm_unlink(objectName.c_str());
        return nullptr;
      }
      if (errno != EEXIST) return nullptr;
    }
    const int descriptor = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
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
  }
  return nullptr;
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

// Called with the lock held: true when this waiter is released, taking an auto-reset signal.
bool TakeSignal(EventObject* event, uint64_t setCountAtStart) {
  if (event->manualReset) return event->signalled || event->setCount != setCountAtStart;
  if (!event->signalled) return false;
  event->signalled = 0;
  return true;
}

EventObject* ObjectOf(void* handle) {
  return static_cast<EventHandle*>(handle)->object;
}

}  // namespace

std::string NamedEventObjectName(const std::string& name) {
  return detail::BuildSafeObjectName("/event-" + std::to_string(geteuid()) + "-", name);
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
  EventObject* event = ObjectOf(handle);
  if (!LockEvent(event)) return false;
  event->signalled = 1;
  if (event->manualReset) ++event->setCount;
  event->wakeups.fetch_add(1);
  UnlockEvent(event);
  // Every waiter looks; an auto-reset signal goes to the first that takes it, so a waiter
  // that died in its wait cannot swallow it.
  WakeAllOnWord(&event->wakeups);
  return true;
}

bool NamedEvent::Reset() {
  if (handle == nullptr) return false;
  EventObject* event = ObjectOf(handle);
  if (!LockEvent(event)) return false;
  event->signalled = 0;
  UnlockEvent(event);
  return true;
}

WaitResult NamedEvent::Wait(uint32_t timeoutMilliseconds) {
  if (handle == nullptr) return WaitResult::Failed;
  EventObject* event = ObjectOf(handle);
  if (!LockEvent(event)) return WaitResult::Failed;
  const uint64_t setCountAtStart = event->setCount;
  const bool forever = timeoutMilliseconds == UINT32_MAX;
  const timespec deadline = DeadlineAfter(timeoutMilliseconds);
  while (!TakeSignal(event, setCountAtStart)) {
    if (timeoutMilliseconds == 0 || (!forever && Reached(deadline))) {
      UnlockEvent(event);
      return WaitResult::TimedOut;
    }
    // Read under the lock: a Set after this point changes the word, so the sleep below
    // returns at once instead of missing it.
    const uint32_t seen = event->wakeups.load();
    UnlockEvent(event);
    SleepOnWord(&event->wakeups, seen, forever ? nullptr : &deadline);
    if (!LockEvent(event)) return WaitResult::Failed;
  }
  UnlockEvent(event);
  return WaitResult::Signalled;
}

void NamedEvent::Close() {
  if (handle == nullptr) return;
  auto* eventHandle = static_cast<EventHandle*>(handle);
  Detach(eventHandle->object, eventHandle->objectName);
  delete eventHandle;
  handle = nullptr;
}

}  // namespace platform
