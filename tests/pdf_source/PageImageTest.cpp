// The render layout and the BGRA to RGBA conversion, on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pdf_render/PageImage.h"

namespace {

TEST(PagoraRenderLayout, PageCoversTheOutputAsItIsShownInEachMode) {
  struct Case {
    const char* what;
    double width, height;
    RenderTarget target;
    RenderLayout layout;
  };
  constexpr int kFit = 0, kFull = 1, kStretch = 2;
  const Case cases[] = {
      {"A4 FIT at 1080p", 595.28, 841.89, {1920, 1080, kFit, 8192}, {{764, 1080}, 0, 0, 764, 1080}},
      {"A4 FULL at 1080p: the visible band only",
       595.28,
       841.89,
       {1920, 1080, kFull, 8192},
       {{1920, 1080}, 0, -817, 1920, 2715}},
      {"A4 STRETCH at 1080p",
       595.28,
       841.89,
       {1920, 1080, kStretch, 8192},
       {{1920, 1080}, 0, 0, 1920, 1080}},
      {"A4 FIT at 2160p",
       595.28,
       841.89,
       {3840, 2160, kFit, 8192},
       {{1527, 2160}, 0, 0, 1527, 2160}},
      {"A4 FULL at 2160p",
       595.28,
       841.89,
       {3840, 2160, kFull, 8192},
       {{3840, 2160}, 0, -1635, 3840, 5431}},
      // Fitted sizes that are not whole pixels: the bitmap has the rounded size, which the
      // presentation pass draws one pixel per pixel.
      {"Letter FIT at 1080p: 834.5 columns",
       612,
       792,
       {1920, 1080, kFit, 8192},
       {{835, 1080}, 0, 0, 835, 1080}},
      {"Letter FIT at 2160p: 1669.1 columns",
       612,
       792,
       {3840, 2160, kFit, 8192},
       {{1669, 2160}, 0, 0, 1669, 2160}},
      {"a wide page in FIT covers the width: 595.2 rows",
       1000,
       310,
       {1920, 1080, kFit, 8192},
       {{1920, 595}, 0, 0, 1920, 595}},
      {"Letter FULL at 2160p",
       612,
       792,
       {3840, 2160, kFull, 8192},
       {{3840, 2160}, 0, -1404, 3840, 4969}},
      {"Letter FULL at 1080p",
       612,
       792,
       {1920, 1080, kFull, 8192},
       {{1920, 1080}, 0, -702, 1920, 2485}},
      {"same aspect as the output",
       1920,
       1080,
       {1920, 1080, kFit, 8192},
       {{1920, 1080}, 0, 0, 1920, 1080}},
      {"at most the longest side",
       3000,
       3000,
       {16384, 16384, kFit, 8192},
       {{8192, 8192}, 0, 0, 8192, 8192}},
      {"FULL scaled down to the longest side",
       100,
       100,
       {10000, 5000, kFull, 4096},
       {{4096, 2048}, 0, -1024, 4096, 4096}},
      {"a sliver keeps a row", 10, 0.1, {1920, 1080, kFit, 8192}, {{1920, 19}, 0, 0, 1920, 19}},
      {"an output of no pixels", 200, 100, {0, 0, kFit, 8192}, {{1, 1}, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderLayout layout = RenderLayoutFor(c.width, c.height, c.target);
    EXPECT_EQ(layout.bitmap.width, c.layout.bitmap.width);
    EXPECT_EQ(layout.bitmap.height, c.layout.bitmap.height);
    EXPECT_EQ(layout.startX, c.layout.startX);
    EXPECT_EQ(layout.startY, c.layout.startY);
    EXPECT_EQ(layout.sizeX, c.layout.sizeX);
    EXPECT_EQ(layout.sizeY, c.layout.sizeY);
  }
}

}  // namespace
