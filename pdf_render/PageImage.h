// Where and how large a page is rendered for the output it is shown on: shared by the plug-in
// (what it asks for) and the render program (what it renders).
#pragma once

struct PixelSize {
  int width;
  int height;
};

// What a page is rendered for: the output it is shown on, in pixels, the display mode
// (0 FIT, 1 FULL, 2 STRETCH) and the longest side a texture may have.
struct RenderTarget {
  int width = 1;
  int height = 1;
  int fitMode = 0;
  int longestSide = 8192;

  bool operator==(const RenderTarget& o) const {
    return width == o.width && height == o.height && fitMode == o.fitMode &&
           longestSide == o.longestSide;
  }
  bool operator!=(const RenderTarget& o) const { return !(*this == o); }
};

// A render: the bitmap's size, and where the whole page lies on it (the render call's start
// and size arguments; in FULL the page is larger than the bitmap, which holds its visible part).
struct RenderLayout {
  PixelSize bitmap;
  int startX;
  int startY;
  int sizeX;
  int sizeY;
};

// The page at the size it covers on the output in the target's mode: FIT the whole page within
// the output, STRETCH the output's size, FULL only the visible part of the page scaled to cover
// the output. At most `longestSide` pixels per side (the page scaled down to fit); each side
// at least 1. `width` and `height` are the page's in points, finite and > 0.
RenderLayout RenderLayoutFor(double width, double height, const RenderTarget& target);
