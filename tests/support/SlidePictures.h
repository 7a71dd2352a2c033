// The test controller's slides (controller/test/SlidePicture.h) as the host's output shows
// them: RGBA, top row first, the slide filling an output of kHostWidth x kHostHeight.
#pragma once

#include <cstdint>
#include <cstring>

#include "controller/test/SlidePicture.h"
#include "host/Picture.h"
#include "tests/support/SlidraGlSupport.h"

namespace slidra_test {

constexpr uint32_t kHostWidth = 320;
constexpr uint32_t kHostHeight = 180;

constexpr Rgba kNothing = {0, 0, 0, 0};

inline Rgba PixelAt(const host::Picture& picture, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * picture.width + x) * 4;
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

inline Rgba SlidePixel(int slide, uint32_t x, uint32_t y) {
  const slide_picture::Colour colour = slide_picture::PixelOf(slide, x, y, kHostWidth, kHostHeight);
  return {colour.red, colour.green, colour.blue, 255};
}

// Every pixel, for a slide of the output's own size.
inline bool ShowsExactly(const host::Picture& picture, int slide) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (PixelAt(picture, x, y) != SlidePixel(slide, x, y)) return false;
    }
  }
  return true;
}

// Points well inside each region (block, band, slide colour), for a slide scaled to the output.
inline bool Shows(const host::Picture& picture, int slide) {
  const uint32_t points[][2] = {{10, 5},
                                {kHostWidth - 10, 5},
                                {10, 60},
                                {kHostWidth / 2, kHostHeight / 2},
                                {kHostWidth - 10, kHostHeight - 5}};
  for (const auto& point : points) {
    if (PixelAt(picture, point[0], point[1]) != SlidePixel(slide, point[0], point[1])) {
      return false;
    }
  }
  return true;
}

inline bool ShowsNothing(const host::Picture& picture) {
  for (size_t at = 0; at < picture.rgba.size(); at += 4) {
    if (std::memcmp(&picture.rgba[at], kNothing.data(), 4) != 0) return false;
  }
  return true;
}

}  // namespace slidra_test
