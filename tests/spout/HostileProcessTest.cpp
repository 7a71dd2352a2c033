// Other processes of the user that stop while holding the registry lock, write into its lock
// word, shrink a frame object, leave the registry empty, die in the middle of a frame, or run
// as another user: the receiver keeps answering without waiting on them and without a
// signal, writers are refused after a bounded wait at most, and senders recover. Each test
// works in a registry space of its own, never in the product's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "spout/transport/FrameReceiver.h"
#include "spout/transport/FrameSender.h"
#include "spout/transport/Registry.h"
#include "tests/spout/TransportSpace.h"

#ifndef _WIN32
#include <signal.h>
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
  EXPECT_FALSE(SendStamp(*sender, 128, 64, 3)) << "a larger frame needs the lock for its object";

  ASSERT_TRUE(holder.Kill());
  EXPECT_NE(FrameSender::Create("second", space.name), nullptr) << "an ended holder is taken over";
  ASSERT_TRUE(SendStamp(*sender, 128, 64, 4));
  taken = ReadNewest(receiver);
  EXPECT_EQ(taken.result, ReadResult::Frame);
  EXPECT_EQ(taken.stamp, 4u);
  EXPECT_EQ(taken.info.width, 128u);
  EXPECT_FALSE(IsListed(space.name, "doomed"));
}

// Over the lock word, or over the whole registry (its senders then register again).
TEST_F(SpoutHostileProcess, BytesWrittenIntoTheRegistryNeitherCrashNorBlockAnyone) {
  struct Case {
    const char* what;
    std::string intrusion;
  };
  const Case cases[] = {
      {"lock word of all ones", "write-lock " + space.name + " ffffffffffffffff"},
      {"lock word of random bytes", "write-lock " + space.name + " 0123456789abcdef"},
      {"lock word naming process id 0", "write-lock " + space.name + " 4c4f434b00000000"},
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
  platform::SharedMemory frame =
      platform::SharedMemory::Open(spout::FrameObjectName("overwritten", generation, space.name));
  ASSERT_TRUE(frame.IsValid());
  std::memset(frame.Data(), 0xA5, sizeof(spout::FrameHeader));
  EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoFrame);
  ASSERT_TRUE(SendStamp(*sender, 16, 8, 2));
  EXPECT_NE(registry.CurrentGeneration(*registry.Find("overwritten")), generation);
  EXPECT_EQ(ReadNewest(receiver).stamp, 2u);
}

#ifndef _WIN32

TEST_F(SpoutHostileProcess, AShrunkFrameObjectFailsTheReceiveWithoutASignalAndIsReplaced) {
  constexpr uint32_t kWidth = 64, kHeight = 32;
  struct Case {
    const char* what;
    size_t bytes;
  };
  const Case cases[] = {
      {"emptied", 0},
      {"cut inside its pixels", spout::kFramePixelOffset + kWidth * kHeight * 4 / 2},
      {"cut inside its header", spout::kFramePixelOffset / 2},
  };
  std::unique_ptr<FrameSender> sender = FrameSender::Create("shrunk", space.name);
  ASSERT_NE(sender, nullptr);
  FrameReceiver receiver("shrunk", space.name);
  spout::Registry registry(space.name);
  uint32_t stamp = 1;
  ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, stamp));
  ASSERT_EQ(ReadNewest(receiver).stamp, stamp);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const uint64_t generation = registry.CurrentGeneration(*registry.Find("shrunk"));
    ASSERT_EQ(Intruder::Run("shrink-frame " + space.name + " shrunk " + std::to_string(item.bytes)),
              0u);
    // A sender that went on publishing into the cut object: its header shows a new frame.
    platform::SharedMemory cut =
        platform::SharedMemory::Open(spout::FrameObjectName("shrunk", generation, space.name));
    if (cut.IsValid() && cut.Size() >= spout::kFramePixelOffset) {
      auto* header = static_cast<spout::FrameHeader*>(cut.Data());
      header->frameNumber.fetch_add(1);
      header->sequence.fetch_add(2);
    }
    spout::FrameInfo info;
    EXPECT_EQ(receiver.ReadHeader(&info), ReadResult::NoFrame);
    EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoFrame);

    ASSERT_TRUE(SendStamp(*sender, kWidth, kHeight, ++stamp)) << "replaced by a new object";
    EXPECT_NE(registry.CurrentGeneration(*registry.Find("shrunk")), generation);
    const Taken taken = ReadNewest(receiver);
    EXPECT_EQ(taken.result, ReadResult::Frame);
    EXPECT_EQ(taken.stamp, stamp);
  }
}

TEST_F(SpoutHostileProcess, ARegistryShrunkUnderItsUsersIsGrownAgainAndItsSendersComeBack) {
  std::unique_ptr<FrameSender> sender = FrameSender::Create("kept", space.name);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 1));
  FrameReceiver receiver("kept", space.name);
  ASSERT_EQ(ReadNewest(receiver).stamp, 1u);
  ASSERT_EQ(Intruder::Run("shrink-registry " + space.name + " 0"), 0u);
  EXPECT_EQ(ReadNewest(receiver).result, ReadResult::NoSender);
  EXPECT_TRUE(Listed(space.name).empty());
  ASSERT_TRUE(SendStamp(*sender, 8, 4, 2)) << "registered again";
  EXPECT_EQ(ReadNewest(receiver).stamp, 2u);
  EXPECT_TRUE(IsListed(space.name, "kept"));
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
}

#endif

}  // namespace
}  // namespace spout_test
