// The sender operations on top of the transport's C table.
#include "spout/library/SenderSide.h"

#include <cstring>

#include "spout/transport/SharedLayout.h"

namespace spout {

void SenderSide::SetName(const char* newName) {
  if (newName != nullptr && sender != nullptr && name == newName) return;
  Release();
  if (newName == nullptr || std::strlen(newName) > kMaxSenderNameBytes) return;
  name = newName;
  if (!name.empty()) sender = transport.CreateSender(name.c_str());
}

bool SenderSide::Send(const unsigned char* pixels, unsigned int width, unsigned int height,
                      unsigned int format, bool invert) {
  if (pixels == nullptr || format != kFormatBgra || FrameBytes(width, height) == 0) return false;
  if (sender == nullptr && !name.empty()) sender = transport.CreateSender(name.c_str());
  if (sender == nullptr) return false;
  return transport.SendFrame(sender, pixels, width, height, invert ? 1 : 0) != 0;
}

void SenderSide::Release() {
  if (sender != nullptr) transport.DestroySender(sender);
  sender = nullptr;
  name.clear();
}

}  // namespace spout
