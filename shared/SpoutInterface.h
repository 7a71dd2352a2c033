// The frame-sharing library object that "SpoutLibrary.dll" hands out through its export
// "GetSpout". Only C types cross the module boundary: each module has its own C++ runtime.
// Frames are 8-bit B, G, R, A, rows top to bottom, tightly packed.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define SPOUT_CALL __stdcall
#else
#define SPOUT_CALL
#endif

class SpoutObject {
 public:
  // Sender side (no graphics context needed).
  // Claims the name (1 to 255 bytes). While another live sender holds it, SendImage refuses
  // every frame and claims it again, so the frames go out once that sender has gone.
  virtual void SPOUT_CALL SetSenderName(const char* name) = 0;
  // format 0x80E1 (GL_BGRA); true when the frame was published. Refused: another format, no
  // pixels, a side of 0 or over 16384, more than 256 MiB.
  virtual bool SPOUT_CALL SendImage(const unsigned char* pixels, unsigned int width,
                                    unsigned int height, unsigned int format, bool invert) = 0;
  virtual void SPOUT_CALL ReleaseSender(unsigned long reserved) = 0;

  // Receiver side (the caller's OpenGL context current).
  virtual void SPOUT_CALL SetReceiverName(const char* name) = 0;
  // Creates or resizes `*textureId` (GL_RGBA storage of width x height) and writes its id.
  virtual bool SPOUT_CALL InitTexture(unsigned int* textureId, unsigned int format,
                                      unsigned int width, unsigned int height) = 0;
  // True when the followed sender appeared (again) or changed size since the last true answer.
  virtual bool SPOUT_CALL IsUpdated() = 0;
  virtual unsigned int SPOUT_CALL GetSenderWidth() = 0;
  virtual unsigned int SPOUT_CALL GetSenderHeight() = 0;
  // Name of the sender being followed; null when none is known.
  virtual const char* SPOUT_CALL GetSenderName() = 0;
  // Copies the newest frame into the texture (target GL_TEXTURE_2D), bytes unchanged (B in
  // red); may change framebuffer, viewport and texture bindings. False without the sender,
  // for a texture of another size than the sender's, and when no whole frame could be taken.
  virtual bool SPOUT_CALL ReceiveTexture(unsigned int textureId, unsigned int target, bool invert,
                                         unsigned int hostFbo) = 0;
  // After a true receive: the texture got a frame it did not hold (a newer one, or any one
  // after InitTexture gave it new storage).
  virtual bool SPOUT_CALL IsFrameNew() = 0;
  virtual bool SPOUT_CALL IsConnected() = 0;
  virtual int SPOUT_CALL GetSenderFrame() = 0;
  // The live senders in the order they registered: their number (a snapshot), then each name
  // of that snapshot copied into `name` (NUL-terminated; false when it does not fit).
  virtual int SPOUT_CALL GetSenderCount() = 0;
  virtual bool SPOUT_CALL GetSender(int index, char* name, int maxSize) = 0;
  virtual void SPOUT_CALL ReleaseReceiver() = 0;

  // Destroys the object; the module may be unloaded afterwards.
  virtual void SPOUT_CALL Release() = 0;

 protected:
  ~SpoutObject() = default;
};

using GetSpoutFunc = SpoutObject*(SPOUT_CALL*)();
