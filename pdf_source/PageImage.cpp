// Render size rule and the BGRA to RGBA conversion.
#include "pdf_source/PageImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kLongestSide = 4096.0;
constexpr double kMostPixelsPerPoint = 2.0;

// At most 4096 by the scale rule, so the conversion cannot overflow.
int PixelsFor(double points, double scale) {
  return std::max(1, static_cast<int>(std::round(points * scale)));
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixels are swapped as little-endian words");

constexpr size_t kBlockPixels = 8;

// A pixel as a little-endian 32-bit word (both builds are x86-64): byte 0 is the low byte,
// so bytes 0 and 2 (blue and red) change places while green and alpha stay.
inline uint32_t SwapRedAndBlue(uint32_t pixel) {
  return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0x000000FFu) | ((pixel & 0x000000FFu) << 16);
}

}  // namespace

PixelSize RenderSizeFor(double width, double height) {
  const double scale = std::min(kLongestSide / std::max(width, height), kMostPixelsPerPoint);
  return {PixelsFor(width, scale), PixelsFor(height, scale)};
}

void ConvertBgraToRgba(const uint8_t* bgra, size_t stride, int width, int height, uint8_t* rgba) {
  const size_t pixelsPerRow = static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = bgra + static_cast<size_t>(y) * stride;
    uint8_t* target = rgba + static_cast<size_t>(y) * pixelsPerRow * 4;
    // Blocks of a fixed number of pixels, which the compiler turns into vector instructions;
    // the row's last few pixels one by one.
    size_t x = 0;
    for (; x + kBlockPixels <= pixelsPerRow; x += kBlockPixels) {
      uint32_t block[kBlockPixels];
      std::memcpy(block, source + x * 4, sizeof block);
      for (uint32_t& pixel : block) pixel = SwapRedAndBlue(pixel);
      std::memcpy(target + x * 4, block, sizeof block);
    }
    for (; x < pixelsPerRow; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, source + x * 4, 4);
      pixel = SwapRedAndBlue(pixel);
      std::memcpy(target + x * 4, &pixel, 4);
    }
  }
}
