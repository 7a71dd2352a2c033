// The layout of the shared-memory objects behind the frame transport: one registry of live
// senders, and per sender one frame object (header and three slots of BGRA pixels) per size
// generation. Every process maps these with its own address; only plain integers and
// lock-free atomics live in them (no system lock), and a reader trusts none of the values it
// reads. Any process of the user may rewrite them; the registry may also be cut or grown, so
// it is mapped at its layout's size and checked before use, while frame objects cannot change
// size (see FrameObject) and are read through their mapping.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace spout {

static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared atomics must be lock-free");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared atomics must be lock-free");

// Longest sender name in bytes (without the terminating NUL).
constexpr size_t kMaxSenderNameBytes = 255;
constexpr uint32_t kRegistrySlotCount = 64;

// Frames larger than this are refused on both sides.
constexpr uint32_t kMaxFrameSide = 16384;
constexpr uint64_t kMaxFrameBytes = 256ull << 20;

constexpr uint32_t kFormatBgra = 0x80E1;
constexpr uint32_t kBytesPerPixel = 4;

// Bytes of a width x height BGRA frame; 0 when a side is 0 or the frame exceeds the limits.
constexpr uint64_t FrameBytes(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide) return 0;
  const uint64_t bytes = width * height * kBytesPerPixel;
  return bytes <= kMaxFrameBytes ? bytes : 0;
}

// ---- Registry ----------------------------------------------------------------------------

constexpr uint32_t kRegistryMagic = 0x47455253;  // "SREG"
constexpr uint32_t kRegistryVersion = 4;

// The space of the product's object names; tests that damage objects use spaces of their own.
constexpr const char* kProductSpace = "spout";

// One sender. Writers change `serial`, the owner fields and the name only under the registry
// lock, with `sequence` odd meanwhile; a reader takes a copy that counts only when `sequence`
// was even and unchanged around it. `serial` is 0 while the slot is free. The generation
// belongs to the owner's registration and is read on its own.
struct RegistrySlot {
  std::atomic<uint64_t> sequence;
  std::atomic<uint64_t> serial;
  // The frame object in use (see FrameObject::Generation); 0 until the first frame.
  std::atomic<uint64_t> generation;
  std::atomic<uint64_t> ownerStart;
  std::atomic<uint32_t> ownerPid;
  std::atomic<uint32_t> nameLength;
  char name[kMaxSenderNameBytes + 1];
};

struct RegistryData {
  // The writers' lock (see RegistryLock); readers never take it.
  std::atomic<uint64_t> lockWord;
  // Below: written only under the lock.
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> version;
  std::atomic<uint32_t> slotCount;
  uint32_t reserved;
  uint64_t nextSerial;
  RegistrySlot slots[kRegistrySlotCount];
};

static_assert(std::is_standard_layout_v<RegistryData>);

// The registry's object name. The version keeps an older layout from being read, and keeps
// apart libraries whose frame objects differ: neither lists a sender whose frames it cannot
// read, nor sweeps objects it cannot name.
inline std::string RegistryObjectName(const std::string& space = kProductSpace) {
  return space + ".registry.4";
}

// ---- Frame objects -----------------------------------------------------------------------

constexpr uint32_t kFrameMagic = 0x4D524653;  // "SFRM"
constexpr uint32_t kFrameVersion = 4;
// A reader takes one copy per call and marks the slot it copies: with three slots the writer
// always finds one that is neither published nor being read by a single reader.
constexpr uint32_t kFrameSlots = 3;

// Pixel slots of `capacity` bytes each follow the header. The sender fills the slot after the
// published one, between the odd and the even value of that slot's `slotSequence`, then
// publishes it: between the odd and the even value of `sequence` it writes the fields after
// `sequence`. A reader's look at the header counts only when `sequence` was even and two
// copies of the header in a row were alike (`readers` aside); its copy of a slot counts only
// when that slot's sequence did not change meanwhile. Readers count themselves in `readers`
// of the slot they copy, and the writer passes over a slot with readers while another slot is
// free, so it never waits for a reader (nor for a count another process left or wrote) and
// overwrites a slot being read only when every other one is published or being read. Writer
// and reader each store their mark before they look at the other's.
struct FrameHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t headerBytes;
  uint32_t reserved;
  uint64_t capacity;  // pixel bytes of one slot
  uint64_t serial;    // the registration this object belongs to
  uint64_t generation;
  alignas(64) std::atomic<uint64_t> sequence;
  std::atomic<uint64_t> frameNumber;
  std::atomic<uint32_t> width;
  std::atomic<uint32_t> height;
  std::atomic<uint32_t> format;
  std::atomic<uint32_t> publishedSlot;
  alignas(64) std::atomic<uint64_t> slotSequence[kFrameSlots];
  alignas(64) std::atomic<uint32_t> readers[kFrameSlots];
};

static_assert(std::is_standard_layout_v<FrameHeader>);

// The part of the header a reader copies and compares: everything before the readers' marks.
constexpr size_t kFrameHeaderCopyBytes = offsetof(FrameHeader, readers);

// Pixels start here, cache-line aligned; slot n at kFramePixelOffset + n * capacity.
constexpr size_t kFramePixelOffset = (sizeof(FrameHeader) + 63) / 64 * 64;

// The name of one sender's generation's frame object where objects have names (win32); the
// layout version keeps an older one apart.
inline std::string FrameObjectName(const std::string& senderName, uint64_t generation,
                                   const std::string& space = kProductSpace) {
  return space + ".frame.4." + std::to_string(generation) + "." + senderName;
}

}  // namespace spout
