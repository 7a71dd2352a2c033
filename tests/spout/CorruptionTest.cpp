// Damaged or foreign objects under a sender's names: the receiver takes no frame from them
// and does not crash; a sender skips names that something else already holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/spout/SharedObjects.h"
#include "tests/spout/SpoutGlFixture.h"

namespace spout_test {
namespace {

using spout::FrameHeader;
using SpoutCorruption = SpoutGlTest;

TEST_F(SpoutCorruption, ADamagedFrameObjectGivesNoFrameAndTheTextureKeepsItsPicture) {
  struct Case {
    const char* what;
    std::function<void(FrameHeader&, spout::RegistrySlot&, const std::string& name)> damage;
    bool receiveSucceeds;  // true: the sender is there, but no frame comes from the object
  };
  const Case cases[] = {
      {"magic", [](FrameHeader& header, auto&, auto&) { header.magic ^= 1; }, false},
      {"version", [](FrameHeader& header, auto&, auto&) { header.version = 99; }, false},
      {"header size", [](FrameHeader& header, auto&, auto&) { header.headerBytes = 8; }, false},
      {"another sender's object", [](FrameHeader& header, auto&, auto&) { header.serial += 1; },
       false},
      {"capacity beyond the mapping",
       [](FrameHeader& header, auto&, auto&) { header.capacity = uint64_t{1} << 40; }, false},
      {"frame beyond the capacity",
       [](FrameHeader& header, auto&, auto&) { header.height.store(5000); }, false},
      {"width times height overflows",
       [](FrameHeader& header, auto&, auto&) {
         header.width.store(0xFFFFFFFF);
         header.height.store(0xFFFFFFFF);
       },
       false},
      {"zero size", [](FrameHeader& header, auto&, auto&) { header.width.store(0); }, false},
      {"format", [](FrameHeader& header, auto&, auto&) { header.format.store(0x1908); }, false},
      {"published slot out of range",
       [](FrameHeader& header, auto&, auto&) { header.publishedSlot.store(spout::kFrameSlots); },
       false},
      {"published slot marked as being written",
       [](FrameHeader& header, auto&, auto&) {
         header.slotSequence[header.publishedSlot.load()].fetch_add(1);
       },
       false},
      {"writer never finishes",
       [](FrameHeader& header, auto&, auto&) {
         header.sequence.fetch_add(1);
         header.frameNumber.fetch_add(1);
       },
       true},
      {"generation names a foreign object",
       [](FrameHeader&, spout::RegistrySlot& slot, const std::string& name) {
         const uint64_t foreign = slot.generation.load() + 1000000;
         platform::SharedMemory junk =
             platform::SharedMemory::CreateOrOpen(spout::FrameObjectName(name, foreign), 16);
         std::memset(junk.Data(), 0xEE, 16);
         slot.generation.store(foreign);
         junk.Close();  // posix keeps the object under its name; win32 needs no second holder
       },
       false},
  };
  for (const Case& item : cases) {
    const std::string name = UniqueName(item.what);
    LoadedSpout sender;
    ASSERT_TRUE(sender.Load());
    sender->SetSenderName(name.c_str());
    const std::vector<uint8_t> picture = TestPicture(16, 8, 6);
    ASSERT_TRUE(sender->SendImage(picture.data(), 16, 8, kGlBgra, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ConnectTo(name, &width, &height)) << item.what;
    ASSERT_TRUE(ReceiveNewFrame()) << item.what;

    RegistryView registry;
    spout::RegistrySlot* slot = registry.SlotOf(name);
    ASSERT_NE(slot, nullptr);
    FrameView frame(*slot, name);
    ASSERT_TRUE(frame.IsValid());
    item.damage(*frame.Header(), *slot, name);

    EXPECT_FALSE(receiver->IsUpdated()) << item.what;
    EXPECT_EQ(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0), item.receiveSucceeds)
        << item.what;
    EXPECT_FALSE(receiver->IsFrameNew()) << item.what;
    EXPECT_EQ(TextureBytes(texture, 16, 8), picture) << item.what;
    receiver->ReleaseReceiver();
    platform::SharedMemory::Remove(spout::FrameObjectName(name, slot->generation.load()));
  }
}

TEST_F(SpoutCorruption, AWriterStuckInsidePublishingLeavesFreshStorageWithoutAFrame) {
  const std::string name = UniqueName("stuck");
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  const std::vector<uint8_t> picture = TestPicture(8, 4, 2);
  ASSERT_TRUE(sender->SendImage(picture.data(), 8, 4, kGlBgra, false));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ConnectTo(name, &width, &height));
  ASSERT_TRUE(ReceiveNewFrame());
  RegistryView registry;
  ASSERT_NE(registry.SlotOf(name), nullptr);
  FrameView frame(*registry.SlotOf(name), name);
  ASSERT_TRUE(frame.IsValid());
  frame.Header()->sequence.fetch_add(1);

  ASSERT_TRUE(receiver->InitTexture(&texture, GL_RGBA, 8, 4));
  EXPECT_FALSE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_FALSE(receiver->IsFrameNew());
  EXPECT_TRUE(receiver->IsConnected());
}

// Generations are random: objects under the names a clock or a counter would give hold up no
// sender.
TEST_F(SpoutCorruption, ObjectsUnderGuessableFrameNamesHoldUpNoSender) {
  const std::string name = UniqueName("squatted");
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
  std::vector<std::string> squatted;
  std::vector<platform::SharedMemory> holders;
  for (uint64_t guess : {uint64_t{1}, uint64_t{2}, uint64_t{3}, now, now + 1, now + 2}) {
    squatted.push_back(spout::FrameObjectName(name, guess));
    holders.push_back(platform::SharedMemory::CreateOrOpen(squatted.back(), 64));
    ASSERT_TRUE(holders.back().IsValid());
    std::memset(holders.back().Data(), 0xAB, 64);
  }
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  const std::vector<uint8_t> picture = TestPicture(12, 10, 7);
  EXPECT_TRUE(sender->SendImage(picture.data(), 12, 10, kGlBgra, false));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ConnectTo(name, &width, &height));
  ASSERT_TRUE(ReceiveNewFrame());
  EXPECT_EQ(TextureBytes(texture, 12, 10), picture);
  for (const std::string& object : squatted) platform::SharedMemory::Remove(object);
}

}  // namespace
}  // namespace spout_test
