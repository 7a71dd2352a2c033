// "SpoutDX.dll": the C table over FrameSender, FrameReceiver and Registry.
#include <cstring>
#include <new>
#include <vector>

#include "spout/ModuleExport.h"
#include "spout/transport/FrameReceiver.h"
#include "spout/transport/FrameSender.h"
#include "spout/transport/TransportApi.h"

struct SpoutTransportSender {
  std::unique_ptr<spout::FrameSender> sender;
};

struct SpoutTransportReceiver {
  explicit SpoutTransportReceiver(const char* name) : receiver(name) {}
  spout::FrameReceiver receiver;
};

namespace {

static_assert(SPOUT_MAX_SENDERS == spout::kRegistrySlotCount);
static_assert(SPOUT_MAX_NAME_BYTES == spout::kMaxSenderNameBytes + 1);

int ToCode(spout::ReadResult result) {
  switch (result) {
    case spout::ReadResult::Frame:
      return SPOUT_READ_FRAME;
    case spout::ReadResult::Unchanged:
      return SPOUT_READ_UNCHANGED;
    case spout::ReadResult::NoSender:
      return SPOUT_READ_NO_SENDER;
    case spout::ReadResult::NoFrame:
      return SPOUT_READ_NO_FRAME;
    case spout::ReadResult::Busy:
      return SPOUT_READ_BUSY;
    case spout::ReadResult::Torn:
      return SPOUT_READ_TORN;
    case spout::ReadResult::Refused:
      return SPOUT_READ_REFUSED;
  }
  return SPOUT_READ_FAILED;
}

SpoutFrameInfo ToC(const spout::FrameInfo& info) {
  return {info.serial, info.frameNumber, info.width, info.height};
}

spout::FrameInfo FromC(const SpoutFrameInfo& info) {
  spout::FrameInfo converted;
  converted.serial = info.serial;
  converted.frameNumber = info.frameNumber;
  converted.width = info.width;
  converted.height = info.height;
  return converted;
}

SpoutTransportSender* CreateSender(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  try {
    std::unique_ptr<spout::FrameSender> sender = spout::FrameSender::Create(name);
    return sender ? new SpoutTransportSender{std::move(sender)} : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int SendFrame(SpoutTransportSender* sender, const unsigned char* pixels, uint32_t width,
              uint32_t height, int flipRows) noexcept {
  if (sender == nullptr) return 0;
  try {
    return sender->sender->Send(pixels, width, height, flipRows != 0) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void DestroySender(SpoutTransportSender* sender) noexcept {
  delete sender;
}

SpoutTransportReceiver* CreateReceiver(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  try {
    return new SpoutTransportReceiver(name);
  } catch (...) {
    return nullptr;
  }
}

int ReadHeader(SpoutTransportReceiver* receiver, SpoutFrameInfo* info) noexcept {
  if (receiver == nullptr || info == nullptr) return SPOUT_READ_FAILED;
  try {
    spout::FrameInfo read;
    const int code = ToCode(receiver->receiver.ReadHeader(&read));
    *info = ToC(read);
    return code;
  } catch (...) {
    return SPOUT_READ_FAILED;
  }
}

// Carries the C consumer through the transport's C++ one.
struct Consumer {
  SpoutFrameConsumer consume;
  void* context;
};

bool Consume(void* context, const unsigned char* pixels, uint32_t width, uint32_t height) {
  const auto* consumer = static_cast<const Consumer*>(context);
  return consumer->consume(consumer->context, pixels, width, height) != 0;
}

int ReadFrame(SpoutTransportReceiver* receiver, const SpoutFrameInfo* known,
              SpoutFrameConsumer consume, void* context, SpoutFrameInfo* info) noexcept {
  if (receiver == nullptr || consume == nullptr || info == nullptr) return SPOUT_READ_FAILED;
  try {
    spout::FrameInfo knownFrame;
    if (known != nullptr) knownFrame = FromC(*known);
    Consumer consumer{consume, context};
    spout::FrameInfo read;
    const int code = ToCode(receiver->receiver.ReadFrame(known != nullptr ? &knownFrame : nullptr,
                                                         Consume, &consumer, &read));
    *info = ToC(read);
    return code;
  } catch (...) {
    return SPOUT_READ_FAILED;
  }
}

void DestroyReceiver(SpoutTransportReceiver* receiver) noexcept {
  delete receiver;
}

int ListSenders(SpoutSenderNames* names) noexcept {
  if (names == nullptr) return 0;
  names->count = 0;
  try {
    spout::Registry registry;
    std::vector<std::string> live;
    if (!registry.ListSenders(&live)) return 0;
    for (const std::string& name : live) {
      if (names->count == SPOUT_MAX_SENDERS || name.size() >= SPOUT_MAX_NAME_BYTES) continue;
      std::memcpy(names->names[names->count], name.c_str(), name.size() + 1);
      ++names->count;
    }
    return 1;
  } catch (...) {
    names->count = 0;
    return 0;
  }
}

constexpr SpoutTransportApi kApi = {
    SPOUT_TRANSPORT_API_VERSION,
    sizeof(SpoutTransportApi),
    CreateSender,
    SendFrame,
    DestroySender,
    CreateReceiver,
    ReadHeader,
    ReadFrame,
    DestroyReceiver,
    ListSenders,
};

}  // namespace

SPOUT_MODULE_EXPORT const SpoutTransportApi* GetSpoutTransport(uint32_t version) {
  return version == SPOUT_TRANSPORT_API_VERSION ? &kApi : nullptr;
}
