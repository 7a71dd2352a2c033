// The 160 x 120 browser picture of each plug-in, drawn in code at module load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kThumbnailWidth = 160;
constexpr uint32_t kThumbnailHeight = 120;

enum class ThumbnailKind { Slides, Document };

// Red in bits 31-24, green 23-16, blue 15-8, alpha 7-0; each component modulo 256.
constexpr uint32_t PackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return ((r & 0xFFu) << 24) | ((g & 0xFFu) << 16) | ((b & 0xFFu) << 8) | (a & 0xFFu);
}

// A picture being drawn; every primitive clips to it.
struct Canvas {
  uint32_t width = kThumbnailWidth;
  uint32_t height = kThumbnailHeight;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kThumbnailWidth * kThumbnailHeight);
};

void FillRect(Canvas& canvas, int x0, int y0, int x1, int y1, uint32_t color);
void DrawLine(Canvas& canvas, int x0, int y0, int x1, int y1, uint32_t color);
void DrawGlyph(Canvas& canvas, char character, int x, int y, int scale, uint32_t color);
void DrawText(Canvas& canvas, const std::string& text, int x, int y, int scale, uint32_t color);

// The 19200 pixels, row 0 at the top.
std::vector<uint32_t> DrawThumbnail(ThumbnailKind kind);
