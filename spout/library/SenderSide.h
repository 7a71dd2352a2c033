// The sender operations of the library object. The name is claimed as soon as it is set;
// while another live sender holds it, every frame tries to claim it again and is refused
// until that sender is gone.
#pragma once

#include <string>

#include "spout/transport/TransportApi.h"

namespace spout {

class SenderSide {
 public:
  explicit SenderSide(const SpoutTransportApi& transport) : transport(transport) {}
  ~SenderSide() { Release(); }
  SenderSide(const SenderSide&) = delete;
  SenderSide& operator=(const SenderSide&) = delete;

  // A null, empty or over-long name leaves no sender: frames are then refused.
  void SetName(const char* newName);
  // Only format 0x80E1 (GL_BGRA) with pixels and a size within the transport's limits.
  bool Send(const unsigned char* pixels, unsigned int width, unsigned int height,
            unsigned int format, bool invert);
  void Release();

 private:
  const SpoutTransportApi& transport;
  std::string name;
  SpoutTransportSender* sender = nullptr;
};

}  // namespace spout
