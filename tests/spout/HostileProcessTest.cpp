// Other processes of the user that stop while holding the registry lock or in the middle of
// their event calls, write into the lock word or over an event, try to shrink a frame object,
// cut, grow or empty the registry, put objects under frame names, die in the middle of a
// frame, or run as another user: the receiver keeps answering without waiting on them and
// without a signal, writers are refused after a bounded wait at most, and senders recover.
// Each test works in a registry space of its own, never in the product's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "spout/transport/FrameReceiver.h"
#include "spout/transport/FrameSender.h"
#include "spout/transport/Registry.h"
#include "tests/spout/SharedObjects.h"
#include "tests/spout/TransportSpace.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace spout_test {
namespace {

using spout::FrameReceiver;
using spout::FrameSender;
using spout::ReadResult;

bool SendStamp(FrameSender& sender, uint32_t width, uint32_t height, uint32_t stamp) {
  const std::vector<uint32_t> pixels = Stamped(width, height, stamp);
  return sender.Send(reinterpret_cast<const unsigned char*>(pixels.data()), width, height, false);
}

std::vector<std::string> Listed(const std::string& space) {
  std::vector<std::string> names;
  spout::Registry(space).ListSenders(&names);
  return names;
}

bool IsListed(const std::string& space, const std::string& name) {
  const std::vector<std::string> names = Listed(space);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Reads until the receiver gives `wanted`: a frame another process is sending may still be
// on its way.
template <typename Condition>
bool EventuallyRead(FrameReceiver& receiver, Condition&& wanted, Taken* last) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMilliseconds);
  while (std::chrono::steady_clock::now() < end) {
    *last = ReadNewest(receiver);
    if (wanted(*last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class SpoutHostileProcess : public ::testing::Test {
 protected:
  TransportSpace space;
};

TEST_F(SpoutHostileProcess, AStoppedHolderOfTheLockStallsNoReceiverAndOnlyRefusesWriters) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("live", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 64, 32, 1));
  FrameReceiver receiver("live", space.name);
  ASSERT_EQ(ReadNewest(receiver).stamp, 1u);
  Intruder doomed;
  ASSERT_TRUE(doomed.Start("send " + space.name + " doomed 16x8"));
  FrameReceiver follower("doomed", space.name);
  Taken taken;
  ASSERT_TRUE(EventuallyRead(
      follower, [](const Taken& t) { return t.stamp != 0; }, &taken));

  Intruder holder;
  ASSERT_TRUE(holder.Start("hold-lock " + space.name));
#ifndef _WIN32
  ASSERT_EQ(kill(static_cast<pid_t>(holder.process.Id()), SIGSTOP), 0);
#endif
  ASSERT_TRUE(SendStamp(*sender, 64, 32, 2));
  taken = ReadNewest(receiver);
  EXPECT_EQ(taken.result, ReadResult::Frame);
  EXPECT_EQ(taken.stamp, 2u);
  FrameReceiver early("not yet", space.name);
  EXPECT_EQ(ReadNewest(early).result, ReadResult::NoSender);
  EXPECT_TRUE(IsListed(space.name, "live"));
  // A sender that dies now cannot be swept while the lock is held: it is skipped instead.
  ASSERT_TRUE(doomed.Kill());
  EXPECT_EQ(ReadNewest(follower).result, ReadResult::NoSender);
  EXPECT_FALSE(IsListed(space.name, "doomed"));
  // Writers give up after their bounded wait.
  EXPECT_EQ(FrameSender::Create("second", space.name), nullptr);
  EXPECT_TRUE(SendStamp(*sender, 128, 64, 3)) << "a larger frame needs no lock for its object";

  ASSERT_TRUE(holder.Kill());
  EXPECT_NE(FrameSender::Create("second", space.name), nullptr) << "an ended holder is taken over";
  ASSERT_TRUE(SendStamp(*sender, 128, 64, 4));
  taken = ReadNewest(receiver);
  EXPECT_EQ(taken.result, ReadResult::Frame);
  EXPECT_EQ(taken.stamp, 4u);
  EXPECT_EQ(taken.info.width, 128u);
  EXPECT_FALSE(IsListed(space.name, "doomed"));
}

std::string LockWordNaming(uint32_t pid) {
  char hex[24];
  // A start digest no process of that id has: the id alone, as an older lock wrote it.
  std::snprintf(hex, sizeof hex, "%" PRIx64, (uint64_t{0x4C4F434B} << 32) | pid);
  return hex;
}

// Over the lock word, or over the whole registry (its senders then register again). A lock
// word naming a live process that holds no lock (an id reused, or this very writer) is taken
// over at once, like one naming nobody.
TEST_F(SpoutHostileProcess, BytesWrittenIntoTheRegistryNeitherCrashNorBlockAnyone) {
  struct Case {
    const char* what;
    std::string intrusion;
  };
  const Case cases[] = {
      {"lock word of all ones", "write-lock " + space.name + " ffffffffffffffff"},
      {"lock word of random bytes", "write-lock " + space.name + " 0123456789abcdef"},
      {"lock word naming process id 0", "write-lock " + space.name + " 4c4f434b00000000"},
      {"lock word naming the writer's process id",
       "write-lock " + space.name + " " + LockWordNaming(platform::CurrentProcessId())},
#ifndef _WIN32
      {"lock word naming a live process that holds no lock",
       "write-lock " + space.name + " " + LockWordNaming(static_cast<uint32_t>(getppid()))},
#endif
      {"lock word free", "write-lock " + space.name + " 0"},
      {"registry of 0xA5", "fill-registry " + space.name + " a5"},
      {"registry of 0xFF", "fill-registry " + space.name + " ff"},
      {"registry of zeros", "fill-registry " + space.name + " 0"},
  };
  std::unique_ptr<FrameSender> first = FrameSender::Create("first", space.name);
  ASSERT_NE(first, nullptr);
  FrameReceiver firstReceiver("first", space.name);
  uint32_t stamp = 0;
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    ASSERT_EQ(Intruder::Run(item.intrusion), 0u);
    const std::string name = std::string("after ") + item.what;
    FrameReceiver receiver(name, space.name);
    EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoSender);
    // Within its bounded wait: a holder that is taken for alive makes Create fail.
    std::unique_ptr<FrameSender> sender = FrameSender::Create(name, space.name);
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(SendStamp(*sender, 8, 8, ++stamp));
    const Taken taken = ReadNewest(receiver);
    EXPECT_EQ(taken.result, ReadResult::Frame);
    EXPECT_EQ(taken.stamp, stamp);
    EXPECT_TRUE(IsListed(space.name, name));
    ASSERT_TRUE(SendStamp(*first, 8, 8, ++stamp));
    EXPECT_TRUE(IsListed(space.name, "first"));
    EXPECT_EQ(ReadNewest(firstReceiver).stamp, stamp);
    sender.reset();
    EXPECT_FALSE(IsListed(space.name, name));
  }
}

// Many deaths in the middle of a 1920 x 1080 frame: no frame handed over is torn, the dead
// sender is soon neither followed nor listed, and its frame objects go with it.
TEST_F(SpoutHostileProcess, SendersKilledInTheMiddleOfAFrameLeaveNoTornFrameAndNothingBehind) {
  constexpr int kKills = 20;
  std::mt19937 random(12345);
  spout::Registry registry(space.name);
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    Intruder sender;
    ASSERT_TRUE(sender.Start("send " + space.name + " killed 1920x1080"));
    FrameReceiver receiver("killed", space.name);
    Taken taken;
    ASSERT_TRUE(EventuallyRead(
        receiver, [](const Taken& t) { return t.result == ReadResult::Frame; }, &taken));
    const std::optional<spout::SenderRef> registered = registry.Find("killed");
    ASSERT_TRUE(registered.has_value());
    const uint64_t generation = registry.CurrentGeneration(*registered);
    // Pacing only: lands the kill at different points of the sender's frame.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ASSERT_TRUE(sender.Kill());
    uint32_t torn = 0;
    ASSERT_TRUE(EventuallyRead(
        receiver,
        [&](const Taken& t) {
          if (t.result == ReadResult::Frame && t.stamp == 0) ++torn;
          return t.result == ReadResult::NoSender;
        },
        &taken));
    EXPECT_EQ(torn, 0u);
    EXPECT_FALSE(IsListed(space.name, "killed"));
    EXPECT_FALSE(
        platform::SharedMemory::Open(spout::FrameObjectName("killed", generation, space.name))
            .IsValid());
  }
}

// What held before, checked where a full table harms nobody.
TEST_F(SpoutHostileProcess, TheTableFillsNamesAreExactAndANameHasOneLiveSender) {
  std::vector<std::unique_ptr<FrameSender>> senders;
  for (uint32_t index = 0; index < spout::kRegistrySlotCount; ++index) {
    senders.push_back(FrameSender::Create("sender " + std::to_string(index), space.name));
    ASSERT_NE(senders.back(), nullptr) << index;
  }
  EXPECT_EQ(FrameSender::Create("one too many", space.name), nullptr);
  const std::vector<std::string> names = Listed(space.name);
  ASSERT_EQ(names.size(), spout::kRegistrySlotCount);
  EXPECT_EQ(names.front(), "sender 0");
  EXPECT_EQ(names.back(), "sender 63");
  EXPECT_EQ(FrameSender::Create("sender 5", space.name), nullptr) << "a live name";
  senders.clear();

  const std::string longest(spout::kMaxSenderNameBytes, 'n');
  std::unique_ptr<FrameSender> sender = FrameSender::Create(longest, space.name);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(FrameSender::Create(longest + "n", space.name), nullptr);
  EXPECT_EQ(FrameSender::Create(longest, space.name), nullptr);
  ASSERT_TRUE(SendStamp(*sender, 4, 4, 9));
  FrameReceiver exact(longest, space.name);
  FrameReceiver shorter(longest.substr(1), space.name);
  EXPECT_EQ(ReadNewest(exact).stamp, 9u);
  EXPECT_EQ(ReadNewest(shorter).result, ReadResult::NoSender);
  sender.reset();
  EXPECT_NE(FrameSender::Create(longest, space.name), nullptr) << "free again";
}

TEST_F(SpoutHostileProcess, AFrameHeaderOverwrittenIsReplacedByItsSenderAtTheNextFrame) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("overwritten", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 16, 8, 1));
  FrameReceiver receiver("overwritten", space.name);
  ASSERT_EQ(ReadNewest(receiver).stamp, 1u);
  spout::Registry registry(space.name);
  const uint64_t generation = registry.CurrentGeneration(*registry.Find("overwritten"));
  RegistryView view(space.name);
  ASSERT_NE(view.SlotOf("overwritten"), nullptr);
  FrameView frame(*view.SlotOf("overwritten"), "overwritten", space.name);
  ASSERT_TRUE(frame.IsValid());
  std::memset(frame.Data(), 0xA5, sizeof(spout::FrameHeader));
  EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoFrame);
  ASSERT_TRUE(SendStamp(*sender, 16, 8, 2));
  EXPECT_NE(registry.CurrentGeneration(*registry.Find("overwritten")), generation);
  EXPECT_EQ(ReadNewest(receiver).stamp, 2u);
}

// A reader in the middle of its one copy (stopped there, say) keeps that slot whole however
// many frames follow; marks left on every slot (a reader that died, bytes written there) hold
// up no frame.
TEST_F(SpoutHostileProcess, ASlotBeingReadIsNotOverwrittenAndStaleMarksHoldUpNoFrame) {
  constexpr uint32_t kWidth = 16, kHeight = 8;
  std::unique_ptr<FrameSender> sender = FrameSender::Create("marked", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, 1));
  RegistryView view(space.name);
  ASSERT_NE(view.SlotOf("marked"), nullptr);
  FrameView frame(*view.SlotOf("marked"), "marked", space.name);
  ASSERT_TRUE(frame.IsValid());
  spout::FrameHeader& header = *frame.Header();
  const uint32_t slot = header.publishedSlot.load();
  const uint64_t sequence = header.slotSequence[slot].load();
  const auto* pixels = static_cast<const unsigned char*>(frame.Data()) + spout::kFramePixelOffset +
                       slot * header.capacity;
  header.readers[slot].fetch_add(1);
  FrameReceiver receiver("marked", space.name);
  for (uint32_t stamp = 2; stamp <= 10; ++stamp) {
    ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, stamp));
    EXPECT_EQ(ReadNewest(receiver).stamp, stamp);
  }
  EXPECT_EQ(header.slotSequence[slot].load(), sequence);
  uint32_t first = 0;
  std::memcpy(&first, pixels, sizeof first);
  EXPECT_EQ(first, 1u) << "the slot being read still holds its frame";

  for (std::atomic<uint32_t>& readers : header.readers) readers.store(0xFFFFFFFF);
  for (uint32_t stamp = 11; stamp <= 14; ++stamp) {
    ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, stamp));
    const Taken taken = ReadNewest(receiver);
    EXPECT_EQ(taken.result, ReadResult::Frame);
    EXPECT_EQ(taken.stamp, stamp);
  }
}

#ifndef _WIN32

// Where a receiver opens it, as any process of the user could: the object refuses every cut,
// so a mapping of it can never raise a signal.
TEST_F(SpoutHostileProcess, AFrameObjectCannotBeShrunkUnderItsReceivers) {
  constexpr uint32_t kWidth = 64, kHeight = 32;
  const size_t sizes[] = {0, spout::kFramePixelOffset + kWidth * kHeight * 4 / 2,
                          spout::kFramePixelOffset / 2};
  std::unique_ptr<FrameSender> sender = FrameSender::Create("shrunk", space.name);
  ASSERT_NE(sender, nullptr);
  FrameReceiver receiver("shrunk", space.name);
  uint32_t stamp = 1;
  ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, stamp));
  ASSERT_EQ(ReadNewest(receiver).stamp, stamp);
  for (const size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Intruder::Run("shrink-frame " + space.name + " shrunk " + std::to_string(bytes)), 3u);
    spout::FrameInfo info;
    EXPECT_EQ(receiver.ReadHeader(&info), ReadResult::Frame);
    ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, ++stamp));
    const Taken taken = ReadNewest(receiver);
    EXPECT_EQ(taken.result, ReadResult::Frame);
    EXPECT_EQ(taken.stamp, stamp);
  }
}

// An object that someone put under the name the frame object would have had: receivers do not
// open frame objects by name, so a receiver that comes later still follows the sender's frames.
TEST_F(SpoutHostileProcess, AnObjectUnderTheFrameNameIsNotTakenForTheSendersFrames) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("replaced", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 16, 8, 1));
  spout::Registry registry(space.name);
  const uint64_t generation = registry.CurrentGeneration(*registry.Find("replaced"));
  RegistryView view(space.name);
  ASSERT_NE(view.SlotOf("replaced"), nullptr);
  std::vector<unsigned char> copied;
  {
    FrameView frame(*view.SlotOf("replaced"), "replaced", space.name);
    ASSERT_TRUE(frame.IsValid());
    const auto* bytes = static_cast<const unsigned char*>(frame.Data());
    copied.assign(bytes, bytes + frame.Size());
  }
  const std::string objectName = spout::FrameObjectName("replaced", generation, space.name);
  platform::SharedMemory::Remove(objectName);
  platform::SharedMemory impostor = platform::SharedMemory::CreateOrOpen(objectName, copied.size());
  ASSERT_TRUE(impostor.IsValid());
  std::memcpy(impostor.Data(), copied.data(), copied.size());

  FrameReceiver receiver("replaced", space.name);
  for (uint32_t stamp = 2; stamp <= 4; ++stamp) {
    SCOPED_TRACE(stamp);
    ASSERT_TRUE(SendStamp(*sender, 16, 8, stamp));
    const Taken taken = ReadNewest(receiver);
    EXPECT_EQ(taken.result, ReadResult::Frame);
    EXPECT_EQ(taken.stamp, stamp);
  }
  platform::SharedMemory::Remove(objectName);
}

// Stopped at random points of its Set, Wait and Reset calls (and so, with a lock, sometimes
// while holding it): none of our calls on the same event waits for it.
TEST_F(SpoutHostileProcess, AProcessStoppedInItsEventCallsBlocksNoCallOfOurs) {
  constexpr int kStops = 20;
  const std::string eventName = UniqueName("hammered");
  platform::NamedEvent event = platform::NamedEvent::Create(eventName, false);
  ASSERT_TRUE(event.IsValid());
  Intruder hammer;
  ASSERT_TRUE(hammer.Start("hammer-event \"" + eventName + "\""));
  std::mt19937 random(54321);
  const pid_t pid = static_cast<pid_t>(hammer.process.Id());
  for (int stop = 0; stop < kStops; ++stop) {
    SCOPED_TRACE(stop);
    // Pacing only: lands the stop at different points of the intruder's calls.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    auto calls = std::make_shared<std::packaged_task<bool()>>([&event] {
      return event.Set() && event.Reset() && event.Wait(0) != platform::WaitResult::Failed &&
             event.Set() && event.Wait(5) == platform::WaitResult::Signalled;
    });
    std::future<bool> done = calls->get_future();
    std::thread([calls] { (*calls)(); }).detach();
    const bool returned = done.wait_for(std::chrono::milliseconds(kGenerousMilliseconds)) ==
                          std::future_status::ready;
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_TRUE(returned) << "a call waited for the stopped process";
    EXPECT_TRUE(done.get());
  }
}

TEST_F(SpoutHostileProcess, ARegistryShrunkUnderItsUsersIsGrownAgainAndItsSendersComeBack) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("kept", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 1));
  FrameReceiver receiver("kept", space.name);
  ASSERT_EQ(ReadNewest(receiver).stamp, 1u);
  ASSERT_EQ(Intruder::Run("resize-registry " + space.name + " 0"), 0u);
  EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoSender);
  EXPECT_TRUE(Listed(space.name).empty());
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 2)) << "registered again";
  EXPECT_EQ(ReadNewest(receiver).stamp, 2u);
  EXPECT_TRUE(IsListed(space.name, "kept"));
}

// Mapped at its layout's size, never at its own: 4 EiB stop no sender or receiver.
TEST_F(SpoutHostileProcess, ARegistryGrownToExabytesStopsNobody) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("kept", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 1));
  FrameReceiver receiver("kept", space.name);
  ASSERT_EQ(ReadNewest(receiver).stamp, 1u);
  ASSERT_EQ(Intruder::Run("resize-registry " + space.name + " " + std::to_string(1ull << 62)), 0u);
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 2));
  EXPECT_EQ(ReadNewest(receiver).stamp, 2u);
  FrameReceiver later("kept", space.name);
  EXPECT_EQ(ReadNewest(later).stamp, 2u);
  std::unique_ptr<FrameSender> second = FrameSender::Create("second", space.name);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SendStamp(*second, 8, 4, 3));
  FrameReceiver secondReceiver("second", space.name);
  EXPECT_EQ(ReadNewest(secondReceiver).stamp, 3u);
  EXPECT_TRUE(IsListed(space.name, "second"));
}

TEST_F(SpoutHostileProcess, ARegistryLeftEmptyByItsCreatorIsRepairedByTheNextUser) {
  ASSERT_EQ(Intruder::Run("empty-registry " + space.name), 0u);
  FrameReceiver receiver("first", space.name);
  EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoSender);
  EXPECT_TRUE(Listed(space.name).empty());
  std::unique_ptr<FrameSender> sender = FrameSender::Create("first", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 3));
  EXPECT_EQ(ReadNewest(receiver).stamp, 3u);
  EXPECT_TRUE(IsListed(space.name, "first"));
}

// The other user runs the same software first, with the same space and sender name.
TEST_F(SpoutHostileProcess, AnotherUsersSenderOfTheSameNameBlocksNoSenderOfOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
  constexpr uid_t kOtherUser = 65534;
  // That user's private place, made by the child; removed afterwards unless it was there before.
  const std::string theirPlace = "/dev/shm/pres-objects-" + std::to_string(kOtherUser);
  struct stat before;
  const bool placeWasThere = lstat(theirPlace.c_str(), &before) == 0;
  int registered[2], release[2];
  ASSERT_EQ(pipe(registered), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(registered[0]);
    close(release[1]);
    char result = 'n';
    if (setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0) {
      // Its own private place, as that user's session would have.
      unsetenv("XDG_RUNTIME_DIR");
      std::unique_ptr<FrameSender> theirs = FrameSender::Create("shared", space.name);
      if (theirs != nullptr && SendStamp(*theirs, 8, 8, 7)) result = 'y';
      (void)!write(registered[1], &result, 1);
      char ignored;
      (void)!read(release[0], &ignored, 1);
      theirs.reset();
      platform::SharedMemory::Remove(spout::RegistryObjectName(space.name));
    } else {
      (void)!write(registered[1], &result, 1);
    }
    _exit(result == 'y' ? 0 : 1);
  }
  close(registered[1]);
  close(release[0]);
  char result = 0;
  ASSERT_EQ(read(registered[0], &result, 1), 1);
  EXPECT_EQ(result, 'y') << "the other user's sender ran";

  std::unique_ptr<FrameSender> ours = FrameSender::Create("shared", space.name);
  EXPECT_NE(ours, nullptr);
  if (ours != nullptr) {
    EXPECT_TRUE(SendStamp(*ours, 8, 8, 8));
    FrameReceiver receiver("shared", space.name);
    EXPECT_EQ(ReadNewest(receiver).stamp, 8u) << "our sender's frame, not theirs";
    EXPECT_EQ(Listed(space.name), std::vector<std::string>{"shared"});
  }
  close(release[1]);
  close(registered[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!placeWasThere) rmdir(theirPlace.c_str());
}

#endif

}  // namespace
}  // namespace spout_test
