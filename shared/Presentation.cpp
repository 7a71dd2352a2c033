// The presentation pass: program and quad built in InitGL, one draw per frame that leaves
// the host's bindings as it found them, released in DeInitGL.
#include "shared/Presentation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace {

constexpr const char* kVertexStage = R"(#version 410 core
layout(location = 0) in vec3 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

void main() {
  gl_Position = vec4(vPosition, 1.0);
  uv = vUV;
}
)";

// Both variants: a point of the image (0..1 across and up); outside 0..1 is off the image.
constexpr const char* kImageStage = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform vec2 imageSize;
uniform vec2 outputSize;

bool OffImage(vec2 p) {
  return p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0;
}
)";

// The live variant: where this fragment falls in the frame, fitted by the mode.
constexpr const char* kFitStage = R"(
uniform int fitMode;

vec2 FittedPoint() {
  float imageAspect = imageSize.x / max(imageSize.y, 1.0);
  float outputAspect = outputSize.x / max(outputSize.y, 1.0);
  vec2 scale = vec2(1.0, 1.0);
  if (fitMode == 0) {
    if (imageAspect > outputAspect) {
      scale.y = outputAspect / imageAspect;
    } else {
      scale.x = imageAspect / outputAspect;
    }
  } else if (fitMode == 1) {
    if (imageAspect > outputAspect) {
      scale.x = imageAspect / outputAspect;
    } else {
      scale.y = outputAspect / imageAspect;
    }
  }
  return (uv - 0.5) / scale + 0.5;
}
)";

// The page lies where the host placed it, in output pixels from the bottom-left corner. A page
// rendered for this output is drawn at its own size on whole pixels: each pixel shows exactly
// one of the engine's. Page rows lie top to bottom in the texture: row 0 shows at the top.
constexpr const char* kPageMain = R"(
uniform sampler2D pdfTexture;
uniform vec2 imageOrigin;
uniform vec2 imageExtent;

void main() {
  vec2 pixel = floor(uv * outputSize) + 0.5;
  vec2 p = (pixel - imageOrigin) / imageExtent;
  if (OffImage(p)) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  if (imageExtent == imageSize) {
    ivec2 texel = ivec2(pixel - imageOrigin);
    fragColor = texelFetch(pdfTexture, ivec2(texel.x, int(imageSize.y) - 1 - texel.y), 0);
    return;
  }
  fragColor = texture(pdfTexture, vec2(p.x, 1.0 - p.y));
}
)";

// Live frames hold B, G, R, A bytes: red and blue change places.
constexpr const char* kLiveMain = R"(
uniform sampler2D liveTexture;
uniform int flipY;

void main() {
  vec2 p = FittedPoint();
  if (OffImage(p)) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec2 at = flipY != 0 ? vec2(p.x, 1.0 - p.y) : p;
  fragColor = texture(liveTexture, at).bgra;
}
)";

void ForgetLocations(Presentation& presentation) {
  presentation.textureLocation = -1;
  presentation.imageSizeLocation = -1;
  presentation.outputSizeLocation = -1;
  presentation.fitModeLocation = -1;
  presentation.flipYLocation = -1;
  presentation.imageOriginLocation = -1;
  presentation.imageExtentLocation = -1;
}

}  // namespace

ImagePlacement PlaceImage(int imageWidth, int imageHeight, uint32_t outputWidth,
                          uint32_t outputHeight, FitMode mode) {
  const double outW = std::max<uint32_t>(outputWidth, 1);
  const double outH = std::max<uint32_t>(outputHeight, 1);
  const double imageW = std::max(imageWidth, 1);
  const double imageH = std::max(imageHeight, 1);
  double width = outW;
  double height = outH;
  // The image keeps its aspect: across the whole output (wider than the output in FIT, taller
  // in FULL) or down it. A page rendered for this output has its own size in both branches.
  const bool wider = imageW * outH > imageH * outW;
  if ((mode == FitMode::FIT && wider) || (mode == FitMode::FULL && !wider)) {
    height = outW * imageH / imageW;
  } else if (mode != FitMode::STRETCH) {
    width = outH * imageW / imageH;
  }
  // Centred, the corner on whole pixels; from the top, as the page is read.
  const double left = std::floor((outW - width) / 2);
  const double top = std::floor((outH - height) / 2);
  return {left, outH - top - height, width, height};
}

FitMode FitModeFromValue(float value) {
  // Truncation toward zero of value + 0.5, clamped to 0..2, decided on the float so that
  // NaN and values beyond int range convert nothing.
  const float shifted = value + 0.5f;
  if (!(shifted >= 1.0f)) return FitMode::FIT;
  if (shifted < 2.0f) return FitMode::FULL;
  return FitMode::STRETCH;
}

bool CreatePresentation(Presentation& presentation) {
  const bool live = presentation.variant == PresentationVariant::Live;
  const std::string fragmentStage =
      std::string(kImageStage) + (live ? std::string(kFitStage) + kLiveMain : kPageMain);
  if (!presentation.shader.Compile(kVertexStage, fragmentStage.c_str())) return false;
  if (!presentation.quad.Initialise()) {
    ReleasePresentation(presentation);
    return false;
  }
  // Looked up once here: the frame pass only uses the stored locations.
  ffglex::ScopedShaderBinding program(presentation.shader.GetGLID());
  presentation.textureLocation =
      presentation.shader.FindUniform(live ? "liveTexture" : "pdfTexture");
  presentation.imageSizeLocation = presentation.shader.FindUniform("imageSize");
  presentation.outputSizeLocation = presentation.shader.FindUniform("outputSize");
  presentation.fitModeLocation = presentation.shader.FindUniform("fitMode");
  presentation.flipYLocation = live ? presentation.shader.FindUniform("flipY") : -1;
  presentation.imageOriginLocation = live ? -1 : presentation.shader.FindUniform("imageOrigin");
  presentation.imageExtentLocation = live ? -1 : presentation.shader.FindUniform("imageExtent");
  return true;
}

void DrawFitted(Presentation& presentation, GLuint texture, int imageWidth, int imageHeight,
                const FFViewport& viewport, float displayMode, bool flipY) {
  GLint savedUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &savedUnit);
  glActiveTexture(GL_TEXTURE0);
  GLint savedTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  {
    ffglex::ScopedShaderBinding program(presentation.shader.GetGLID());
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(presentation.textureLocation, 0);
    glUniform2f(presentation.imageSizeLocation, static_cast<float>(imageWidth),
                static_cast<float>(imageHeight));
    const uint32_t outputWidth = std::max<uint32_t>(viewport.width, 1);
    const uint32_t outputHeight = std::max<uint32_t>(viewport.height, 1);
    glUniform2f(presentation.outputSizeLocation, static_cast<float>(outputWidth),
                static_cast<float>(outputHeight));
    const FitMode mode = FitModeFromValue(displayMode);
    if (presentation.variant == PresentationVariant::Live) {
      glUniform1i(presentation.fitModeLocation, static_cast<GLint>(mode));
      glUniform1i(presentation.flipYLocation, flipY ? 1 : 0);
    } else {
      const ImagePlacement placement =
          PlaceImage(imageWidth, imageHeight, outputWidth, outputHeight, mode);
      glUniform2f(presentation.imageOriginLocation, static_cast<float>(placement.left),
                  static_cast<float>(placement.bottom));
      glUniform2f(presentation.imageExtentLocation, static_cast<float>(placement.width),
                  static_cast<float>(placement.height));
    }
    presentation.quad.Draw();
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
  glActiveTexture(static_cast<GLenum>(savedUnit));
}

void ReleasePresentation(Presentation& presentation) {
  presentation.shader.FreeGLResources();
  presentation.quad.Release();
  ForgetLocations(presentation);
}
