// The browser picture: a gradient, accent lines, a frame, the kind's icon and the "QZ" label,
// drawn with clipped rectangles, Bresenham lines and a 5 x 7 bitmap font.
#include "shared/Thumbnail.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Seven rows top first; bit 4 is the leftmost of the five columns.
struct Glyph {
  char character;
  uint8_t rows[7];
};

constexpr Glyph kFont[] = {
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'Z', {31, 1, 2, 4, 8, 16, 31}},
};

const Glyph* FindGlyph(char character) {
  for (const Glyph& glyph : kFont) {
    if (glyph.character == character) return &glyph;
  }
  return nullptr;
}

void Plot(Canvas& canvas, int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= static_cast<int>(canvas.width) || y >= static_cast<int>(canvas.height))
    return;
  canvas.pixels[static_cast<size_t>(y) * canvas.width + static_cast<size_t>(x)] = color;
}

struct Gradient {
  float redBase, redFactor, greenBase, greenFactor, blueBase, blueFactor;
};

void FillGradient(Canvas& canvas, const Gradient& g) {
  for (int y = 0; y < static_cast<int>(canvas.height); ++y) {
    for (int x = 0; x < static_cast<int>(canvas.width); ++x) {
      const float t = static_cast<float>(x + y) / 280.0f;
      const float red = g.redBase + g.redFactor * t;
      const float green = g.greenBase + g.greenFactor * t;
      const float blue = g.blueBase + g.blueFactor * t;
      Plot(canvas, x, y,
           PackColor(static_cast<uint32_t>(red), static_cast<uint32_t>(green),
                     static_cast<uint32_t>(blue)));
    }
  }
}

void DrawFrameAndAccents(Canvas& canvas, uint32_t accent) {
  for (int d = 0; d <= 14; d += 7) DrawLine(canvas, 0, 92 + d, 160, 42 + d, accent);
  const uint32_t frame = PackColor(245, 245, 245);
  FillRect(canvas, 3, 3, 156, 4, frame);
  FillRect(canvas, 3, 115, 156, 116, frame);
  FillRect(canvas, 3, 3, 4, 116, frame);
  FillRect(canvas, 155, 3, 156, 116, frame);
}

void DrawSlidesIcon(Canvas& canvas) {
  const uint32_t white = PackColor(255, 255, 255);
  FillRect(canvas, 43, 10, 117, 90, PackColor(247, 247, 247));
  FillRect(canvas, 52, 19, 108, 78, PackColor(222, 93, 12));
  DrawGlyph(canvas, 'P', 61, 25, 6, white);
  for (int row = 33; row <= 53; row += 10) FillRect(canvas, 88, row, 100, row + 2, white);
  FillRect(canvas, 52, 82, 108, 83, PackColor(207, 208, 211));
}

void DrawDocumentIcon(Canvas& canvas) {
  FillRect(canvas, 48, 10, 112, 89, PackColor(248, 248, 248));
  const uint32_t corner = PackColor(216, 219, 224);
  for (int y = 10; y <= 31; ++y) {
    for (int x = 91; x <= 112; ++x) {
      if (x + y < 135) Plot(canvas, x, y, corner);
    }
  }
  const uint32_t foldEdge = PackColor(195, 198, 204);
  DrawLine(canvas, 91, 10, 91, 32, foldEdge);
  DrawLine(canvas, 91, 32, 113, 32, foldEdge);
  FillRect(canvas, 58, 42, 102, 43, PackColor(208, 210, 214));
  DrawText(canvas, "PDF", 59, 53, 3, PackColor(190, 24, 40));
  const uint32_t textLine = PackColor(217, 219, 222);
  FillRect(canvas, 60, 78, 100, 79, textLine);
  FillRect(canvas, 60, 83, 91, 84, textLine);
}

void DrawLabel(Canvas& canvas) {
  FillRect(canvas, 5, 94, 154, 113, PackColor(12, 12, 17));
  DrawText(canvas, "QZ", 62, 98, 2, PackColor(255, 255, 255));
}

}  // namespace

void FillRect(Canvas& canvas, int x0, int y0, int x1, int y1, uint32_t color) {
  const int left = std::max(x0, 0);
  const int top = std::max(y0, 0);
  const int right = std::min(x1, static_cast<int>(canvas.width) - 1);
  const int bottom = std::min(y1, static_cast<int>(canvas.height) - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) Plot(canvas, x, y, color);
  }
}

void DrawLine(Canvas& canvas, int x0, int y0, int x1, int y1, uint32_t color) {
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int stepX = x0 < x1 ? 1 : -1;
  const int stepY = y0 < y1 ? 1 : -1;
  int error = dx - dy;
  int x = x0;
  int y = y0;
  for (;;) {
    Plot(canvas, x, y, color);
    if (x == x1 && y == y1) return;
    const int e = 2 * error;
    if (e >= -dy) {
      error -= dy;
      x += stepX;
    }
    if (e <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

void DrawGlyph(Canvas& canvas, char character, int x, int y, int scale, uint32_t color) {
  const Glyph* glyph = FindGlyph(character);
  if (glyph == nullptr) return;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 5; ++j) {
      if ((glyph->rows[i] >> (4 - j)) & 1) {
        FillRect(canvas, x + scale * j, y + scale * i, x + scale * (j + 1) - 1,
                 y + scale * (i + 1) - 1, color);
      }
    }
  }
}

void DrawText(Canvas& canvas, const std::string& text, int x, int y, int scale, uint32_t color) {
  int pen = x;
  for (char character : text) {
    DrawGlyph(canvas, character, pen, y, scale, color);
    pen += 6 * scale;
  }
}

std::vector<uint32_t> DrawThumbnail(ThumbnailKind kind) {
  Canvas canvas;
  if (kind == ThumbnailKind::Slides) {
    FillGradient(canvas, {25.0f, 158.0f, 12.0f, 68.0f, 7.0f, 8.0f});
    DrawFrameAndAccents(canvas, PackColor(255, 143, 35));
    DrawSlidesIcon(canvas);
  } else {
    FillGradient(canvas, {22.0f, 128.0f, 8.0f, 12.0f, 18.0f, 25.0f});
    DrawFrameAndAccents(canvas, PackColor(255, 52, 74));
    DrawDocumentIcon(canvas);
  }
  DrawLabel(canvas);
  return std::move(canvas.pixels);
}
