// The bitmap every engine here renders into: 4 bytes per pixel in the order blue, green, red,
// alpha, rows top first, buffer owned by the handle or, from FPDFBitmap_CreateEx, the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stand-ins/common/FpdfEntryPoints.h"

struct fpdf_bitmap_t__ {
  int width = 0;
  int height = 0;
  int stride = 0;
  bool hasAlpha = true;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* external = nullptr;

  std::uint8_t* Data() { return external != nullptr ? external : bytes.data(); }
  std::uint8_t* Pixel(int x, int y) {
    return Data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  }
};

namespace engine {

// Half-open pixel rectangle [left, right) x [top, bottom).
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The part of the rectangle at (left, top) of width x height pixels that lies on the bitmap.
PixelRect ClipToBitmap(const fpdf_bitmap_t__& bitmap, long long left, long long top,
                       long long width, long long height);

// Bitmaps created and not yet destroyed.
int LiveBitmaps();

}  // namespace engine
