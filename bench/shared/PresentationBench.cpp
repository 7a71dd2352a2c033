// One steady frame of the presentation pass: CPU time per DrawFitted and the heap allocations
// it makes: the calls made on the benchmark's thread while the frame loop runs (the GL
// driver's included).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/AllocationCounter.h"
#include "ffgl/FFGLGl.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"
#include "shared/Presentation.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// A host's render state: context (GLEW loaded), its framebuffer, a source texture. One per
// process: Xvfb may refuse a display connection opened right after one was closed.
struct Stage {
  std::unique_ptr<host::GlContext> context;
  host::OffscreenTarget target;
  GLuint texture = 0;
  std::string error;
  bool ready = false;

  Stage() { ready = Create(); }
  ~Stage() {
    if (texture != 0) glDeleteTextures(1, &texture);
  }

  bool Create() {
    context = host::GlContext::Create(&error);
    if (!context) return false;
    if (!target.Create(kWidth, kHeight)) {
      error = "offscreen target failed";
      return false;
    }
    std::vector<uint8_t> texels(static_cast<size_t>(kWidth) * kHeight * 4, 200);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(kWidth),
                 static_cast<GLsizei>(kHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

void BM_DrawFitted(benchmark::State& state, PresentationVariant variant) {
  Stage& stage = TheStage();
  if (!stage.ready) {
    state.SkipWithError(stage.error.c_str());
    return;
  }
  stage.target.Bind();
  Presentation presentation(variant);
  if (!CreatePresentation(presentation)) {
    state.SkipWithError("CreatePresentation failed");
    return;
  }
  const FFViewport viewport{0, 0, kWidth, kHeight};
  // A 4:3 source in FIT: the fit branch, black bars and sampling all take part.
  DrawFitted(presentation, stage.texture, 1440, 1080, viewport, 0.0f, true);
  glFinish();

  bench_support::AllocationCounts allocations;
  {
    const bench_support::CountAllocationsOnThisThread counting(allocations);
    for (auto _ : state) {
      DrawFitted(presentation, stage.texture, 1440, 1080, viewport, 0.0f, true);
    }
  }
  glFinish();

  // new: every C++ allocation on this thread (ours and the kit's); malloc: every C allocation
  // on this thread, the GL driver's work inside the draw call included.
  state.counters["new_per_frame"] = benchmark::Counter(static_cast<double>(allocations.newCalls),
                                                       benchmark::Counter::kAvgIterations);
  state.counters["malloc_per_frame"] = benchmark::Counter(
      static_cast<double>(allocations.mallocCalls), benchmark::Counter::kAvgIterations);
  ReleasePresentation(presentation);
}

BENCHMARK_CAPTURE(BM_DrawFitted, page, PresentationVariant::Page);
BENCHMARK_CAPTURE(BM_DrawFitted, live, PresentationVariant::Live);

}  // namespace

BENCHMARK_MAIN();
