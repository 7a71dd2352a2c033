// The fit-mode presentation pass: one program and one quad that draw a source texture over
// the host's viewport in FIT, FULL or STRETCH. The page variant samples the page upright;
// the live variant can flip and exchanges red and blue (its frames hold BGRA bytes).
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLGl.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

enum class FitMode { FIT = 0, FULL = 1, STRETCH = 2 };

// "Display Mode" value to a mode: +0.5, truncate toward zero, clamp to 0..2; NaN gives FIT.
FitMode FitModeFromValue(float value);

// Where the page variant draws an image, in output pixels from the output's bottom-left corner:
// the fitted size, and the corner centred on whole pixels. An image of the size it covers
// is drawn at exactly its own size, one pixel per texel.
struct ImagePlacement {
  double left;
  double bottom;
  double width;
  double height;
};

ImagePlacement PlaceImage(int imageWidth, int imageHeight, uint32_t outputWidth,
                          uint32_t outputHeight, FitMode mode);

enum class PresentationVariant { Page, Live };

struct Presentation {
  explicit Presentation(PresentationVariant variant) : variant(variant) {}

  PresentationVariant variant;
  ffglex::FFGLShader shader;
  ffglex::FFGLScreenQuad quad;
  GLint textureLocation = -1;  // "pdfTexture" or "liveTexture"
  GLint imageSizeLocation = -1;
  GLint outputSizeLocation = -1;
  GLint fitModeLocation = -1;
  GLint flipYLocation = -1;        // live variant only
  GLint imageOriginLocation = -1;  // page variant only
  GLint imageExtentLocation = -1;  // page variant only
};

// Builds program and quad and looks up the uniforms; false when either cannot be built.
bool CreatePresentation(Presentation& presentation);

// Draws `texture` (imageWidth x imageHeight) into the current framebuffer; restores the
// active unit and its 2D binding, leaves program 0 in use and nothing else changed.
void DrawFitted(Presentation& presentation, GLuint texture, int imageWidth, int imageHeight,
                const FFViewport& viewport, float displayMode, bool flipY = false);

void ReleasePresentation(Presentation& presentation);
