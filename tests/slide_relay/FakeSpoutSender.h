// A sender-side library object for the loop's tests and benchmarks: accepts or refuses each
// frame and keeps what it was given. The receiver side is not used by the relay.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "shared/SpoutInterface.h"

namespace relay_test {

struct SentFrame {
  int64_t time;
  unsigned int width;
  unsigned int height;
  unsigned int format;
  bool invert;
  unsigned char firstByte;
};

class FakeSpoutSender final : public SpoutObject {
 public:
  explicit FakeSpoutSender(std::function<int64_t()> clock) : clock(std::move(clock)) {}

  bool accepts = true;
  std::vector<SentFrame> accepted;
  uint64_t refused = 0;

  void SPOUT_CALL SetSenderName(const char*) override {}
  bool SPOUT_CALL SendImage(const unsigned char* pixels, unsigned int width, unsigned int height,
                            unsigned int format, bool invert) override {
    if (!accepts) {
      ++refused;
      return false;
    }
    accepted.push_back(SentFrame{clock(), width, height, format, invert, pixels[0]});
    return true;
  }
  void SPOUT_CALL ReleaseSender(unsigned long) override {}

  void SPOUT_CALL SetReceiverName(const char*) override {}
  bool SPOUT_CALL InitTexture(unsigned int*, unsigned int, unsigned int, unsigned int) override {
    return false;
  }
  bool SPOUT_CALL IsUpdated() override { return false; }
  unsigned int SPOUT_CALL GetSenderWidth() override { return 0; }
  unsigned int SPOUT_CALL GetSenderHeight() override { return 0; }
  const char* SPOUT_CALL GetSenderName() override { return nullptr; }
  bool SPOUT_CALL ReceiveTexture(unsigned int, unsigned int, bool, unsigned int) override {
    return false;
  }
  bool SPOUT_CALL IsFrameNew() override { return false; }
  bool SPOUT_CALL IsConnected() override { return false; }
  int SPOUT_CALL GetSenderFrame() override { return 0; }
  int SPOUT_CALL GetSenderCount() override { return 0; }
  bool SPOUT_CALL GetSender(int, char*, int) override { return false; }
  void SPOUT_CALL ReleaseReceiver() override {}
  void SPOUT_CALL Release() override {}

 private:
  std::function<int64_t()> clock;
};

}  // namespace relay_test
