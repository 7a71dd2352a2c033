// A fake "SpoutLibrary.dll", built once per behaviour: FAKE_SPOUT_ACCEPTING and
// FAKE_SPOUT_REFUSING hand out an object that accepts or refuses every frame,
// FAKE_SPOUT_NULL_OBJECT's GetSpout returns null, FAKE_SPOUT_MISSING_EXPORT has no GetSpout.
#include "tests/slide_relay/FakeSpoutLibrary.h"

#include <cstring>

#include "shared/SpoutInterface.h"

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

FakeSpoutRecord record;

class FakeLibraryObject final : public SpoutObject {
 public:
  void SPOUT_CALL SetSenderName(const char* name) override {
    ++record.setSenderNameCalls;
    std::strncpy(record.senderName, name != nullptr ? name : "", sizeof(record.senderName) - 1);
  }
  bool SPOUT_CALL SendImage(const unsigned char* pixels, unsigned int width, unsigned int height,
                            unsigned int format, bool invert) override {
#ifdef FAKE_SPOUT_REFUSING
    (void)pixels;
    (void)width;
    (void)height;
    (void)format;
    (void)invert;
    ++record.framesRefused;
    return false;
#else
    ++record.framesAccepted;
    // The last byte lies at width x height x 4 - 1 in a tightly packed frame.
    record.lastFirstByte = pixels[0];
    record.lastFinalByte = pixels[static_cast<size_t>(width) * height * 4 - 1];
    record.lastWidth = width;
    record.lastHeight = height;
    record.lastFormat = format;
    record.lastInvert = invert ? 1 : 0;
    return true;
#endif
  }
  void SPOUT_CALL ReleaseSender(unsigned long reserved) override {
    ++record.releaseSenderCalls;
    record.releaseSenderArgument = reserved;
  }
  void SPOUT_CALL SetReceiverName(const char*) override {}
  bool SPOUT_CALL InitTexture(unsigned int*, unsigned int, unsigned int, unsigned int) override {
    return false;
  }
  bool SPOUT_CALL IsUpdated() override {
    return false;
  }
  unsigned int SPOUT_CALL GetSenderWidth() override {
    return 0;
  }
  unsigned int SPOUT_CALL GetSenderHeight() override {
    return 0;
  }
  const char* SPOUT_CALL GetSenderName() override {
    return nullptr;
  }
  bool SPOUT_CALL ReceiveTexture(unsigned int, unsigned int, bool, unsigned int) override {
    return false;
  }
  bool SPOUT_CALL IsFrameNew() override {
    return false;
  }
  bool SPOUT_CALL IsConnected() override {
    return false;
  }
  int SPOUT_CALL GetSenderFrame() override {
    return 0;
  }
  int SPOUT_CALL GetSenderCount() override {
    return 0;
  }
  bool SPOUT_CALL GetSender(int, char*, int) override {
    return false;
  }
  void SPOUT_CALL ReleaseReceiver() override {}
  void SPOUT_CALL Release() override {
    ++record.objectsReleased;
    delete this;
  }
};

}  // namespace

FAKE_EXPORT FakeSpoutRecord* FakeSpoutRecordOf() {
  return &record;
}

#ifndef FAKE_SPOUT_MISSING_EXPORT
FAKE_EXPORT SpoutObject* SPOUT_CALL GetSpout() {
#ifdef FAKE_SPOUT_NULL_OBJECT
  return nullptr;
#else
  ++record.objectsCreated;
  return new FakeLibraryObject();
#endif
}
#endif
