// The receiver operations of the library object: follows the sender of one exact name and
// uploads its newest whole frame, a validated private copy, into the caller's texture, bytes
// unchanged, so the texture never gets a torn frame.
#pragma once

#include <cstdint>
#include <string>

#include "spout/gl/GlApi.h"
#include "spout/transport/TransportApi.h"

namespace spout {

class ReceiverSide {
 public:
  ReceiverSide(const SpoutTransportApi& transport, const SpoutGlApi& gl)
      : transport(transport), gl(gl) {}
  ~ReceiverSide() { Release(); }
  ReceiverSide(const ReceiverSide&) = delete;
  ReceiverSide& operator=(const ReceiverSide&) = delete;

  void SetName(const char* newName);
  // The followed name; null when none is set.
  const char* Name() const { return name.empty() ? nullptr : name.c_str(); }

  // format GL_RGBA, GL_RGBA8 or GL_BGRA: the storage is RGBA8 either way.
  bool InitTexture(unsigned int* textureId, unsigned int format, unsigned int width,
                   unsigned int height);
  // True when the sender appeared (again) or its size changed since the last true answer.
  bool IsUpdated();
  unsigned int Width() const { return reportedWidth; }
  unsigned int Height() const { return reportedHeight; }
  // True when the texture holds the sender's image: the newest whole frame (IsFrameNew) or,
  // when the sender has published nothing newer, the one it already held. False without a
  // sender or frame, for a target other than GL_TEXTURE_2D, for a texture of another size, and
  // when no whole frame could be taken (the texture then holds none).
  bool Receive(unsigned int textureId, unsigned int target, bool invert);
  bool IsFrameNew() const { return frameNew; }
  bool IsConnected() const { return connected; }
  int SenderFrame() const { return static_cast<int>(senderFrame); }
  void Release();

 private:
  void Forget();

  const SpoutTransportApi& transport;
  const SpoutGlApi& gl;
  std::string name;
  SpoutTransportReceiver* receiver = nullptr;

  bool reported = false;
  uint64_t reportedSerial = 0;
  unsigned int reportedWidth = 0;
  unsigned int reportedHeight = 0;

  // What the texture last uploaded into holds.
  bool uploaded = false;
  unsigned int uploadedTexture = 0;
  bool uploadedInverted = false;
  SpoutFrameInfo uploadedFrame{};

  bool frameNew = false;
  bool connected = false;
  uint64_t senderFrame = 0;
};

}  // namespace spout
