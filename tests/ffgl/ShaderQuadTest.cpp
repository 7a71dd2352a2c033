// ffglex on a real GL context: the shader utility's build and error report, and the quad's
// buffer layout and coverage of the viewport.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"

namespace {

// The raw string opens directly with #version because GLSL wants that directive before any other
// code. Locations 0 and 1 have to match the attribute indices the quad sets up, and the position
// goes out as clip coordinates without a transform.
constexpr const char* kVertexSource = R"(#version 410 core
layout(location = 0) in vec3 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
  gl_Position = vec4(vPosition, 1.0);
  uv = vUV;
})";

// Red and green carry the interpolated texture coordinate, so a pixel's colour tells which part of
// the quad covered it. The uniform feeds the output, which keeps it active and so findable by
// name.
constexpr const char* kFragmentSource = R"(#version 410 core
in vec2 uv;
uniform float blue;
out vec4 fragColor;
void main() { fragColor = vec4(uv, blue, 1.0); })";

// Gives each test its own GL context. The member outlives the test body, so shaders, quads and
// targets local to a test are destroyed while the context still exists.
class Ffglex : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
  }
  std::unique_ptr<host::GlContext> context;
};

GLint Integer(GLenum name) {
  // Starts at -1 so that a query that writes nothing cannot pass for 0, the value the tests expect
  // when nothing is bound.
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

TEST_F(Ffglex, ShaderBuildsCachesUniformsAndFreesEverything) {
  ffglex::FFGLShader shader;
  ASSERT_TRUE(shader.Compile(kVertexSource, kFragmentSource));
  ASSERT_TRUE(shader.IsReady());
  const GLuint first = shader.GetGLID();
  EXPECT_GE(shader.FindUniform("blue"), 0);
  // A repeated lookup has to give the same location as the first, and a name the program lacks
  // gives -1.
  EXPECT_EQ(shader.FindUniform("blue"), shader.FindUniform("blue"));
  EXPECT_EQ(shader.FindUniform("missing"), -1);

  // Building again replaces the program.
  ASSERT_TRUE(shader.Compile(kVertexSource, kFragmentSource));
  // False means the first program's name was deleted and not handed out again. No program is in
  // use here, so GL has no reason to put off the deletion.
  EXPECT_EQ(glIsProgram(first), GL_FALSE);

  const GLuint second = shader.GetGLID();
  shader.FreeGLResources();
  EXPECT_FALSE(shader.IsReady());
  EXPECT_EQ(shader.GetGLID(), 0u);
  EXPECT_EQ(glIsProgram(second), GL_FALSE);
  EXPECT_EQ(shader.FindUniform("blue"), -1);
  // A second release finds the handles already cleared and has to be harmless.
  shader.FreeGLResources();
}

// One pair of sources that must not build, with the text that the printed report has to start
// with.
struct BuildFailure {
  const char* what;
  const char* vertex;
  const char* fragment;
  const char* prefix;
};

// Runs three failing builds: a bad vertex stage, a bad fragment stage, and two good stages that do
// not link. A link error is expected under the fragment prefix, not under one of its own.
TEST_F(Ffglex, BuildErrorsAreReportedOnStandardOutputWithTheStagePrefix) {
  const BuildFailure failures[] = {
      {"vertex compile", "#version 410 core\nvoid main() { undefined(); }", kFragmentSource,
       "Vertex Shader error: "},
      {"fragment compile", kVertexSource, "#version 410 core\nvoid main() { nope = 1; }",
       "Fragment Shader error: "},
      // Both stages compile, but they disagree on the type of "uv".
      {"link", kVertexSource,
       "#version 410 core\nin vec3 uv;\nout vec4 c;\nvoid main() { c = vec4(uv, 1.0); }",
       "Fragment Shader error: "},
  };
  for (const BuildFailure& failure : failures) {
    SCOPED_TRACE(failure.what);
    ffglex::FFGLShader shader;
    // The capture spans the Compile call alone. It has to end before the expectations, because
    // gtest prints its own failures to standard output as well.
    testing::internal::CaptureStdout();
    const bool built = shader.Compile(failure.vertex, failure.fragment);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(built);
    EXPECT_FALSE(shader.IsReady());
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(output.rfind(failure.prefix, 0), 0u) << output;
    // The prefix and the newline alone make size + 1 characters, so at least one more must come
    // from GL. For the 21 characters of "Vertex Shader error: " the output needs 23 or more.
    EXPECT_GT(output.size(), std::string(failure.prefix).size() + 1) << "GL's text is missing";
    EXPECT_EQ(output.back(), '\n');
  }
}

TEST_F(Ffglex, QuadBufferHoldsSixInterleavedVerticesAndLeavesNothingBound) {
  ffglex::FFGLScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  ASSERT_NE(quad.VertexArray(), 0u);
  ASSERT_NE(quad.Buffer(), 0u);
  EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), 0);
  EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING), 0);

  glBindBuffer(GL_ARRAY_BUFFER, quad.Buffer());
  GLint size = 0, usage = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  // Six vertices of five 4-byte floats: 6 x 5 x 4 = 120 bytes, read back below as 30 floats.
  EXPECT_EQ(size, 120);
  EXPECT_EQ(usage, GL_STATIC_DRAW);
  std::vector<GLfloat> data(30);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 120, data.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Each group of five is u, v, x, y, z. The first triangle is top left, top right, bottom left;
  // the second is bottom left, top right, bottom right. Throughout, u is (x + 1) / 2 and v is (y +
  // 1) / 2.
  const std::vector<GLfloat> expected = {
      0, 1, -1, 1,  0, 1, 1, 1, 1, 0, 0, 0, -1, -1, 0,
      0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 0, 1,  -1, 0,
  };
  EXPECT_EQ(data, expected);

  struct Attribute {
    GLuint index;
    GLint components;
    uintptr_t offset;
  };
  // Attribute settings belong to the vertex array object, so it must be bound for the queries
  // below to see them.
  glBindVertexArray(quad.VertexArray());
  // The fields are index, component count and byte offset. Position starts at byte 8, behind the
  // two floats of the texture coordinate, which itself starts at 0.
  for (const Attribute& attribute : {Attribute{0, 3, 8}, Attribute{1, 2, 0}}) {
    SCOPED_TRACE(attribute.index);
    // The start values differ from the expected ones where those are not zero, and normalised
    // starts at 1 because GL_FALSE is expected.
    GLint enabled = 0, components = 0, stride = 0, type = 0, normalised = 1, buffer = 0;
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribiv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(attribute.index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(components, attribute.components);
    // Five floats per vertex, 5 x 4 bytes, from one vertex to the next.
    EXPECT_EQ(stride, 20);
    EXPECT_EQ(type, GL_FLOAT);
    EXPECT_EQ(normalised, GL_FALSE);
    EXPECT_EQ(static_cast<GLuint>(buffer), quad.Buffer());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), attribute.offset);
  }
  glBindVertexArray(0);

  quad.Release();
  EXPECT_EQ(quad.VertexArray(), 0u);
  EXPECT_EQ(quad.Buffer(), 0u);
  // Releasing again and drawing after release both have to be harmless once the handles are 0.
  quad.Release();
  quad.Draw();
}

TEST_F(Ffglex, QuadCoversTheViewportWithTextureOriginBottomLeft) {
  host::OffscreenTarget target;
  ASSERT_TRUE(target.Create(16, 8));
  target.Bind();
  // Blue 1 and alpha 0 are values the draw below does not write: it gives blue 0 and alpha 1. A
  // pixel the quad misses therefore fails the last two checks in the loop.
  glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ffglex::FFGLShader shader;
  ASSERT_TRUE(shader.Compile(kVertexSource, kFragmentSource));
  ffglex::FFGLScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  glUseProgram(shader.GetGLID());
  // glUniform1f writes to the program in use, so it has to follow glUseProgram.
  glUniform1f(shader.FindUniform("blue"), 0.0f);
  quad.Draw();
  glUseProgram(0);
  EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), 0);

  // Each pixel shows the texture coordinate at its centre: u grows to the right, v upwards.
  const std::vector<uint8_t> rgba = target.ReadTopDown();
  ASSERT_EQ(rgba.size(), 16u * 8u * 4u);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 16; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      const uint8_t* pixel = &rgba[static_cast<size_t>(row * 16 + column) * 4];
      // Column 0 gives 0.5 / 16 x 255, about 8, and column 15 gives about 247. The tolerance of 1
      // leaves room for rounding.
      EXPECT_NEAR(pixel[0], (column + 0.5) / 16.0 * 255.0, 1.0);
      // Rows count down from the top while v grows upwards, hence the subtraction: row 0 gives
      // about 239 and row 7 about 16.
      EXPECT_NEAR(pixel[1], (1.0 - (row + 0.5) / 8.0) * 255.0, 1.0);
      EXPECT_EQ(pixel[2], 0) << "not drawn";
      EXPECT_EQ(pixel[3], 255) << "not drawn";
    }
  }
}

}  // namespace
