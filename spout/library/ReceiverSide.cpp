// The receiver operations on top of the transport's and the GL module's C tables.
#include "spout/library/ReceiverSide.h"

#include "spout/transport/SharedLayout.h"

namespace spout {
namespace {

constexpr unsigned int kTexture2d = 0x0DE1;
constexpr unsigned int kRgba = 0x1908;
constexpr unsigned int kRgba8 = 0x8058;

}  // namespace

void ReceiverSide::SetName(const char* newName) {
  if (newName != nullptr && receiver != nullptr && name == newName) return;
  Release();
  if (newName == nullptr || *newName == '\0') return;
  name = newName;
  receiver = transport.CreateReceiver(name.c_str());
}

void ReceiverSide::Forget() {
  reported = false;
  reportedSerial = 0;
  reportedWidth = 0;
  reportedHeight = 0;
  uploaded = false;
  frameNew = false;
  connected = false;
  senderFrame = 0;
}

void ReceiverSide::Release() {
  if (receiver != nullptr) transport.DestroyReceiver(receiver);
  receiver = nullptr;
  name.clear();
  Forget();
}

bool ReceiverSide::InitTexture(unsigned int* textureId, unsigned int format, unsigned int width,
                               unsigned int height) {
  if (textureId == nullptr || (format != kRgba && format != kRgba8 && format != kFormatBgra)) {
    return false;
  }
  uint32_t texture = *textureId;
  if (gl.InitTexture(&texture, width, height) == 0) return false;
  *textureId = texture;
  // New storage holds no frame: the next receive uploads even an unchanged one.
  uploaded = false;
  return true;
}

bool ReceiverSide::IsUpdated() {
  if (receiver == nullptr) return false;
  SpoutFrameInfo info{};
  switch (transport.ReadHeader(receiver, &info)) {
    case SPOUT_READ_FRAME:
      connected = true;
      senderFrame = info.frameNumber;
      if (reported && info.serial == reportedSerial && info.width == reportedWidth &&
          info.height == reportedHeight) {
        return false;
      }
      reported = true;
      reportedSerial = info.serial;
      reportedWidth = info.width;
      reportedHeight = info.height;
      return true;
    case SPOUT_READ_BUSY:
      return false;
    default:
      connected = false;
      reported = false;
      return false;
  }
}

bool ReceiverSide::Receive(unsigned int textureId, unsigned int target, bool invert) {
  frameNew = false;
  if (receiver == nullptr || textureId == 0 || target != kTexture2d) return false;
  const bool textureCurrent = uploaded && textureId == uploadedTexture && invert == uploadedInverted;
  const SpoutFrameInfo* known = textureCurrent ? &uploadedFrame : nullptr;
  SpoutFrameInfo info{};
  int result = transport.ReadFrame(receiver, known, pixels.data(), pixels.size(), invert, &info);
  if (result == SPOUT_READ_BUFFER_TOO_SMALL) {
    pixels.resize(FrameBytes(info.width, info.height));
    result = transport.ReadFrame(receiver, known, pixels.data(), pixels.size(), invert, &info);
  }
  switch (result) {
    case SPOUT_READ_FRAME:
      connected = true;
      senderFrame = info.frameNumber;
      if (gl.UploadTexture(textureId, pixels.data(), info.width, info.height) == 0) return false;
      uploaded = true;
      uploadedTexture = textureId;
      uploadedInverted = invert;
      uploadedFrame = info;
      frameNew = true;
      return true;
    case SPOUT_READ_UNCHANGED:
    case SPOUT_READ_BUSY:
    case SPOUT_READ_BUFFER_TOO_SMALL:
      // A live sender; the texture keeps what it holds.
      connected = true;
      return true;
    default:
      connected = false;
      return false;
  }
}

}  // namespace spout
