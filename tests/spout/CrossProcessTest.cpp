// A sender in another process: its frames reach the texture exactly, its size changes are
// followed, and when it stops or is killed it leaves the list and the receive fails.
#include <gtest/gtest.h>

#include <string>

#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "tests/spout/SharedObjects.h"
#include "tests/spout/SpoutGlFixture.h"

namespace spout_test {
namespace {

constexpr uint32_t kExitWaitMilliseconds = 20000;

bool IsListed(LoadedSpout& spout, const std::string& name) {
  const int count = spout->GetSenderCount();
  for (int index = 0; index < count; ++index) {
    char listed[256];
    if (spout->GetSender(index, listed, sizeof listed) && name == listed) return true;
  }
  return false;
}

// The sender program with its stop and next events.
class SenderProcess {
 public:
  SenderProcess(const std::string& senderName, const std::string& sizes)
      : stop(platform::NamedEvent::Create(senderName + " stop", false)),
        next(platform::NamedEvent::Create(senderName + " next", false)) {
    if (!stop.IsValid() || !next.IsValid()) return;
    process =
        platform::Process::StartHidden("spout_test_sender \"" + senderName + "\" \"" + senderName +
                                           " stop\" \"" + senderName + " next\" " + sizes,
                                       "");
  }
  ~SenderProcess() {
    if (process.IsValid() && process.IsRunning()) {
      process.Terminate(1);
      process.WaitForExit(kExitWaitMilliseconds);
    }
  }
  bool Started() { return process.IsValid(); }

  platform::NamedEvent stop;
  platform::NamedEvent next;
  platform::Process process;
};

using SpoutCrossProcess = SpoutGlTest;

TEST_F(SpoutCrossProcess, FramesAndSizeChangesArriveExactlyAndACleanStopLeavesNothing) {
  const std::string name = UniqueName("relay");
  SenderProcess sender(name, "64x48 33x17 300x200");
  ASSERT_TRUE(sender.Started());

  struct Size {
    uint32_t width, height;
  };
  const Size sizes[] = {{64, 48}, {33, 17}, {300, 200}};
  for (uint32_t index = 0; index < 3; ++index) {
    if (index > 0) {
      ASSERT_TRUE(sender.next.Set());
    }
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ConnectTo(name, &width, &height)) << index;
    ASSERT_EQ(width, sizes[index].width);
    ASSERT_EQ(height, sizes[index].height);
    ASSERT_TRUE(ReceiveNewFrame()) << index;
    EXPECT_EQ(TextureBytes(texture, width, height), TestPicture(width, height, index)) << index;
    EXPECT_TRUE(receiver->IsConnected());
    EXPECT_TRUE(IsListed(receiver, name));
  }

  ASSERT_TRUE(sender.stop.Set());
  ASSERT_TRUE(sender.process.WaitForExit(kExitWaitMilliseconds));
  EXPECT_EQ(sender.process.ExitCode().value_or(99), 0u);
  EXPECT_FALSE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_FALSE(receiver->IsConnected());
  EXPECT_FALSE(IsListed(receiver, name));
}

TEST_F(SpoutCrossProcess, AKilledSenderLeavesTheListAndItsFrameObjectAndTheReceiveFails) {
  const std::string name = UniqueName("killed");
  SenderProcess sender(name, "40x30");
  ASSERT_TRUE(sender.Started());
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ConnectTo(name, &width, &height));
  ASSERT_TRUE(ReceiveNewFrame());
  const uint64_t generation = RegistryView().GenerationOf(name);
  ASSERT_NE(generation, 0u);

  ASSERT_TRUE(sender.process.Terminate(9));
  ASSERT_TRUE(sender.process.WaitForExit(kExitWaitMilliseconds));
  EXPECT_FALSE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_FALSE(receiver->IsFrameNew());
  EXPECT_FALSE(receiver->IsConnected());
  EXPECT_FALSE(receiver->IsUpdated());

  LoadedSpout other;
  ASSERT_TRUE(other.Load());
  EXPECT_FALSE(IsListed(other, name));
  receiver->ReleaseReceiver();
  EXPECT_FALSE(platform::SharedMemory::Open(spout::FrameObjectName(name, generation)).IsValid());
  EXPECT_EQ(RegistryView().SlotOf(name), nullptr);
}

}  // namespace
}  // namespace spout_test
