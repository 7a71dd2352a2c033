// The delivered plug-in on real PDFs in the headless host (1920 x 1080, FIT): layers that jump
// at once to a heavy page that nothing prepared (issue5567.pdf page 1) against one layer alone,
// a jump to a page of tracemonkey.pdf that is no neighbour of the shown one against a whole
// pdftoppm process at the same size, and DeInitGL while the heavy page renders.
// Needs a display (Xvfb) and the corpus (bench/pdf_source/fetch-corpus.sh --npm-only). The
// plug-in runs beside a counting engine that passes every call on to the delivered engine (real
// PDFium, or the poppler stand-in without it). A page counts as shown in the first frame whose
// picture differs from the last one; reading the picture back costs readback_ms a frame.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/GlContext.h"
#include "host/PluginHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

const std::string kTracemonkey = std::string(PDF_CORPUS_DIR) + "/pdf-viewer/tracemonkey.pdf";
const std::string kHeavy = std::string(PDF_CORPUS_DIR) + "/pdf-viewer/issue5567.pdf";

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct Layer {
  std::unique_ptr<host::Instance> instance;
  std::vector<uint8_t> shown;  // the picture of the last frame

  // Makes a frame; true when its picture differs from the last frame's.
  bool FrameChanged() {
    instance->ProcessFrame();
    host::Picture picture = instance->ReadOutput();
    const bool changed = picture.rgba != shown;
    shown = std::move(picture.rgba);
    return changed;
  }
};

struct Host {
  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;

  bool Start(benchmark::State& state) {
    if (!Exists(kTracemonkey) || !Exists(kHeavy)) {
      state.SkipWithError("no corpus: run bench/pdf_source/fetch-corpus.sh --npm-only");
      return false;
    }
    std::string error;
    context = host::GlContext::Create(&error);
    if (context) plugin = host::Plugin::Load(BENCH_PLUGIN, &error);
    if (!plugin || !plugin->Initialise()) {
      state.SkipWithError(("cannot run the plug-in: " + error).c_str());
      return false;
    }
    return true;
  }

  // A layer in FIT showing `page` of `path` with its neighbours prepared (frames for a second
  // after the page arrived); null when nothing arrives within a minute.
  std::unique_ptr<Layer> Showing(const std::string& path, int page) {
    auto layer = std::make_unique<Layer>();
    layer->instance = plugin->Instantiate(kWidth, kHeight);
    if (!layer->instance) return nullptr;
    layer->FrameChanged();
    layer->instance->SetText("PDF File", path);
    layer->instance->SetValue("Page", static_cast<float>(page));
    const Clock::time_point start = Clock::now();
    while (!layer->FrameChanged()) {
      if (Clock::now() - start > std::chrono::minutes(1)) return nullptr;
    }
    const Clock::time_point arrived = Clock::now();
    while (Clock::now() - arrived < std::chrono::seconds(1)) layer->FrameChanged();
    return layer;
  }
};

// Frames of every layer until each one's picture changed; the milliseconds until the last one
// did, or -1 after a minute.
double UntilAllChanged(std::vector<std::unique_ptr<Layer>>& layers, Clock::time_point start) {
  std::vector<bool> changed(layers.size(), false);
  double slowest = 0;
  while (std::find(changed.begin(), changed.end(), false) != changed.end()) {
    if (Clock::now() - start > std::chrono::minutes(1)) return -1;
    for (size_t i = 0; i < layers.size(); ++i) {
      if (layers[i]->FrameChanged() && !changed[i]) {
        changed[i] = true;
        slowest = MillisecondsSince(start);
      }
    }
  }
  return slowest;
}

// N layers show tracemonkey.pdf; in one host frame each is given issue5567.pdf: the time until
// the slowest one shows its page.
void BM_LayersJumpToAHeavyPage(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state)) return;
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Layer>> layers;
    for (int64_t i = 0; i < state.range(0); ++i) {
      layers.push_back(hosted.Showing(kTracemonkey, 1));
      if (!layers.back()) return state.SkipWithError("tracemonkey.pdf did not show");
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    for (auto& layer : layers) layer->instance->SetText("PDF File", kHeavy);
    const double elapsed = UntilAllChanged(layers, start);
    if (elapsed < 0) return state.SkipWithError("the heavy page did not show within a minute");
    slowest = std::max(slowest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
    state.PauseTiming();
    layers.clear();
    state.ResumeTiming();
  }
  state.counters["slowest_ms"] = slowest;
  state.SetLabel(std::to_string(state.range(0)) + " layer(s), issue5567.pdf page 1");
}
BENCHMARK(BM_LayersJumpToAHeavyPage)
    ->Arg(1)
    ->Arg(3)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From tracemonkey.pdf page 1 (pages 2 and 14 prepared) to page 8: the time until it shows.
void BM_JumpToAnUnpreparedPage(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state)) return;
  double readback = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Layer>> layers;
    layers.push_back(hosted.Showing(kTracemonkey, 1));
    if (!layers.back()) return state.SkipWithError("tracemonkey.pdf did not show");
    const Clock::time_point readStart = Clock::now();
    layers.back()->FrameChanged();
    readback = MillisecondsSince(readStart);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    layers.back()->instance->SetValue("Page", 8);
    const double elapsed = UntilAllChanged(layers, start);
    if (elapsed < 0) return state.SkipWithError("page 8 did not show within a minute");
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["readback_ms"] = readback;
  state.SetLabel("tracemonkey.pdf page 1 to 8, 835 x 1080");
}
BENCHMARK(BM_JumpToAnUnpreparedPage)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same page as a whole pdftoppm process at the same size (poppler-utils).
void BM_PdftoppmSamePage(benchmark::State& state) {
  if (!Exists(kTracemonkey)) return state.SkipWithError("no corpus: run fetch-corpus.sh");
  const std::string out = std::string(BENCH_OUTPUT_DIR) + "/pdftoppm-page";
  const std::string command = "pdftoppm -f 8 -l 8 -scale-to-x 835 -scale-to-y 1080 -png '" +
                              kTracemonkey + "' '" + out + "' 2>/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      return state.SkipWithError("pdftoppm failed (is poppler-utils installed?)");
    }
  }
  state.SetLabel("tracemonkey.pdf page 8, 835 x 1080");
}
BENCHMARK(BM_PdftoppmSamePage)->Iterations(8)->Unit(benchmark::kMillisecond);

// DeInitGL right after the layer was given issue5567.pdf, while its page renders.
void BM_DeInitGLWhileAHeavyPageRenders(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state)) return;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto layer = hosted.Showing(kTracemonkey, 1);
    if (!layer) return state.SkipWithError("tracemonkey.pdf did not show");
    layer->instance->SetText("PDF File", kHeavy);
    for (int frame = 0; frame < 3; ++frame) layer->instance->ProcessFrame();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    layer->instance->Deinstantiate();
    const double elapsed = MillisecondsSince(start);
    longest = std::max(longest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
    state.PauseTiming();
    layer.reset();
    // The render left behind ends before the next layer starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.ResumeTiming();
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel("issue5567.pdf page 1");
}
BENCHMARK(BM_DeInitGLWhileAHeavyPageRenders)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
