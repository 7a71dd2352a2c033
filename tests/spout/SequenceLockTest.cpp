// The sequence lock under load: a writer thread changes size and content with every frame
// (growing through new frame objects, then shrinking and growing inside one) while a reader
// takes frames; every frame it takes must be whole: one stamp in all pixels, and the size
// that belongs to that stamp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Module.h"
#include "spout/transport/TransportApi.h"
#include "tests/spout/SpoutTestSupport.h"

namespace spout_test {
namespace {

constexpr uint32_t kFrames = 3000;
constexpr uint32_t kGrowingFrames = 300;

struct FrameSize {
  uint32_t width, height;
};

FrameSize SizeOfStamp(uint32_t stamp) {
  if (stamp <= kGrowingFrames) return {16 + stamp, 8 + stamp / 2};
  return {16 + (stamp * 37) % kGrowingFrames, 8 + (stamp * 11) % (kGrowingFrames / 2)};
}

void Fill(std::vector<uint32_t>& pixels, uint32_t stamp) {
  const FrameSize size = SizeOfStamp(stamp);
  pixels.assign(size_t{size.width} * size.height, stamp);
}

// The reader's copy of the frame it was handed.
struct Taken {
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
};

int Take(void* context, const unsigned char* pixels, uint32_t width, uint32_t height) {
  auto* taken = static_cast<Taken*>(context);
  if (size_t{width} * height > taken->pixels.size()) return 0;
  std::memcpy(taken->pixels.data(), pixels, size_t{width} * height * 4);
  taken->width = width;
  taken->height = height;
  return 1;
}

class Transport {
 public:
  Transport() {
    module = platform::Module::LoadByPath(DeliveryFolder() + "SpoutDX.dll");
    const auto get = reinterpret_cast<GetSpoutTransportFunc>(module.Symbol("GetSpoutTransport"));
    api = get != nullptr ? get(SPOUT_TRANSPORT_API_VERSION) : nullptr;
  }
  const SpoutTransportApi* operator->() const { return api; }
  explicit operator bool() const { return api != nullptr; }

 private:
  platform::Module module;
  const SpoutTransportApi* api = nullptr;
};

TEST(SpoutSequenceLock, AReaderNeverTakesATornOrHalfResizedFrame) {
  Transport transport;
  ASSERT_TRUE(transport);
  const std::string name = UniqueName("sequence lock");
  SpoutTransportSender* sender = transport->CreateSender(name.c_str());
  ASSERT_NE(sender, nullptr);
  std::vector<uint32_t> first;
  Fill(first, 1);
  ASSERT_EQ(transport->SendFrame(sender, reinterpret_cast<const unsigned char*>(first.data()),
                                 SizeOfStamp(1).width, SizeOfStamp(1).height, 0),
            1);

  SpoutTransportReceiver* receiver = transport->CreateReceiver(name.c_str());
  ASSERT_NE(receiver, nullptr);

  std::atomic<bool> writing{true};
  std::atomic<uint32_t> refused{0};
  std::thread writer([&] {
    std::vector<uint32_t> pixels;
    for (uint32_t stamp = 2; stamp <= kFrames; ++stamp) {
      Fill(pixels, stamp);
      const FrameSize size = SizeOfStamp(stamp);
      if (transport->SendFrame(sender, reinterpret_cast<const unsigned char*>(pixels.data()),
                               size.width, size.height, 0) != 1) {
        refused.fetch_add(1);
      }
      // Pacing only: gives the reader quiet moments; no result depends on it.
      if (stamp % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    writing.store(false);
  });

  const FrameSize largest = SizeOfStamp(kGrowingFrames);
  Taken taken;
  taken.pixels.resize(size_t{largest.width} * largest.height);
  uint32_t framesChecked = 0, torn = 0, wrongSize = 0, lastStamp = 0, backwards = 0;
  // Counted, not asserted: returning here would leave the writer running.
  uint32_t otherResults = 0;
  int otherResult = SPOUT_READ_FRAME;
  while (writing.load()) {
    SpoutFrameInfo info{};
    const int result = transport->ReadFrame(receiver, nullptr, Take, &taken, &info);
    if (result != SPOUT_READ_FRAME) {
      if (result != SPOUT_READ_BUSY && result != SPOUT_READ_TORN) {
        ++otherResults;
        otherResult = result;
      }
      continue;
    }
    const uint32_t stamp = taken.pixels[0];
    const FrameSize size = SizeOfStamp(stamp);
    if (info.width != size.width || info.height != size.height || taken.width != info.width ||
        taken.height != info.height) {
      ++wrongSize;
    }
    const size_t count = size_t{taken.width} * taken.height;
    for (size_t index = 0; index < count; ++index) {
      if (taken.pixels[index] != stamp) {
        ++torn;
        break;
      }
    }
    if (stamp < lastStamp) ++backwards;
    lastStamp = stamp;
    ++framesChecked;
  }
  writer.join();

  EXPECT_EQ(refused.load(), 0u);
  EXPECT_EQ(otherResults, 0u) << "last: " << otherResult
                              << "; only a busy writer may keep a frame from us";
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(wrongSize, 0u);
  EXPECT_EQ(backwards, 0u);
  EXPECT_GT(framesChecked, 20u) << "the reader must have raced the writer many times";
  transport->DestroyReceiver(receiver);
  transport->DestroySender(sender);
}

}  // namespace
}  // namespace spout_test
