// The pixel work of a page render that does not need the engine or GL: the render size of a
// page, and the engine's BGRA rows turned into tightly packed RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelSize {
  int width;
  int height;
};

// The longer side gets 4096 pixels, but never more than 2 pixels per point; each side is
// rounded half away from zero and at least 1. `width` and `height` must be finite and > 0.
PixelSize RenderSizeFor(double width, double height);

// Copies `width` x `height` pixels from rows `stride` bytes apart (B, G, R, A) into `rgba`,
// `width` x 4 bytes per row (R, G, B, A). Rows keep their order; bytes past width x 4 in a
// source row are dropped.
void ConvertBgraToRgba(const uint8_t* bgra, size_t stride, int width, int height, uint8_t* rgba);
