// Named events for real: reset kinds, sharing by name between processes, lifetime, and
// refusal of a foreign object under an event's name.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/Process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <future>

#include "platform/posix/PrivateDirectory.h"
#endif

namespace {

using platform::NamedEvent;
using platform::WaitResult;

constexpr uint32_t kGenerousMilliseconds = 30000;

std::string UniqueName(const std::string& tag) {
  static std::random_device random;
  return "Local\\PlatformTest_" + tag + "_" + std::to_string(random()) + std::to_string(random());
}

TEST(NamedEventTest, ManualResetStaysSignalledUntilResetAndReleasesEveryWaiter) {
  NamedEvent event = NamedEvent::Create(UniqueName("manual"), true);
  ASSERT_TRUE(event.IsValid());
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int index = 0; index < 3; ++index) {
    waiters.emplace_back([&] {
      if (event.Wait(kGenerousMilliseconds) == WaitResult::Signalled) ++released;
    });
  }
  ASSERT_TRUE(event.Set());
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);

  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
  ASSERT_TRUE(event.Reset());
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
}

TEST(NamedEventTest, AutoResetKeepsOneSignalUntilAWaitTakesIt) {
  NamedEvent event = NamedEvent::Create(UniqueName("auto"), false);
  ASSERT_TRUE(event.IsValid());
  ASSERT_TRUE(event.Set());
  ASSERT_TRUE(event.Set());  // signals do not add up
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);

  ASSERT_TRUE(event.Set());
  ASSERT_TRUE(event.Reset());
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
}

TEST(NamedEventTest, AutoResetSetReleasesExactlyOneWaiter) {
  NamedEvent event = NamedEvent::Create(UniqueName("one"), false);
  ASSERT_TRUE(event.IsValid());
  // Long enough for both Sets to happen while they wait; the third waiter then times out.
  constexpr uint32_t kWaiterTimeout = 3000;
  std::atomic<int> released{0};
  std::atomic<int> timedOut{0};
  std::vector<std::thread> waiters;
  for (int index = 0; index < 3; ++index) {
    waiters.emplace_back([&] {
      const WaitResult result = event.Wait(kWaiterTimeout);
      if (result == WaitResult::Signalled) ++released;
      if (result == WaitResult::TimedOut) ++timedOut;
    });
  }
  for (int set = 1; set <= 2; ++set) {
    ASSERT_TRUE(event.Set());
    // A Set before any waiter stays pending until one takes it; wait for that before the next.
    for (int spin = 0; released.load() < set && spin < 20000; ++spin) {
      std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(timedOut.load(), 1);
  EXPECT_EQ(event.Wait(0), WaitResult::TimedOut);
}

TEST(NamedEventTest, CreatingAnExistingNameOpensItWithoutChangingKindOrState) {
  const std::string name = UniqueName("existing");
  NamedEvent first = NamedEvent::Create(name, true);
  ASSERT_TRUE(first.IsValid());
  ASSERT_TRUE(first.Set());

  NamedEvent second = NamedEvent::Create(name, false);
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(second.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(second.Wait(0), WaitResult::Signalled);  // still manual reset
  ASSERT_TRUE(second.Reset());
  EXPECT_EQ(first.Wait(0), WaitResult::TimedOut);
}

TEST(NamedEventTest, LivesWhileAnyHandleIsOpen) {
  const std::string name = UniqueName("lifetime");
  EXPECT_FALSE(NamedEvent::Open(name).IsValid());

  NamedEvent created = NamedEvent::Create(name, true);
  ASSERT_TRUE(created.IsValid());
  NamedEvent opened = NamedEvent::Open(name);
  ASSERT_TRUE(opened.IsValid());
  created.Close();
  EXPECT_FALSE(created.IsValid());
  EXPECT_EQ(created.Wait(0), WaitResult::Failed);

  ASSERT_TRUE(opened.Set());
  NamedEvent reopened = NamedEvent::Open(name);
  ASSERT_TRUE(reopened.IsValid());
  EXPECT_EQ(reopened.Wait(0), WaitResult::Signalled);

  NamedEvent moved = std::move(reopened);
  EXPECT_FALSE(reopened.IsValid());
  opened.Close();
  moved.Close();
  EXPECT_FALSE(NamedEvent::Open(name).IsValid());

  NamedEvent fresh = NamedEvent::Create(name, false);
  ASSERT_TRUE(fresh.IsValid());
  EXPECT_EQ(fresh.Wait(0), WaitResult::TimedOut);
}

TEST(NamedEventTest, AnotherProcessOpensTheEventsByName) {
  const std::string requestName = UniqueName("request");
  const std::string answerName = UniqueName("answer");
  NamedEvent request = NamedEvent::Create(requestName, false);
  NamedEvent answer = NamedEvent::Create(answerName, true);
  ASSERT_TRUE(request.IsValid() && answer.IsValid());

  platform::Process child = platform::Process::StartHidden(
      "platform_core_child relay " + requestName + " " + answerName, "");
  ASSERT_TRUE(child.IsValid());
  ASSERT_TRUE(request.Set());
  EXPECT_EQ(answer.Wait(kGenerousMilliseconds), WaitResult::Signalled);
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
  EXPECT_EQ(child.ExitCode(), 0u);
  EXPECT_EQ(request.Wait(0), WaitResult::TimedOut);  // the child took the auto-reset signal
}

TEST(NamedEventTest, AWaiterKilledInItsWaitLeavesTheEventWorking) {
  const std::string readyName = UniqueName("ready");
  const std::string eventName = UniqueName("killed");
  NamedEvent ready = NamedEvent::Create(readyName, true);
  NamedEvent event = NamedEvent::Create(eventName, false);
  ASSERT_TRUE(ready.IsValid() && event.IsValid());

  platform::Process child = platform::Process::StartHidden(
      "platform_core_child wait-after-ready " + readyName + " " + eventName, "");
  ASSERT_TRUE(child.IsValid());
  ASSERT_EQ(ready.Wait(kGenerousMilliseconds), WaitResult::Signalled);
  ASSERT_TRUE(child.Terminate(1));
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));

  ASSERT_TRUE(event.Set());
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);

  // Nor does it wedge the event for the waiters that come after it.
  std::atomic<bool> waiting{false};
  WaitResult later = WaitResult::Failed;
  std::thread waiter([&] {
    waiting = true;
    later = event.Wait(kGenerousMilliseconds);
  });
  while (!waiting) std::this_thread::yield();
  ASSERT_TRUE(event.Set());
  waiter.join();
  EXPECT_EQ(later, WaitResult::Signalled);

  // The killed child's handles do not keep the events alive.
  ready.Close();
  event.Close();
  EXPECT_FALSE(NamedEvent::Open(readyName).IsValid());
  EXPECT_FALSE(NamedEvent::Open(eventName).IsValid());
}

TEST(NamedEventTest, AnEventEndsWithTheProcessesThatHeldIt) {
  const std::string readyName = UniqueName("ready");
  const std::string heldName = UniqueName("held");
  NamedEvent ready = NamedEvent::Create(readyName, true);
  ASSERT_TRUE(ready.IsValid());
  platform::Process child = platform::Process::StartHidden(
      "platform_core_child hold-signalled " + heldName + " " + readyName, "");
  ASSERT_TRUE(child.IsValid());
  ASSERT_EQ(ready.Wait(kGenerousMilliseconds), WaitResult::Signalled);
  ASSERT_TRUE(child.Terminate(1));
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));

  EXPECT_FALSE(NamedEvent::Open(heldName).IsValid());
  NamedEvent fresh = NamedEvent::Create(heldName, true);
  ASSERT_TRUE(fresh.IsValid());
  EXPECT_EQ(fresh.Wait(0), WaitResult::TimedOut);
  ASSERT_TRUE(fresh.Set());
  EXPECT_EQ(fresh.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(fresh.Wait(0), WaitResult::Signalled);  // the new one is manual reset
}

// Another kind of object under the event's name: the event is refused and the object is kept.
#ifdef _WIN32
TEST(NamedEventTest, AForeignObjectUnderTheNameIsRefused) {
  const std::string name = UniqueName("foreign");
  const std::wstring wideName(name.begin(), name.end());
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wideName.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_FALSE(NamedEvent::Create(name, true).IsValid());
  EXPECT_FALSE(NamedEvent::Open(name).IsValid());
  HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, wideName.c_str());
  EXPECT_NE(again, nullptr);
  if (again != nullptr) CloseHandle(again);
  CloseHandle(mapping);
}
#else
off_t EventObjectSize() {
  const std::string name = UniqueName("size");
  NamedEvent event = NamedEvent::Create(name, true);
  const int descriptor = open(platform::NamedEventObjectName(name).c_str(), O_RDONLY, 0);
  struct stat status {};
  fstat(descriptor, &status);
  close(descriptor);
  return status.st_size;
}

TEST(NamedEventTest, AForeignObjectUnderTheNameIsRefused) {
  const off_t eventSize = EventObjectSize();
  ASSERT_GT(eventSize, 0);
  struct Case {
    const char* what;
    off_t size;
    mode_t mode;
  };
  const Case cases[] = {
      {"short garbage", 64, 0600},
      {"garbage of the event's size", eventSize, 0600},
      {"larger than an event", eventSize * 4, 0600},
      {"readable by others", eventSize, 0644},
  };
  for (const Case& foreign : cases) {
    SCOPED_TRACE(foreign.what);
    const std::string name = UniqueName("foreign");
    const std::string objectName = platform::NamedEventObjectName(name);
    const int descriptor = open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, foreign.mode);
    ASSERT_GE(descriptor, 0);
    fchmod(descriptor, foreign.mode);
    const std::string garbage(static_cast<size_t>(foreign.size), '\xAB');
    ASSERT_EQ(write(descriptor, garbage.data(), garbage.size()),
              static_cast<ssize_t>(garbage.size()));
    close(descriptor);

    EXPECT_FALSE(NamedEvent::Create(name, true).IsValid());
    EXPECT_FALSE(NamedEvent::Open(name).IsValid());
    const int kept = open(objectName.c_str(), O_RDONLY, 0);
    EXPECT_GE(kept, 0);
    if (kept >= 0) close(kept);
    unlink(objectName.c_str());
  }
}

bool ObjectFileExists(const std::string& name) {
  struct stat status {};
  return lstat(platform::NamedEventObjectName(name).c_str(), &status) == 0;
}

TEST(NamedEventTest, EventsOfKilledProcessesAreSweptWhenTheNextIsMade) {
  const std::string readyName = UniqueName("ready");
  const std::string abandonedName = UniqueName("abandoned");
  const std::string liveName = UniqueName("live");
  NamedEvent ready = NamedEvent::Create(readyName, true);
  NamedEvent live = NamedEvent::Create(liveName, false);
  ASSERT_TRUE(ready.IsValid() && live.IsValid());
  platform::Process child = platform::Process::StartHidden(
      "platform_core_child hold-signalled " + abandonedName + " " + readyName, "");
  ASSERT_TRUE(child.IsValid());
  ASSERT_EQ(ready.Wait(kGenerousMilliseconds), WaitResult::Signalled);
  ASSERT_TRUE(child.Terminate(1));
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
  // Killed: nobody closed it, so its file stays until someone looks.
  ASSERT_TRUE(ObjectFileExists(abandonedName));
  // A file of the same shape that is not one of our events is left alone.
  const std::string foreignName = UniqueName("foreign-sweep");
  const std::string foreignPath = platform::NamedEventObjectName(foreignName);
  const int descriptor = open(foreignPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(ftruncate(descriptor, EventObjectSize()), 0);
  close(descriptor);

  NamedEvent next = NamedEvent::Create(UniqueName("next"), true);
  ASSERT_TRUE(next.IsValid());
  EXPECT_FALSE(ObjectFileExists(abandonedName));
  // Held by a live process (this one): kept, and still the same event.
  EXPECT_TRUE(ObjectFileExists(liveName));
  ASSERT_TRUE(live.Set());
  NamedEvent liveAgain = NamedEvent::Open(liveName);
  ASSERT_TRUE(liveAgain.IsValid());
  EXPECT_EQ(liveAgain.Wait(0), WaitResult::Signalled);
  EXPECT_TRUE(ObjectFileExists(foreignName));
  unlink(foreignPath.c_str());
}
TEST(NamedEventTest, TheObjectIsPrivateToItsOwnerWhateverTheUmask) {
  const std::string name = UniqueName("umask");
  const mode_t previousMask = umask(0277);
  NamedEvent event = NamedEvent::Create(name, false);
  umask(previousMask);
  ASSERT_TRUE(event.IsValid());
  const int descriptor = open(platform::NamedEventObjectName(name).c_str(), O_RDONLY, 0);
  ASSERT_GE(descriptor, 0);
  struct stat status {};
  EXPECT_EQ(fstat(descriptor, &status), 0);
  close(descriptor);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  NamedEvent second = NamedEvent::Open(name);
  EXPECT_TRUE(second.IsValid());
}

TEST(NamedEventTest, ACorruptedHeaderIsRefusedAndTheOpenHandleStillCloses) {
  const std::string name = UniqueName("corrupted");
  NamedEvent event = NamedEvent::Create(name, true);
  ASSERT_TRUE(event.IsValid());
  const std::string objectName = platform::NamedEventObjectName(name);
  const int descriptor = open(objectName.c_str(), O_RDWR, 0);
  ASSERT_GE(descriptor, 0);
  const uint32_t scribble = 0x12345678;
  ASSERT_EQ(pwrite(descriptor, &scribble, sizeof(scribble), 0),
            static_cast<ssize_t>(sizeof(scribble)));
  close(descriptor);

  EXPECT_FALSE(NamedEvent::Open(name).IsValid());
  EXPECT_FALSE(NamedEvent::Create(name, true).IsValid());
  event.Close();
  EXPECT_LT(open(objectName.c_str(), O_RDONLY, 0), 0);
}

// Runs `call` on a thread of its own; false when it has not returned within the deadline (the
// thread is then left behind, blocked).
template <typename Call>
bool ReturnsInTime(Call call) {
  auto task = std::make_shared<std::packaged_task<void()> >(call);
  std::future<void> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  return done.wait_for(std::chrono::milliseconds(kGenerousMilliseconds)) ==
         std::future_status::ready;
}

// Whatever another process of the user writes over the object, every call returns by its
// timeout with an answer, and Set then Wait still signals. The patterns include words that
// name a live thread (ours), as a lock's owner field would.
TEST(NamedEventTest, BytesWrittenOverTheEventBlockNoCallAndAbortNothing) {
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (const uint32_t fill : {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x01010101u, 0x80000000u, self,
                              0x40000000u | self}) {
    for (const bool manualReset : {true, false}) {
      SCOPED_TRACE(std::to_string(fill) + (manualReset ? " manual" : " auto"));
      const std::string name = UniqueName("scribbled");
      NamedEvent event = NamedEvent::Create(name, manualReset);
      ASSERT_TRUE(event.IsValid());
      const int descriptor = open(platform::NamedEventObjectName(name).c_str(), O_RDWR, 0);
      ASSERT_GE(descriptor, 0);
      struct stat status {};
      ASSERT_EQ(fstat(descriptor, &status), 0);
      const std::vector<uint32_t> words(static_cast<size_t>(status.st_size) / 4, fill);
      const size_t bytes = words.size() * 4;
      ASSERT_EQ(pwrite(descriptor, words.data(), bytes, 0), static_cast<ssize_t>(bytes));
      close(descriptor);

      WaitResult before = WaitResult::Failed, after = WaitResult::Failed;
      bool reset = false, set = false;
      EXPECT_TRUE(ReturnsInTime([&] {
        before = event.Wait(0);
        before = event.Wait(20);
        reset = event.Reset();
        set = event.Set();
        after = event.Wait(20);
      }));
      EXPECT_NE(before, WaitResult::Failed);
      EXPECT_TRUE(reset && set);
      EXPECT_EQ(after, WaitResult::Signalled);
      event.Close();
      EXPECT_FALSE(NamedEvent::Open(name).IsValid()) << "refused, or gone with its last handle";
    }
  }
}

TEST(NamedEventTest, AnyNameMapsToOneShortSafeObjectName) {
  const std::string longName = "Local\\" + std::string(400, 'n');
  struct Case {
    std::string name;
    std::string expectedTail;
  };
  const Case cases[] = {
      {"Local\\Pagora_Stop_1a2b", "Local%5CPagora_Stop_1a2b"},
      {"a/b..c d%", "a%2Fb..c%20d%25"},
      {std::string("\xC3\xBC\x01", 3), "%C3%BC%01"},
  };
  for (const Case& mapping : cases) {
    const std::string objectName = platform::NamedEventObjectName(mapping.name);
    EXPECT_EQ(objectName.rfind(platform::posix::PrivateDirectory() + "/event.", 0), 0u);
    EXPECT_EQ(objectName.substr(objectName.size() - mapping.expectedTail.size()),
              mapping.expectedTail);
  }
  const std::string cut = platform::NamedEventObjectName(longName);
  EXPECT_LE(cut.size() - cut.rfind('/') - 1, static_cast<size_t>(NAME_MAX));
  EXPECT_NE(cut, platform::NamedEventObjectName(longName + "x"));
  EXPECT_NE(platform::NamedEventObjectName("a b"), platform::NamedEventObjectName("a%20b"));

  NamedEvent first = NamedEvent::Create(longName + "1", false);
  NamedEvent second = NamedEvent::Create(longName + "2", false);
  ASSERT_TRUE(first.IsValid() && second.IsValid());
  ASSERT_TRUE(first.Set());
  EXPECT_EQ(second.Wait(0), WaitResult::TimedOut);
  EXPECT_EQ(first.Wait(0), WaitResult::Signalled);
}
#endif

}  // namespace
