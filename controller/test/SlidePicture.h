// The test controller's slides: slide 1 red, 2 green, 3 blue, each with a white band over the
// top eighth of its rows and a black block over the band's left eighth, so that a flipped or
// mirrored copy shows. The controller draws them and the tests check the host's output
// against the same description.
#pragma once

#include <cstdint>

namespace slide_picture {

constexpr int kSlideCount = 3;

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Colour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

constexpr Colour kBand{255, 255, 255};
constexpr Colour kBlock{0, 0, 0};

constexpr Colour SlideColour(int slide) {
  return Colour{static_cast<uint8_t>(slide == 1 ? 255 : 0),
                static_cast<uint8_t>(slide == 2 ? 255 : 0),
                static_cast<uint8_t>(slide == 3 ? 255 : 0)};
}

constexpr unsigned int BandRows(unsigned int height) {
  return height / 8;
}

constexpr unsigned int BlockColumns(unsigned int width) {
  return width / 8;
}

// The colour at (x, y) of a slide of width x height, row 0 at the top.
constexpr Colour PixelOf(int slide, unsigned int x, unsigned int y, unsigned int width,
                         unsigned int height) {
  if (y < BandRows(height)) return x < BlockColumns(width) ? kBlock : kBand;
  return SlideColour(slide);
}

}  // namespace slide_picture
