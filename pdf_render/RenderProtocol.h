// How Pagora and its render process talk. Commands and answers are fixed records over the
// inherited byte pipe, one answer per command, in order (a Render's answer may come after a
// Sized record); an Open command is followed by the path's bytes. Pixels lie in the inherited
// shared memory: a header with the cancel word, then kSlots slots of equal size, each holding one
// page as B, G, R, A rows, width x 4 bytes apart, top row first. The engine renders straight into
// the slot a Render command names, and the host uploads from there.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace render_protocol {

// The name of the program beside the plug-in, the same on both builds.
inline constexpr const char* kProgramName = "PagoraRender.exe";

// Pages the memory holds: the one shown and its two neighbours.
inline constexpr int kSlots = 3;
inline constexpr size_t kHeaderBytes = 64;

struct MemoryHeader {
  // Non-zero: the render in progress is not wanted any more; the engine's pause check reads it.
  std::atomic<uint32_t> cancel;
};
static_assert(sizeof(MemoryHeader) <= kHeaderBytes, "the header fits before the first slot");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the cancel word works across processes");

enum class CommandKind : uint32_t { Open = 1, Render = 2 };

struct Command {
  CommandKind kind = CommandKind::Open;
  // Render: the 0-based page, the slot it goes to, and what it is rendered for.
  int32_t index = -1;
  int32_t slot = -1;
  int32_t targetWidth = 1;
  int32_t targetHeight = 1;
  int32_t fitMode = 0;
  int32_t longestSide = 1;
  // Open: the length of the UTF-8 path that follows.
  uint32_t pathBytes = 0;
};

enum class AnswerKind : uint32_t {
  // Open
  Opened = 1,
  CannotOpen,
  PasswordProtected,
  EngineNotLoaded,
  EngineIncomplete,
  // Render: the picture's size, before the engine draws it.
  Sized,
  // Render
  Rendered,
  RenderFailed,
  Cancelled,
  OutOfMemory,
};

// Why a document did not open, from FPDF_GetLastError.
enum class OpenCause : int32_t { Unknown = 0, File, Format, Security };

// Why the engine did not load.
enum class EngineLoadCause : int32_t { Other = 0, NotFound, WrongKind, MissingDependency };

inline constexpr size_t kDetailBytes = 256;

struct Answer {
  AnswerKind kind = AnswerKind::RenderFailed;
  // Opened: the page count; CannotOpen: the OpenCause; EngineNotLoaded: the EngineLoadCause.
  int32_t value = 0;
  // Sized, Rendered: the picture's size.
  int32_t width = 0;
  int32_t height = 0;
  // EngineNotLoaded: the system's reason; EngineIncomplete: the missing entry point. NUL-ended.
  char detail[kDetailBytes] = {};
};

// The bytes of the shared memory for slots of `slotBytes` each.
inline constexpr size_t MemoryBytes(size_t slotBytes) {
  return kHeaderBytes + slotBytes * kSlots;
}

inline uint8_t* SlotPixels(void* memory, size_t slotBytes, int slot) {
  return static_cast<uint8_t*>(memory) + kHeaderBytes + slotBytes * static_cast<size_t>(slot);
}

}  // namespace render_protocol
