// The render size rule and the BGRA to RGBA conversion, on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pdf_source/PageImage.h"

namespace {

TEST(PagoraRenderSize, LongerSideGets4096PixelsAtMostTwoPerPoint) {
  struct Case {
    double width, height;
    int pixelsWide, pixelsHigh;
  };
  const Case cases[] = {
      {595.28, 841.89, 1191, 1684},  // A4
      {612, 792, 1224, 1584},        // Letter
      {841.89, 595.28, 1684, 1191},  // A4 landscape
      {3000, 2000, 4096, 2731},
      {3000, 3000, 4096, 4096},
      {2048, 1000, 4096, 2000},
      {10, 0.1, 20, 1},
      {1e9, 1, 4096, 1},
  };
  for (const Case& c : cases) {
    const PixelSize size = RenderSizeFor(c.width, c.height);
    EXPECT_EQ(size.width, c.pixelsWide) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.pixelsHigh) << c.width << " x " << c.height;
  }
}

TEST(PagoraConversion, SwapsRedAndBlueKeepsRowOrderAndDropsRowPadding) {
  // Two rows of two pixels, each row followed by 3 bytes of padding.
  const std::vector<uint8_t> bgra = {1, 2,  3,  4,  5,  6,  7,  8,  0xA5, 0xA5, 0xA5,  //
                                     9, 10, 11, 12, 13, 14, 15, 16, 0xA5, 0xA5, 0xA5};
  std::vector<uint8_t> rgba(16, 0);
  ConvertBgraToRgba(bgra.data(), 11, 2, 2, rgba.data());
  EXPECT_EQ(rgba, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

}  // namespace
