// Render size rule and the BGRA to RGBA conversion.
#include "pdf_source/PageImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bounds a page's scaled size in FULL (whose bitmap stays within the output), so that no
// conversion overflows whatever sizes an engine reports.
constexpr double kLargestPageSide = double{1 << 24};

int PixelsFor(double length) {
  return std::max(1, static_cast<int>(std::round(std::min(length, kLargestPageSide))));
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

RenderLayout RenderLayoutFor(double width, double height, const RenderTarget& target) {
  const double outputWidth = std::max(1, target.width);
  const double outputHeight = std::max(1, target.height);
  // Pixels per point across and down, and the output part the bitmap holds.
  double xScale = outputWidth / width;
  double yScale = outputHeight / height;
  double shownWidth = outputWidth;
  double shownHeight = outputHeight;
  if (target.fitMode == 0 || target.fitMode == 1) {
    const double scale = target.fitMode == 0 ? std::min(xScale, yScale) : std::max(xScale, yScale);
    xScale = scale;
    yScale = scale;
    shownWidth = std::min(outputWidth, width * scale);
    shownHeight = std::min(outputHeight, height * scale);
  }
  const double longest = std::max(1, target.longestSide);
  const double shrink = std::min({1.0, longest / shownWidth, longest / shownHeight});
  const int sizeX = PixelsFor(width * xScale * shrink);
  const int sizeY = PixelsFor(height * yScale * shrink);
  const PixelSize bitmap{std::min(sizeX, PixelsFor(shownWidth * shrink)),
                         std::min(sizeY, PixelsFor(shownHeight * shrink))};
  return {bitmap, -(sizeX - bitmap.width) / 2, -(sizeY - bitmap.height) / 2, sizeX, sizeY};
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
