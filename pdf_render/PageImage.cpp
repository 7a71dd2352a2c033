// Where and how large a page is rendered for its output.
#include "pdf_render/PageImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds a page's scaled size in FULL (whose bitmap stays within the output), so that no
// conversion overflows whatever sizes an engine reports.
constexpr double kLargestPageSide = double{1 << 24};

int PixelsFor(double length) {
  return std::max(1, static_cast<int>(std::round(std::min(length, kLargestPageSide))));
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
