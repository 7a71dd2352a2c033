// Capture of one window into CPU memory as tightly packed BGRA rows, polled from one thread.
// win32: Windows Graphics Capture with a free-threaded frame pool, Direct3D 11, a texture that
// keeps the newest picture on the GPU and a staging texture for the read-back. posix: X11, the
// window id as handle, Composite redirection and XGetImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct CaptureSize {
  int32_t width = 0;
  int32_t height = 0;
};

inline bool operator==(CaptureSize a, CaptureSize b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(CaptureSize a, CaptureSize b) {
  return !(a == b);
}

// One frame's pixels: 8-bit B, G, R, A, rows top to bottom, each exactly width x 4 bytes.
// Reused from frame to frame; `bytes` grows only when the frame size changes.
struct CapturedPixels {
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A failed system call of the capture: its result code (an HRESULT on win32; on posix an X
// protocol error as 0x80040000 + the X error code) and the system's text for it.
class CaptureCallError : public std::runtime_error {
 public:
  CaptureCallError(uint32_t code, const std::string& text) : std::runtime_error(text), code(code) {}
  uint32_t Code() const { return code; }

 private:
  uint32_t code;
};

// Copies `height` rows of `width` BGRA pixels that start `rowPitch` bytes apart in `source`
// into `destination`, which receives width x 4 bytes per row and no padding.
inline void CopyRowsTightly(const uint8_t* source, size_t rowPitch, uint32_t width, uint32_t height,
                            uint8_t* destination) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (rowPitch == rowBytes) {
    std::memcpy(destination, source, rowBytes * height);
    return;
  }
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(destination + row * rowBytes, source + row * rowPitch, rowBytes);
  }
}

// The capture of one window, used in this order: IsSupported, CreateDevice, OpenWindow, Start,
// then per pass TakeFrame and, for a taken frame, FrameContentSize, Resize, ReadFrame or
// KeepFrame, and CloseFrame (ReadKeptFrame at any time); Stop once at the end. Calls documented
// as raising throw CaptureCallError.
class WindowCapture {
 public:
  virtual ~WindowCapture() = default;

  // False when this system cannot capture windows.
  virtual bool IsSupported() = 0;
  // Creates the graphics device; 0 on success, else the system's result code.
  virtual uint32_t CreateDevice() = 0;
  // Creates the capture item for the window and returns its size, which becomes the capture
  // size (raises).
  virtual CaptureSize OpenWindow(uint64_t windowHandle) = 0;
  // Starts delivering frames at the capture size, without the mouse pointer (raises).
  virtual void Start() = 0;

  // Takes the next delivered frame and holds it until CloseFrame; false when none is ready
  // (raises).
  virtual bool TakeFrame() = 0;
  // The held frame's content size (raises).
  virtual CaptureSize FrameContentSize() = 0;
  virtual CaptureSize Size() const = 0;
  // Makes `size` the capture size; later frames come at that size (raises).
  virtual void Resize(CaptureSize size) = 0;
  // Reads the held frame back into `pixels`; false when the frame yields no pixels (raises
  // only when the frame's surface cannot be reached).
  virtual bool ReadFrame(CapturedPixels& pixels) { return KeepFrame() && ReadKeptFrame(pixels); }
  // Keeps the held frame's picture, replacing the one kept before, without reading it back
  // (win32: a copy on the GPU); false when the frame yields no picture (raises only when the
  // frame's surface cannot be reached).
  virtual bool KeepFrame() = 0;
  // Reads the kept picture back into `pixels`; false when none is kept (the graphics device
  // that held it was replaced) or it cannot be read.
  virtual bool ReadKeptFrame(CapturedPixels& pixels) = 0;
  // Closes and releases the held frame (raises).
  virtual void CloseFrame() = 0;

  // Stops capturing (raises); the objects are released with the capture.
  virtual void Stop() = 0;

  // What the capture did on its own since the last call and the operator should read in the
  // log, such as recreating a lost graphics device; empty when nothing happened.
  virtual std::string TakeNotice() { return std::string(); }
};

// The system's back-end. On win32 the calling thread enters the multithreaded COM apartment
// for the capture's life (raises).
std::unique_ptr<WindowCapture> CreateWindowCapture();

}  // namespace platform
