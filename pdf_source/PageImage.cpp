// Render size rule and the BGRA to RGBA conversion.
#include "pdf_source/PageImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the conversion swaps little-endian words");

constexpr double kLongestSide = 4096.0;
constexpr double kMostPixelsPerPoint = 2.0;

// At most 4096 by the scale rule, so the conversion cannot overflow.
int PixelsFor(double points, double scale) {
  return std::max(1, static_cast<int>(std::round(points * scale)));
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
    // Whole pixels as little-endian 32-bit words (both builds are x86-64): byte 0 is the low
    // byte, so bytes 0 and 2 (blue and red) change places while green and alpha stay.
    for (size_t x = 0; x < pixelsPerRow; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, source + x * 4, 4);
      const uint32_t swapped =
          (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0x000000FFu) | ((pixel & 0x000000FFu) << 16);
      std::memcpy(target + x * 4, &swapped, 4);
    }
  }
}
