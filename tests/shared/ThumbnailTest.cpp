// The browser pictures at the pixels that show each drawing step, and the font's spacing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/Thumbnail.h"

namespace {

struct PixelCase {
  ThumbnailKind kind;
  int x, y;
  uint32_t r, g, b;
  const char* what;
};

uint32_t PixelAt(const std::vector<uint32_t>& picture, int x, int y) {
  return picture[static_cast<size_t>(y) * kThumbnailWidth + static_cast<size_t>(x)];
}

TEST(DrawThumbnail, BothPicturesAreOpaqueAndFullSize) {
  for (ThumbnailKind kind : {ThumbnailKind::Slides, ThumbnailKind::Document}) {
    const std::vector<uint32_t> picture = DrawThumbnail(kind);
    ASSERT_EQ(picture.size(), 19200u);
    size_t translucent = 0;
    for (uint32_t pixel : picture) translucent += (pixel & 0xFFu) != 0xFFu;
    EXPECT_EQ(translucent, 0u);
  }
}

TEST(DrawThumbnail, PaintsEachStepWhereItBelongs) {
  constexpr auto S = ThumbnailKind::Slides;
  constexpr auto D = ThumbnailKind::Document;
  const PixelCase cases[] = {
      {S, 0, 0, 25, 12, 7, "gradient top left"},
      {D, 0, 0, 22, 8, 18, "gradient top left"},
      {S, 159, 119, 181, 79, 14, "gradient bottom right"},
      {D, 159, 119, 149, 19, 42, "gradient bottom right"},
      {S, 2, 2, 27, 12, 7, "gradient outside the frame"},
      {D, 2, 2, 23, 8, 18, "gradient outside the frame"},
      {S, 157, 117, 179, 78, 14, "gradient outside the frame"},
      {D, 157, 117, 147, 19, 42, "gradient outside the frame"},
      {S, 3, 3, 245, 245, 245, "frame"},
      {D, 3, 3, 245, 245, 245, "frame"},
      {S, 156, 116, 245, 245, 245, "frame"},
      {D, 156, 116, 245, 245, 245, "frame"},
      {S, 0, 92, 255, 143, 35, "accent line start"},
      {D, 0, 106, 255, 52, 74, "third accent line start"},
      {S, 159, 42, 255, 143, 35, "accent line, last column inside"},
      {S, 43, 10, 247, 247, 247, "card"},
      {S, 52, 19, 222, 93, 12, "panel"},
      {S, 61, 25, 255, 255, 255, "glyph P, first block"},
      {S, 90, 66, 222, 93, 12, "glyph P, unset bottom right block"},
      {S, 66, 66, 255, 255, 255, "glyph P, stem bottom"},
      {S, 100, 55, 255, 255, 255, "third bar"},
      {S, 100, 56, 222, 93, 12, "below the third bar"},
      {S, 108, 83, 207, 208, 211, "base line"},
      {D, 48, 10, 248, 248, 248, "page"},
      {D, 112, 31, 248, 248, 248, "page, outside the corner triangle"},
      {D, 100, 20, 216, 219, 224, "folded corner"},
      {D, 91, 20, 195, 198, 204, "fold edge"},
      {D, 113, 32, 195, 198, 204, "fold edge end, beside the page"},
      {D, 58, 42, 208, 210, 214, "rule"},
      {D, 59, 53, 190, 24, 40, "P of PDF"},
      {D, 77, 53, 190, 24, 40, "D of PDF"},
      {D, 109, 53, 190, 24, 40, "F of PDF, top right"},
      {D, 110, 53, 248, 248, 248, "after the F"},
      {D, 91, 84, 217, 219, 222, "second text line end"},
      {S, 5, 94, 12, 12, 17, "label strip"},
      {D, 154, 113, 12, 12, 17, "label strip"},
      {S, 62, 98, 12, 12, 17, "Q, unset top left"},
      {S, 64, 98, 255, 255, 255, "Q, top"},
      {D, 74, 98, 255, 255, 255, "Z, top left"},
      {D, 83, 111, 255, 255, 255, "Z, bottom right"},
  };
  const std::vector<uint32_t> slides = DrawThumbnail(S);
  const std::vector<uint32_t> document = DrawThumbnail(D);
  for (const PixelCase& c : cases) {
    const std::vector<uint32_t>& picture = c.kind == S ? slides : document;
    EXPECT_EQ(PixelAt(picture, c.x, c.y), PackColor(c.r, c.g, c.b))
        << (c.kind == S ? "slides " : "document ") << c.what << " at (" << c.x << ", " << c.y
        << ")";
  }
}

TEST(DrawText, LeavesAGapForACharacterOutsideTheFont) {
  Canvas canvas;
  const uint32_t ink = PackColor(1, 2, 3);
  DrawText(canvas, "PxD", 10, 20, 2, ink);
  auto inked = [&](int x, int y) { return PixelAt(canvas.pixels, x, y) == ink; };
  EXPECT_TRUE(inked(10, 20));
  EXPECT_TRUE(inked(17, 21));
  EXPECT_FALSE(inked(18, 20));
  for (int x = 20; x < 34; ++x) {
    for (int y = 20; y < 34; ++y) EXPECT_FALSE(inked(x, y)) << x << ", " << y;
  }
  EXPECT_TRUE(inked(34, 20));
  EXPECT_FALSE(inked(42, 20));
}

TEST(DrawLine, IncludesBothEndsAndClipsToThePicture) {
  Canvas canvas;
  const uint32_t ink = PackColor(9, 9, 9);
  DrawLine(canvas, -5, 2, 170, 2, ink);
  DrawLine(canvas, 7, 30, 7, 25, ink);
  int row2 = 0;
  for (int x = 0; x < 160; ++x) row2 += PixelAt(canvas.pixels, x, 2) == ink;
  EXPECT_EQ(row2, 160);
  for (int y = 25; y <= 30; ++y) EXPECT_EQ(PixelAt(canvas.pixels, 7, y), ink) << y;
  EXPECT_NE(PixelAt(canvas.pixels, 7, 24), ink);
  EXPECT_NE(PixelAt(canvas.pixels, 7, 31), ink);
}

}  // namespace
