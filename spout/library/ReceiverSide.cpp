// The receiver operations on top of the transport's and the GL module's C tables.
#include "spout/library/ReceiverSide.h"

#include "spout/transport/SharedLayout.h"

namespace spout {
namespace {

constexpr unsigned int kTexture2d = 0x0DE1;
constexpr unsigned int kRgba = 0x1908;
constexpr unsigned int kRgba8 = 0x8058;

struct Upload {
  const SpoutGlApi* gl;
  unsigned int texture;
  bool invert;
};

int UploadFrame(void* context, const unsigned char* pixels, uint32_t width, uint32_t height) {
  const auto* upload = static_cast<const Upload*>(context);
  return upload->gl->UploadTexture(upload->texture, pixels, width, height, upload->invert ? 1 : 0);
}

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
  const bool textureCurrent =
      uploaded && textureId == uploadedTexture && invert == uploadedInverted;
  Upload upload{&gl, textureId, invert};
  SpoutFrameInfo info{};
  const int result = transport.ReadFrame(receiver, textureCurrent ? &uploadedFrame : nullptr,
                                         UploadFrame, &upload, &info);
  switch (result) {
    case SPOUT_READ_FRAME:
      connected = true;
      senderFrame = info.frameNumber;
      uploaded = true;
      uploadedTexture = textureId;
      uploadedInverted = invert;
      uploadedFrame = info;
      frameNew = true;
      return true;
    case SPOUT_READ_UNCHANGED:
      connected = true;
      return true;
    case SPOUT_READ_BUSY:
    case SPOUT_READ_TORN:
      // The writer is stuck inside publishing, or outran every copy: the texture keeps the
      // frame it holds, if any.
      connected = true;
      return textureCurrent;
    case SPOUT_READ_REFUSED:
      connected = true;
      uploaded = false;
      return false;
    default:
      connected = false;
      return false;
  }
}

}  // namespace spout
