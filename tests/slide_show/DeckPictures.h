// The sample decks' slides (tests/fixtures/decks/DeckSlides.h) as the host shows them: the
// show fills the 16:9 display, and the plug-in fits that into the host's output (FIT).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/Picture.h"
#include "tests/fixtures/decks/DeckSlides.h"

namespace deck_test {

// Rendering softens edges and scaling mixes neighbours; points lie well inside their region.
constexpr int kTolerance = 48;

struct SlidePoint {
  double x;  // fractions of the slide, from its top left
  double y;
  int region;  // 0 slide colour, 1 band, 2 block
};

constexpr SlidePoint kPoints[] = {{0.06, 0.06, 2}, {0.5, 0.06, 1}, {0.94, 0.06, 1}, {0.06, 0.5, 0},
                                  {0.3, 0.5, 0},   {0.5, 0.3, 0},  {0.94, 0.4, 0},  {0.3, 0.9, 0}};

inline bool Near(const uint8_t* pixel, deck_slides::Colour colour) {
  return std::abs(pixel[0] - colour.red) <= kTolerance &&
         std::abs(pixel[1] - colour.green) <= kTolerance &&
         std::abs(pixel[2] - colour.blue) <= kTolerance;
}

// True when the picture shows the deck's slide upright, unmirrored, in its colours.
inline bool ShowsDeckSlide(const host::Picture& picture, int slide) {
  if (picture.width == 0 || picture.height == 0) return false;
  // The 16:9 show fitted into the output: bars left and right, or above and below.
  double width = picture.width;
  double height = picture.width * 9.0 / 16.0;
  if (height > picture.height) {
    height = picture.height;
    width = picture.height * 16.0 / 9.0;
  }
  const double left = (picture.width - width) / 2;
  const double top = (picture.height - height) / 2;
  for (const SlidePoint& point : kPoints) {
    const auto x = static_cast<uint32_t>(left + point.x * width);
    const auto y = static_cast<uint32_t>(top + point.y * height);
    const uint8_t* pixel = &picture.rgba[(size_t{y} * picture.width + x) * 4];
    const deck_slides::Colour expected = point.region == 0   ? deck_slides::SlideColour(slide)
                                         : point.region == 1 ? deck_slides::kBand
                                                             : deck_slides::kBlock;
    if (!Near(pixel, expected)) return false;
  }
  return true;
}

}  // namespace deck_test
