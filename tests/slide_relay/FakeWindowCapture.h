// A capture back-end for the relay's tests and benchmarks: frames arrive every `framePeriod`
// nanoseconds of the given clock (the first `frameCount` of them), into a pool of two like the real
// one; every step can be made to fail, and every call is counted. A kept picture is read back
// only when asked for, as the real one keeps it on the GPU.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "platform/WindowCapture.h"

namespace relay_test {

enum class CaptureStep {
  kNone,
  kOpenWindow,
  kStart,
  kTakeFrame,
  kContentSize,
  kResize,
  kRead,
  kClose,
  kStop
};

struct FakeCaptureScript {
  bool supported = true;
  uint32_t deviceResult = 0;
  platform::CaptureSize windowSize{64, 48};
  int64_t framePeriod = 10'000'000;
  // Frames delivered in all; then the picture stays still and the capture delivers none.
  uint64_t frameCount = UINT64_MAX;
  // Content size of the frame with this index (from 0); the capture size when unset.
  std::function<platform::CaptureSize(uint64_t)> contentSize;
  // Whether the frame with this index yields pixels.
  std::function<bool(uint64_t)> readSucceeds;
  // The step that fails: with CaptureCallError(failureCode, failureText), or std::bad_alloc
  // when failureCode is 0.
  CaptureStep failingStep = CaptureStep::kNone;
  uint32_t failureCode = 0x80004005u;
  std::string failureText = "Unspecified error";
  // The capture replaces a lost device just before taking the frame with this index, and
  // says so once through TakeNotice.
  uint64_t deviceLostBeforeFrame = UINT64_MAX;
};

struct FakeCaptureRecord {
  uint64_t framesTaken = 0;
  uint64_t framesClosed = 0;
  uint64_t framesKept = 0;  // pictures kept without a read-back
  uint64_t framesRead = 0;  // read-backs
  uint64_t resizes = 0;
  platform::CaptureSize lastResize;
  bool started = false;
  bool stopped = false;
  bool destroyed = false;
};

class FakeWindowCapture final : public platform::WindowCapture {
 public:
  FakeWindowCapture(FakeCaptureScript script, FakeCaptureRecord& record,
                    std::function<int64_t()> clock)
      : script(std::move(script)), record(record), clock(std::move(clock)) {}
  ~FakeWindowCapture() override { record.destroyed = true; }

  bool IsSupported() override { return script.supported; }
  uint32_t CreateDevice() override { return script.deviceResult; }

  platform::CaptureSize OpenWindow(uint64_t) override {
    FailAt(CaptureStep::kOpenWindow);
    captureSize = script.windowSize;
    return captureSize;
  }

  void Start() override {
    FailAt(CaptureStep::kStart);
    record.started = true;
    nextArrival = clock();
  }

  bool TakeFrame() override {
    FailAt(CaptureStep::kTakeFrame);
    if (record.framesTaken == script.deviceLostBeforeFrame && !deviceReplaced) {
      deviceReplaced = true;
      notice = "NOTE: the graphics device was lost; recreated.";
    }
    const int64_t now = clock();
    if (now < nextArrival || record.framesTaken >= script.frameCount) return false;
    // The pool holds two frames; older arrivals were overwritten.
    if (now - nextArrival > script.framePeriod) nextArrival = now - script.framePeriod;
    nextArrival += script.framePeriod;
    frameIndex = record.framesTaken++;
    return true;
  }

  platform::CaptureSize FrameContentSize() override {
    FailAt(CaptureStep::kContentSize);
    return script.contentSize ? script.contentSize(frameIndex) : captureSize;
  }

  platform::CaptureSize Size() const override { return captureSize; }

  void Resize(platform::CaptureSize size) override {
    FailAt(CaptureStep::kResize);
    captureSize = size;
    record.lastResize = size;
    ++record.resizes;
  }

  bool KeepFrame() override {
    FailAt(CaptureStep::kRead);
    if (script.readSucceeds && !script.readSucceeds(frameIndex)) return false;
    kept = true;
    keptIndex = frameIndex;
    keptSize = captureSize;
    ++record.framesKept;
    return true;
  }
  bool ReadKeptFrame(platform::CapturedPixels& pixels) override {
    if (!kept) return false;
    pixels.width = static_cast<uint32_t>(keptSize.width);
    pixels.height = static_cast<uint32_t>(keptSize.height);
    pixels.bytes.assign(static_cast<size_t>(pixels.width) * pixels.height * 4,
                        static_cast<uint8_t>(keptIndex));
    ++record.framesRead;
    return true;
  }

  void CloseFrame() override {
    FailAt(CaptureStep::kClose);
    ++record.framesClosed;
  }

  void Stop() override {
    FailAt(CaptureStep::kStop);
    record.stopped = true;
  }

  std::string TakeNotice() override { return std::exchange(notice, std::string()); }

 private:
  void FailAt(CaptureStep step) const {
    if (script.failingStep != step) return;
    if (script.failureCode == 0) throw std::bad_alloc();
    throw platform::CaptureCallError(script.failureCode, script.failureText);
  }

  FakeCaptureScript script;
  FakeCaptureRecord& record;
  std::function<int64_t()> clock;
  platform::CaptureSize captureSize;
  int64_t nextArrival = 0;
  uint64_t frameIndex = 0;
  bool kept = false;
  uint64_t keptIndex = 0;
  platform::CaptureSize keptSize;
  bool deviceReplaced = false;
  std::string notice;
};

}  // namespace relay_test
