// Test support: the bytes a test writes into shared memory and the reply its peer writes back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace desktop_helpers {

inline uint8_t PatternByte(size_t index) {
  return static_cast<uint8_t>(index * 31 + 7);
}
inline uint8_t ReplyByte(size_t index) {
  return static_cast<uint8_t>(~PatternByte(index));
}

}  // namespace desktop_helpers
