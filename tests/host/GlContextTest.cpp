// The host's own GL context and offscreen target: a real 4.1 core context (GLX under Xvfb,
// WGL under Wine) and a read-back whose row 0 is the top of the picture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "host/GlContext.h"
#include "host/OffscreenTarget.h"

namespace {

// Creates a context for each test and keeps it until the test's own targets are gone. A failed
// assertion in SetUp makes gtest skip the test body.
class GlContextTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_TRUE(context) << error;
  }
  std::unique_ptr<host::GlContext> context;
};

TEST_F(GlContextTest, IsAnOpenGl41CoreContext) {
  GLint major = 0;
  GLint minor = 0;
  GLint profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Folds the version into one number, so 4.1 gives 41 and 4.6 gives 46, and any later version
  // passes too.
  EXPECT_GE(major * 10 + minor, 41);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(context->MakeCurrent());
  // Also catches an error left pending by creating the context or making it current.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlContextTest, TargetReadsBackTopRowFirst) {
  host::OffscreenTarget target;
  ASSERT_TRUE(target.Create(8, 6));
  target.Bind();
  GLint viewport[4] = {};
  // Bind is expected to set the viewport to the target's size as well as bind the framebuffer.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 8);
  EXPECT_EQ(viewport[3], 6);

  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // GL rows 4 and 5 are the top two rows of the picture.
  glEnable(GL_SCISSOR_TEST);
  // The scissor box is x, y, width, height from the bottom left, and glClear respects it, so the
  // green clear leaves the lower four rows red.
  glScissor(0, 4, 8, 2);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  const std::vector<uint8_t> pixels = target.ReadTopDown();
  ASSERT_EQ(pixels.size(), 8u * 6 * 4);
  const std::vector<uint8_t> green = {0, 255, 0, 255};
  const std::vector<uint8_t> red = {255, 0, 0, 255};
  for (size_t row = 0; row < 6; ++row) {
    // Picks the last pixel of each row, at row x 32 + 28; row 2 starts at byte 92. A wrong row
    // length would shift it.
    const auto pixel = pixels.begin() + static_cast<ptrdiff_t>(row * 8 * 4 + 7 * 4);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), row < 2 ? green : red) << "row " << row;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlContextTest, TargetRefusesAnEmptySizeAndKeepsTheCallersBinding) {
  host::OffscreenTarget target;
  EXPECT_FALSE(target.Create(0, 4));
  EXPECT_EQ(target.Framebuffer(), 0u);

  host::OffscreenTarget callers;
  ASSERT_TRUE(callers.Create(2, 2));
  callers.Bind();
  // The target that refused the empty size is used again here, and creating it must put back the
  // caller's framebuffer.
  ASSERT_TRUE(target.Create(4, 4));
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), callers.Framebuffer());
  // The pixels are dropped; what counts is that reading restores the read binding.
  target.ReadTopDown();
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), callers.Framebuffer());
}

}  // namespace
