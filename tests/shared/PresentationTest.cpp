// The presentation pass read back from an offscreen target. The source texture's texel at
// column c, row r (row 0 first in memory) is (15 c, 10 r, 77), so a pixel tells which texel
// it shows; NEAREST filtering keeps the read-back exact where the image is scaled.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLGl.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"
#include "shared/Presentation.h"

namespace {

constexpr uint8_t kMarker = 77;

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

constexpr Rgba kBlack{0, 0, 0, 255};

Rgba Texel(int column, int row) {
  return {static_cast<uint8_t>(15 * column), static_cast<uint8_t>(10 * row), kMarker, 255};
}

class Texture {
 public:
  // Every texel the same colour, or the (column, row) pattern when `fill` is null.
  Texture(int width, int height, const Rgba* fill = nullptr, GLint filter = GL_NEAREST) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const Rgba c = fill ? *fill : Texel(column, row);
        uint8_t* texel = &texels[(static_cast<size_t>(row) * width + column) * 4];
        texel[0] = c.r;
        texel[1] = c.g;
        texel[2] = c.b;
        texel[3] = c.a;
      }
    }
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~Texture() { glDeleteTextures(1, &id); }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  GLuint id = 0;
};

// A read-back picture, row 0 at the top.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  Rgba At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  bool operator==(const Picture& o) const { return bytes == o.bytes; }
};

class PresentationTest : public ::testing::Test {
 protected:
  // The context comes with GLEW's entry points loaded.
  static void SetUpTestSuite() { context = host::GlContext::Create(&contextError); }
  static void TearDownTestSuite() { context.reset(); }

  void SetUp() override { ASSERT_NE(context, nullptr) << contextError; }

  // One DrawFitted into a fresh target of the given size.
  static Picture Draw(PresentationVariant variant, const Texture& source, int sourceWidth,
                      int sourceHeight, uint32_t width, uint32_t height, float displayMode,
                      bool flipY = false, const FFViewport* viewport = nullptr) {
    Presentation presentation(variant);
    EXPECT_TRUE(CreatePresentation(presentation));
    host::OffscreenTarget target;
    EXPECT_TRUE(target.Create(width, height));
    target.Bind();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const FFViewport whole{0, 0, width, height};
    DrawFitted(presentation, source.id, sourceWidth, sourceHeight, viewport ? *viewport : whole,
               displayMode, flipY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Picture picture{width, height, target.ReadTopDown()};
    ReleasePresentation(presentation);
    return picture;
  }

  static std::unique_ptr<host::GlContext> context;
  static std::string contextError;
};

std::unique_ptr<host::GlContext> PresentationTest::context;
std::string PresentationTest::contextError;

struct Region {
  uint32_t left, top, right, bottom;  // inclusive, viewport pixels, row 0 at the top
};

struct FitCase {
  const char* name;
  int sourceWidth, sourceHeight;
  uint32_t width, height;
  float displayMode;
  Region image;               // where the image lies; black elsewhere
  int firstColumn, firstRow;  // texel at the image's top-left pixel
  int lastColumn, lastRow;    // texel at the image's bottom-right pixel
};

// Everything outside `image` is black, everything inside shows a texel, and the corners show
// the expected texels (which proves the crop and that page row 0 is at the top).
void ExpectFitted(const Picture& picture, const FitCase& c) {
  size_t wrongOutside = 0;
  size_t wrongInside = 0;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const bool inside =
          x >= c.image.left && x <= c.image.right && y >= c.image.top && y <= c.image.bottom;
      const Rgba pixel = picture.At(x, y);
      if (inside && (pixel.b != kMarker || pixel.a != 255)) ++wrongInside;
      if (!inside && !(pixel == kBlack)) ++wrongOutside;
    }
  }
  EXPECT_EQ(wrongOutside, 0u) << "pixels outside the image that are not black";
  EXPECT_EQ(wrongInside, 0u) << "pixels inside the image that show no texel";
  EXPECT_EQ(picture.At(c.image.left, c.image.top), Texel(c.firstColumn, c.firstRow));
  EXPECT_EQ(picture.At(c.image.right, c.image.bottom), Texel(c.lastColumn, c.lastRow));
}

TEST_F(PresentationTest, PageVariantFitsCropsAndStretches) {
  // 16 x 9 in a square: FIT band 0.21875..0.78125 of the height (rows 14..49 of 64), FULL
  // shows source columns 3.5..12.5. A 17 x 22 page has the aspect of 612 x 792; in 192 x 108
  // (the aspect of 1920 x 1080) FIT makes it 83.45 columns wide from whole column 54 (pixels
  // 54..136: the centre of 137 lies past its edge) and FULL shows page rows 6.2..15.8.
  const FitCase cases[] = {
      {"FIT wide source", 16, 9, 64, 64, 0.0f, {0, 14, 63, 49}, 0, 0, 15, 8},
      {"FULL wide source", 16, 9, 64, 64, 1.0f, {0, 0, 63, 63}, 3, 0, 12, 8},
      {"STRETCH wide source", 16, 9, 64, 64, 2.0f, {0, 0, 63, 63}, 0, 0, 15, 8},
      {"FIT portrait page", 17, 22, 192, 108, 0.0f, {54, 0, 136, 107}, 0, 0, 16, 21},
      {"FULL portrait page", 17, 22, 192, 108, 1.0f, {0, 0, 191, 107}, 0, 6, 16, 15},
      {"STRETCH portrait page", 17, 22, 192, 108, 2.0f, {0, 0, 191, 107}, 0, 0, 16, 21},
      {"FIT from a fractional value", 16, 9, 64, 64, 0.49f, {0, 14, 63, 49}, 0, 0, 15, 8},
      {"FULL from a fractional value", 16, 9, 64, 64, 1.4f, {0, 0, 63, 63}, 3, 0, 12, 8},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Texture source(c.sourceWidth, c.sourceHeight);
    ExpectFitted(Draw(PresentationVariant::Page, source, c.sourceWidth, c.sourceHeight, c.width,
                      c.height, c.displayMode),
                 c);
  }
}

TEST_F(PresentationTest, EqualAspectsGiveTheSamePictureInEveryMode) {
  const Texture source(16, 9);
  const FitCase edgeToEdge{"equal aspects", 16, 9, 64, 36, 0.0f, {0, 0, 63, 35}, 0, 0, 15, 8};
  const Picture fit = Draw(PresentationVariant::Page, source, 16, 9, 64, 36, 0.0f);
  ExpectFitted(fit, edgeToEdge);
  EXPECT_TRUE(Draw(PresentationVariant::Page, source, 16, 9, 64, 36, 1.0f) == fit);
  EXPECT_TRUE(Draw(PresentationVariant::Page, source, 16, 9, 64, 36, 2.0f) == fit);
}

// A page rendered at the size it covers (as the plug-in renders it, sampled LINEAR) lands on
// whole pixels, one pixel per texel, in each mode: no texel is blended with its neighbour.
TEST_F(PresentationTest, PageOfTheSizeItCoversIsDrawnTexelForTexel) {
  struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    float displayMode;
    uint32_t left, top;  // the image's top-left pixel
  };
  // 192 x 108: a 41-column page in FIT starts at column floor(151 / 2); a 51-row one at row
  // floor(57 / 2); FULL and STRETCH pages have the output's size.
  const Case cases[] = {
      {"FIT portrait", 41, 108, 0.0f, 75, 0},
      {"FIT landscape", 192, 51, 0.0f, 0, 28},
      {"FULL", 192, 108, 1.0f, 0, 0},
      {"STRETCH", 192, 108, 2.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Texture source(c.sourceWidth, c.sourceHeight, nullptr, GL_LINEAR);
    const Picture picture = Draw(PresentationVariant::Page, source, c.sourceWidth, c.sourceHeight,
                                 192, 108, c.displayMode);
    size_t wrong = 0;
    for (int row = 0; row < c.sourceHeight; ++row) {
      for (int column = 0; column < c.sourceWidth; ++column) {
        if (!(picture.At(c.left + column, c.top + row) == Texel(column, row))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that are not exactly their texel";
    EXPECT_EQ(picture.At(c.left + c.sourceWidth - 1, c.top + c.sourceHeight - 1),
              Texel(c.sourceWidth - 1, c.sourceHeight - 1));
  }
}

TEST_F(PresentationTest, ZeroSizedViewportCountsAsOnePixelEachWay) {
  // outputSize (1, 1): the one output pixel shows the image, not a division by zero.
  const Texture source(16, 9);
  const FFViewport empty{0, 0, 0, 0};
  const Picture picture =
      Draw(PresentationVariant::Page, source, 16, 9, 64, 64, 0.0f, false, &empty);
  const Rgba first = picture.At(0, 0);
  EXPECT_EQ(first.b, kMarker);
  size_t different = 0;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (!(picture.At(x, y) == first)) ++different;
    }
  }
  EXPECT_EQ(different, 0u);
}

TEST_F(PresentationTest, LiveVariantFlipsOnRequestAndExchangesRedAndBlue) {
  const Texture source(16, 9);
  // Live pixels come out as (B, G, R): the marker lands in red, the column in blue.
  auto live = [](int column, int row) {
    const Rgba t = Texel(column, row);
    return Rgba{t.b, t.g, t.r, t.a};
  };
  const Picture upright = Draw(PresentationVariant::Live, source, 16, 9, 64, 36, 2.0f, false);
  EXPECT_EQ(upright.At(0, 0), live(0, 8));
  EXPECT_EQ(upright.At(63, 35), live(15, 0));
  const Picture flipped = Draw(PresentationVariant::Live, source, 16, 9, 64, 36, 2.0f, true);
  EXPECT_EQ(flipped.At(0, 0), live(0, 0));
  EXPECT_EQ(flipped.At(63, 35), live(15, 8));

  const Rgba red{255, 0, 0, 255};
  const Texture redSource(4, 4, &red);
  const Picture blue = Draw(PresentationVariant::Live, redSource, 4, 4, 8, 8, 0.0f);
  EXPECT_EQ(blue.At(3, 4), (Rgba{0, 0, 255, 255}));

  const FitCase liveFit{"live FIT", 16, 9, 64, 64, 0.0f, {0, 14, 63, 49}, 0, 8, 15, 0};
  const Picture band = Draw(PresentationVariant::Live, source, 16, 9, 64, 64, 0.0f);
  EXPECT_EQ(band.At(10, 13), kBlack);
  EXPECT_EQ(band.At(10, 50), kBlack);
  EXPECT_EQ(band.At(liveFit.image.left, liveFit.image.top), live(0, 8));
  EXPECT_EQ(band.At(liveFit.image.right, liveFit.image.bottom), live(15, 0));
}

TEST_F(PresentationTest, LeavesTheHostsBindingsAsItFoundThemAndProgramZero) {
  Presentation presentation(PresentationVariant::Page);
  ASSERT_TRUE(CreatePresentation(presentation));
  const Texture source(16, 9);
  const Texture hostUnit0(2, 2);
  const Texture hostUnit3(2, 2);
  host::OffscreenTarget target;
  ASSERT_TRUE(target.Create(32, 32));
  target.Bind();
  glViewport(4, 4, 20, 20);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, hostUnit0.id);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, hostUnit3.id);

  DrawFitted(presentation, source.id, 16, 9, FFViewport{4, 4, 20, 20}, 0.0f);

  GLint value = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<GLuint>(value), hostUnit3.id);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<GLuint>(value), hostUnit0.id);
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(static_cast<GLuint>(value), target.Framebuffer());
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 4);
  EXPECT_EQ(viewport[2], 20);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ReleasePresentation(presentation);
}

TEST_F(PresentationTest, ReleaseIsSafeTwiceAndALaterCreateDrawsAgain) {
  Presentation presentation(PresentationVariant::Live);
  ReleasePresentation(presentation);
  ASSERT_TRUE(CreatePresentation(presentation));
  EXPECT_NE(presentation.textureLocation, -1);
  EXPECT_NE(presentation.imageSizeLocation, -1);
  EXPECT_NE(presentation.outputSizeLocation, -1);
  EXPECT_NE(presentation.fitModeLocation, -1);
  EXPECT_NE(presentation.flipYLocation, -1);
  ReleasePresentation(presentation);
  ReleasePresentation(presentation);
  EXPECT_EQ(presentation.shader.GetGLID(), 0u);
  EXPECT_EQ(presentation.quad.VertexArray(), 0u);
  EXPECT_EQ(presentation.quad.Buffer(), 0u);
  EXPECT_EQ(presentation.textureLocation, -1);

  ASSERT_TRUE(CreatePresentation(presentation));
  const Texture source(16, 9);
  host::OffscreenTarget target;
  ASSERT_TRUE(target.Create(16, 9));
  target.Bind();
  DrawFitted(presentation, source.id, 16, 9, FFViewport{0, 0, 16, 9}, 2.0f, true);
  const std::vector<uint8_t> pixels = target.ReadTopDown();
  EXPECT_EQ(pixels[0], kMarker);
  ReleasePresentation(presentation);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
