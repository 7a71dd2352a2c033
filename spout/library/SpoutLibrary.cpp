// "SpoutLibrary.dll": the object that GetSpout hands out. It loads the transport and the GL
// module from its own folder and keeps every failure inside: nothing throws to the caller.
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "shared/SpoutInterface.h"
#include "spout/ModuleExport.h"
#include "spout/library/LibraryModules.h"
#include "spout/library/ReceiverSide.h"
#include "spout/library/SenderSide.h"

namespace spout {
namespace {

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

class LibraryObject final : public SpoutObject {
 public:
  explicit LibraryObject(LibraryModules loaded)
      : modules(std::move(loaded)),
        sender(*modules.transport),
        receiver(*modules.transport, *modules.gl) {}
  ~LibraryObject() = default;

  void SPOUT_CALL SetSenderName(const char* name) override {
    Guarded([&] { sender.SetName(name); });
  }
  bool SPOUT_CALL SendImage(const unsigned char* pixels, unsigned int width, unsigned int height,
                            unsigned int format, bool invert) override {
    return Guarded(false, [&] { return sender.Send(pixels, width, height, format, invert); });
  }
  void SPOUT_CALL ReleaseSender(unsigned long) override {
    Guarded([&] { sender.Release(); });
  }

  void SPOUT_CALL SetReceiverName(const char* name) override {
    Guarded([&] { receiver.SetName(name); });
  }
  bool SPOUT_CALL InitTexture(unsigned int* textureId, unsigned int format, unsigned int width,
                              unsigned int height) override {
    return Guarded(false, [&] { return receiver.InitTexture(textureId, format, width, height); });
  }
  bool SPOUT_CALL IsUpdated() override {
    return Guarded(false, [&] { return receiver.IsUpdated(); });
  }
  unsigned int SPOUT_CALL GetSenderWidth() override { return receiver.Width(); }
  unsigned int SPOUT_CALL GetSenderHeight() override { return receiver.Height(); }
  const char* SPOUT_CALL GetSenderName() override { return receiver.Name(); }
  bool SPOUT_CALL ReceiveTexture(unsigned int textureId, unsigned int target, bool invert,
                                 unsigned int) override {
    return Guarded(false, [&] { return receiver.Receive(textureId, target, invert); });
  }
  bool SPOUT_CALL IsFrameNew() override { return receiver.IsFrameNew(); }
  bool SPOUT_CALL IsConnected() override { return receiver.IsConnected(); }
  int SPOUT_CALL GetSenderFrame() override { return receiver.SenderFrame(); }

  // The count takes a snapshot of the list; GetSender reads that snapshot, so an index
  // means the same sender however the registry changes in between.
  int SPOUT_CALL GetSenderCount() override {
    if (modules.transport->ListSenders(&senderNames) == 0) senderNames.count = 0;
    snapshotTaken = true;
    return senderNames.count;
  }
  bool SPOUT_CALL GetSender(int index, char* name, int maxSize) override {
    if (!snapshotTaken) GetSenderCount();
    if (name == nullptr || index < 0 || index >= senderNames.count || maxSize <= 0) return false;
    const size_t length = std::strlen(senderNames.names[index]);
    if (length + 1 > static_cast<size_t>(maxSize)) return false;
    std::memcpy(name, senderNames.names[index], length + 1);
    return true;
  }
  void SPOUT_CALL ReleaseReceiver() override {
    Guarded([&] { receiver.Release(); });
  }

  void SPOUT_CALL Release() override { delete this; }

 private:
  LibraryModules modules;  // first: released after the sides that use its tables
  SenderSide sender;
  ReceiverSide receiver;
  SpoutSenderNames senderNames{};
  bool snapshotTaken = false;
};

}  // namespace
}  // namespace spout

SPOUT_MODULE_EXPORT SpoutObject* SPOUT_CALL GetSpout() {
  return spout::Guarded(static_cast<SpoutObject*>(nullptr), []() -> SpoutObject* {
    spout::LibraryModules modules;
    if (!modules.Load()) return nullptr;
    return new spout::LibraryObject(std::move(modules));
  });
}
