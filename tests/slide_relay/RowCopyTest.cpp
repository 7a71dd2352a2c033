// The read-back's row copy: whatever the source's row pitch, the destination holds exactly
// width x 4 bytes per row, top row first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/WindowCapture.h"

namespace {

constexpr uint8_t kPadding = 0xEE;

TEST(RowCopyTest, RowsArePackedTightlyWhateverThePitch) {
  const struct {
    uint32_t width;
    uint32_t height;
    size_t rowPitch;
  } cases[] = {
      {3, 2, 12},                    // no padding
      {3, 2, 16},                    // padded to 16 bytes
      {5, 3, 64},                    // padded to 64 bytes
      {1, 4, 256}, {1920, 3, 8192},  // a 1920-wide texture with a 8192-byte pitch
      {7, 1, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.rowPitch);
    const size_t rowBytes = static_cast<size_t>(c.width) * 4;
    std::vector<uint8_t> source(c.rowPitch * c.height, kPadding);
    for (uint32_t row = 0; row < c.height; ++row) {
      for (size_t byte = 0; byte < rowBytes; ++byte) {
        source[row * c.rowPitch + byte] = static_cast<uint8_t>((row * 31 + byte) % 251);
      }
    }
    std::vector<uint8_t> packed(rowBytes * c.height);

    platform::CopyRowsTightly(source.data(), c.rowPitch, c.width, c.height, packed.data());

    for (uint32_t row = 0; row < c.height; ++row) {
      for (size_t byte = 0; byte < rowBytes; ++byte) {
        ASSERT_EQ(packed[row * rowBytes + byte], static_cast<uint8_t>((row * 31 + byte) % 251))
            << "row " << row << " byte " << byte;
      }
    }
  }
}

}  // namespace
