// The delivered plug-in with several layers and large outputs in the headless host: a light
// layer's page change while another layer renders a slow or never-ending page, a layer created
// beside a page that never pauses, the next page after an engine crash (three layers jumping to
// a heavy page are in CorpusBench.cpp), the longest frame call while a large page arrives,
// three pending layers' share of a host frame, DeInitGL in the middle of a render and with the
// file dialog open, the host's memory over many layers' lives, the render process's memory and
// start-up, and the engine's render time and memory at the size a page is shown against 2
// pixels per point.
// Needs a display (Xvfb). "real engine": the plug-in beside the counting engine (in front of the
// build's engine, real PDFium); "test engine": a copy beside the test engine, whose pages can be
// made slow or never-ending.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/FFGLGl.h"
#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "pdf_render/PageImage.h"
#include "tests/fixtures/PdfAssembly.h"
#include "tests/pdf_source/RenderProcesses.h"
#include "tests/stand-ins/EngineLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kColours[] = {{230, 30, 30}, {30, 200, 30}, {30, 30, 230}, {230, 200, 30}};

// A flat page of one colour, optionally with the test engine's render delay (-1: never ends),
// or with `shapes` triangles as large as the page over it, which poppler takes long to fill.
struct Page {
  double width;
  double height;
  Colour colour;
  int renderDelayMs = 0;
  int shapes = 0;
  int squares = 0;              // small grey squares, as a slide's detail
  const char* fault = nullptr;  // the test engine's /TestEngineFault
};

std::string PageContents(const Page& page) {
  std::ostringstream c;
  c << page.colour.r / 255.0 << ' ' << page.colour.g / 255.0 << ' ' << page.colour.b / 255.0
    << " rg 0 0 " << page.width << ' ' << page.height << " re f\n";
  for (int i = 0; i < page.shapes; ++i) {
    c << (i % 7) / 7.0 << " g 0 0 m " << page.width << ' ' << (i % 2) * page.height << " l "
      << (i % 3) * page.width / 2 << ' ' << page.height << " l f\n";
  }
  for (int i = 0; i < page.squares; ++i) {
    c << (i % 7) / 7.0 << " g " << (i * 37) % static_cast<int>(page.width) << ' '
      << (i * 53) % static_cast<int>(page.height) << " 3 3 re f\n";
  }
  // The page's colour on top again, where the centre pixel is read.
  c << page.colour.r / 255.0 << ' ' << page.colour.g / 255.0 << ' ' << page.colour.b / 255.0
    << " rg " << page.width / 4 << ' ' << page.height / 4 << ' ' << page.width / 2 << ' '
    << page.height / 2 << " re f\n";
  return c.str();
}

std::string WritePdf(const std::string& name, const std::vector<Page>& pages) {
  std::vector<std::string> objects(3);
  std::ostringstream kids;
  for (const Page& page : pages) {
    kids << objects.size() << " 0 R ";
    std::ostringstream object;
    object << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << page.width << ' ' << page.height
           << "] /Resources << >> /Contents " << objects.size() + 1 << " 0 R";
    if (page.renderDelayMs != 0) object << " /TestEngineRenderDelay " << page.renderDelayMs;
    if (page.fault != nullptr) object << " /TestEngineFault /" << page.fault;
    object << " >>";
    objects.push_back(object.str());
    const std::string contents = PageContents(page);
    objects.push_back("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] =
      "<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(pages.size()) + " >>";
  const std::string path = std::string(BENCH_OUTPUT_DIR) + "/pagora-layers-" + name + ".pdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << fixtures::AssemblePdf(objects);
  return path;
}

// Four A4 pages in four colours.
const std::string& LightPages() {
  static const std::string path = WritePdf("light", {{595.28, 841.89, kColours[0]},
                                                     {595.28, 841.89, kColours[1]},
                                                     {595.28, 841.89, kColours[2]},
                                                     {595.28, 841.89, kColours[3]}});
  return path;
}

enum class Heavy { Slow, NeverEnds };

// Page 1 light, page 2 heavy: about 10 s in poppler at 1080p, or a page that never ends.
const std::string& HeavyPages(Heavy heavy) {
  static const std::string slow =
      WritePdf("slow", {{595.28, 841.89, kColours[0]}, {595.28, 841.89, kColours[1], 0, 3000}});
  static const std::string never =
      WritePdf("never", {{595.28, 841.89, kColours[0]}, {595.28, 841.89, kColours[1], -1}});
  return heavy == Heavy::Slow ? slow : never;
}

const char* PluginFor(Heavy heavy) {
  return heavy == Heavy::Slow ? BENCH_PLUGIN : BENCH_TEST_ENGINE_PLUGIN;
}

bool Near(const uint8_t* rgba, Colour colour) {
  return std::abs(rgba[0] - colour.r) < 8 && std::abs(rgba[1] - colour.g) < 8 &&
         std::abs(rgba[2] - colour.b) < 8;
}

bool Shows(host::Instance& instance, Colour colour) {
  const host::Picture picture = instance.ReadOutput();
  if (picture.rgba.empty()) return false;
  const size_t centre =
      (static_cast<size_t>(picture.height / 2) * picture.width + picture.width / 2) * 4;
  return Near(&picture.rgba[centre], colour);
}

struct Host {
  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;

  bool Start(benchmark::State& state, const char* pluginPath) {
    std::string error;
    context = host::GlContext::Create(&error);
    if (context) plugin = host::Plugin::Load(pluginPath, &error);
    if (!plugin || !plugin->Initialise()) {
      state.SkipWithError(("cannot run the plug-in: " + error).c_str());
      return false;
    }
    return true;
  }

  // An instance in STRETCH showing `page` of `path`, once it is shown (at most a minute).
  std::unique_ptr<host::Instance> Showing(const std::string& path, int page, Colour colour,
                                          uint32_t width = 320, uint32_t height = 180) {
    auto instance = plugin->Instantiate(width, height);
    if (!instance) return nullptr;
    instance->SetValue("Display Mode", 2);
    instance->SetText("PDF File", path);
    instance->SetValue("Page", static_cast<float>(page));
    const Clock::time_point start = Clock::now();
    while (!Shows(*instance, colour)) {
      if (Clock::now() - start > std::chrono::minutes(1)) return nullptr;
      instance->ProcessFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return instance;
  }
};

// How long a light layer's new page takes to show while another layer renders a slow or a
// never-ending page; the host makes frames of both meanwhile.
void BM_LightLayerPageChangeWhileAnotherRenders(benchmark::State& state) {
  const Heavy heavyKind = static_cast<Heavy>(state.range(0));
  Host hosted;
  if (!hosted.Start(state, PluginFor(heavyKind))) return;
  auto light = hosted.Showing(LightPages(), 1, kColours[0]);
  auto heavy = hosted.Showing(HeavyPages(heavyKind), 1, kColours[0], 1920, 1080);
  if (!light || !heavy) return state.SkipWithError("the layers did not show their pages");
  heavy->SetValue("Page", 2);
  for (int frame = 0; frame < 20; ++frame) {
    heavy->ProcessFrame();
    light->ProcessFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int page = 1;
  double longest = 0;
  for (auto _ : state) {
    page = page % 4 + 1;
    const Clock::time_point start = Clock::now();
    light->SetValue("Page", static_cast<float>(page));
    while (!Shows(*light, kColours[page - 1])) {
      if (Clock::now() - start > std::chrono::seconds(30)) {
        return state.SkipWithError("the light layer's page did not arrive within 30 s");
      }
      heavy->ProcessFrame();
      light->ProcessFrame();
    }
    const double elapsed = MillisecondsSince(start);
    longest = std::max(longest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel(heavyKind == Heavy::Slow ? "real engine, other layer on a slow page"
                                          : "test engine, other layer on a never-ending page");
  light.reset();
  heavy.reset();
}
BENCHMARK(BM_LightLayerPageChangeWhileAnotherRenders)
    ->DenseRange(0, 1)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The longest frame call (with glFinish) from a page change until the page is shown and a few
// frames after, for a page of about N megapixels (a square page in STRETCH on a square output
// of that size, which today's 2 pixels per point renders at the same size). The first change
// of each run, which may give a texture its storage, is counted apart (first_change_ms); the
// timed ones step through pages of the size already shown.
void BM_LongestFrameWhileALargePageArrives(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(state.range(0) * 1e6)));
  Host hosted;
  if (!hosted.Start(state, BENCH_PLUGIN)) return;
  const double points = side / 2.0;
  std::vector<Page> pages;
  for (const Colour& colour : kColours) pages.push_back({points, points, colour});
  const std::string path = WritePdf("square-" + std::to_string(state.range(0)) + "mp", pages);
  auto instance = hosted.Showing(path, 1, kColours[0], side, side);
  if (!instance) return state.SkipWithError("the page did not show");
  int page = 1;
  // Frames from a page change until the page is shown and three more; the longest of them.
  auto change = [&]() -> double {
    page = page % 4 + 1;
    instance->SetValue("Page", static_cast<float>(page));
    const Clock::time_point begin = Clock::now();
    double longest = 0;
    int after = 0;
    while (after < 3) {
      if (Clock::now() - begin > std::chrono::seconds(60)) return -1;
      const Clock::time_point start = Clock::now();
      instance->ProcessFrame();
      glFinish();
      longest = std::max(longest, MillisecondsSince(start));
      if (after > 0 || Shows(*instance, kColours[page - 1])) ++after;
    }
    return longest;
  };
  double first = 0;
  for (int warmUp = 0; warmUp < 2; ++warmUp) first = std::max(first, change());
  double longest = 0;
  for (auto _ : state) {
    const double frame = change();
    if (frame < 0) return state.SkipWithError("the page did not arrive within a minute");
    longest = std::max(longest, frame);
  }
  // The same output's steady frames: the draw's own cost at this size.
  double steady = 0;
  for (int frame = 0; frame < 10; ++frame) {
    const Clock::time_point start = Clock::now();
    instance->ProcessFrame();
    glFinish();
    steady = std::max(steady, MillisecondsSince(start));
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["first_change_ms"] = first;
  state.counters["longest_steady_frame_ms"] = steady;
  state.SetLabel(std::to_string(side) + "x" + std::to_string(side));
}
BENCHMARK(BM_LongestFrameWhileALargePageArrives)
    ->Arg(1)
    ->Arg(6)
    ->Arg(12)
    ->Arg(16)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Three layers' frame calls in a host frame: all showing their page (0), or all waiting for a
// page that never arrives (1). The difference is what pending layers cost; the rest is the
// draw and the GL driver's.
void BM_ThreeLayersFrameCalls(benchmark::State& state) {
  const bool pending = state.range(0) != 0;
  Host hosted;
  if (!hosted.Start(state, BENCH_TEST_ENGINE_PLUGIN)) return;
  std::vector<std::unique_ptr<host::Instance>> layers;
  for (int i = 0; i < 3; ++i) {
    layers.push_back(hosted.Showing(HeavyPages(Heavy::NeverEnds), 1, kColours[0]));
    if (!layers.back()) return state.SkipWithError("the layers did not show their pages");
  }
  if (pending) {
    for (auto& layer : layers) layer->SetValue("Page", 2);
  }
  double longest = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (auto& layer : layers) layer->ProcessFrame();
    longest = std::max(longest, MillisecondsSince(start));
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel(pending ? "three pending" : "three showing");
  layers.clear();
}
BENCHMARK(BM_ThreeLayersFrameCalls)
    ->DenseRange(0, 1)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// DeInitGL while the layer's page renders: slow (poppler) or never-ending (test engine).
void BM_DeInitGLMidRender(benchmark::State& state) {
  const Heavy heavyKind = static_cast<Heavy>(state.range(0));
  Host hosted;
  if (!hosted.Start(state, PluginFor(heavyKind))) return;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto instance = hosted.Showing(HeavyPages(heavyKind), 1, kColours[0], 1920, 1080);
    if (!instance) return state.SkipWithError("the layer did not show its page");
    instance->SetValue("Page", 2);
    for (int frame = 0; frame < 50; ++frame) {
      instance->ProcessFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    instance->Deinstantiate();
    const double elapsed = MillisecondsSince(start);
    longest = std::max(longest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel(heavyKind == Heavy::Slow ? "real engine, slow page" : "test engine, never-ending");
}
BENCHMARK(BM_DeInitGLMidRender)
    ->DenseRange(0, 1)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// DeInitGL with the file dialog open: a stand-in "zenity" first on PATH that shows nothing and
// answers after 3 s, as an operator who does not see the dialog would never do.
void BM_DeInitGLWithTheDialogOpen(benchmark::State& state) {
  const std::string folder = std::string(BENCH_OUTPUT_DIR) + "/fake-zenity";
  mkdir(folder.c_str(), 0700);
  const std::string script = folder + "/zenity";
  std::ofstream(script, std::ios::trunc) << "#!/bin/sh\nexec sleep 3\n";
  chmod(script.c_str(), 0700);
  const char* oldPath = getenv("PATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  setenv("PATH", (folder + ":" + saved).c_str(), 1);
  Host hosted;
  if (!hosted.Start(state, BENCH_PLUGIN)) return;
  for (auto _ : state) {
    state.PauseTiming();
    // The default pass opens the dialog.
    auto instance = hosted.plugin->Instantiate(320, 180);
    if (!instance) return state.SkipWithError("no instance");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    instance->Deinstantiate();
    state.SetIterationTime(MillisecondsSince(start) / 1000.0);
  }
  setenv("PATH", saved.c_str(), 1);
}
BENCHMARK(BM_DeInitGLWithTheDialogOpen)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The render processes ------------------------------------------------------------------

// A field of /proc/<id>/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
double StatusKiB(const std::string& process, const std::string& field) {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::atof(line.c_str() + field.size() + 1);
    }
  }
  return 0;
}

// Frames of `layers` every millisecond until `done`; false after `bound`.
template <typename Done>
bool FramesUntil(const std::vector<host::Instance*>& layers, Done done,
                 std::chrono::seconds bound = std::chrono::seconds(60)) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > bound) return false;
    for (host::Instance* layer : layers) layer->ProcessFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A new layer's first page, from its creation, while another layer's render never asks its
// pause check (test engine): the new layer's process starts, loads the engine, opens and renders.
void BM_LayerCreatedBesideANeverPausingPage(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state, BENCH_TEST_ENGINE_PLUGIN)) return;
  static const std::string stuck =
      WritePdf("never-pausing", {{595.28, 841.89, kColours[1], 0, 0, 0, "NoPause"}});
  auto held = hosted.plugin->Instantiate(1920, 1080);
  if (!held) return state.SkipWithError("no instance");
  held->SetText("PDF File", stuck);
  for (int frame = 0; frame < 100; ++frame) {
    held->ProcessFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  double longest = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    auto beside = hosted.Showing(LightPages(), 1, kColours[0], 1920, 1080);
    const double elapsed = MillisecondsSince(start);
    if (!beside) return state.SkipWithError("the new layer's page did not show");
    longest = std::max(longest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel("test engine, 1920x1080");
}
BENCHMARK(BM_LayerCreatedBesideANeverPausingPage)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The layer's next page after its engine crashed on page 4 (test engine): from the crash's log
// line to the next page shown, which a new process renders.
void BM_NextPageAfterAnEngineCrash(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state, BENCH_TEST_ENGINE_PLUGIN)) return;
  static const std::string crashing =
      WritePdf("crashing", {{595.28, 841.89, kColours[0]},
                            {595.28, 841.89, kColours[1]},
                            {595.28, 841.89, kColours[2]},
                            {595.28, 841.89, kColours[3], 0, 0, 0, "Crash"},
                            {595.28, 841.89, kColours[2]},
                            {595.28, 841.89, kColours[1]},
                            {595.28, 841.89, kColours[0]}});
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto layer = hosted.Showing(crashing, 1, kColours[0], 1920, 1080);
    if (!layer) return state.SkipWithError("the layer did not show its page");
    const size_t lines = hosted.plugin->Log().Lines().size();
    layer->SetValue("Page", 4);
    const bool crashed = FramesUntil({layer.get()}, [&] {
      const std::vector<std::string> log = hosted.plugin->Log().Lines();
      return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(lines), log.end(),
                         [](const std::string& line) { return line.find("(crash)") != line.npos; });
    });
    if (!crashed) return state.SkipWithError("the engine did not crash");
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    layer->SetValue("Page", 5);
    if (!FramesUntil({layer.get()}, [&] { return Shows(*layer, kColours[2]); })) {
      return state.SkipWithError("the next page did not show");
    }
    const double elapsed = MillisecondsSince(start);
    longest = std::max(longest, elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  state.counters["longest_ms"] = longest;
  state.SetLabel("test engine, 1920x1080");
}
BENCHMARK(BM_NextPageAfterAnEngineCrash)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The host's resident memory over 150 cycles of three layers created, shown (the next page
// too) and destroyed (poppler, 1920 x 1080): its growth from cycle 10 on.
void BM_HostMemoryOverLayerCycles(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state, BENCH_PLUGIN)) return;
  double atTen = 0;
  double atEnd = 0;
  for (auto _ : state) {
    for (int cycle = 1; cycle <= 150; ++cycle) {
      std::vector<std::unique_ptr<host::Instance>> layers;
      for (int i = 0; i < 3; ++i) {
        layers.push_back(hosted.Showing(LightPages(), 1 + i, kColours[i], 1920, 1080));
        if (!layers.back()) return state.SkipWithError("a layer did not show its page");
      }
      for (auto& layer : layers) {
        layer->SetValue("Page", 4);
        if (!FramesUntil({layer.get()}, [&] { return Shows(*layer, kColours[3]); })) {
          return state.SkipWithError("a layer did not step");
        }
      }
      layers.clear();
      if (cycle == 10) atTen = StatusKiB("self", "VmRSS");
    }
    atEnd = StatusKiB("self", "VmRSS");
  }
  state.counters["rss_cycle_10_MiB"] = atTen / 1024;
  state.counters["rss_cycle_150_MiB"] = atEnd / 1024;
  state.counters["growth_MiB"] = (atEnd - atTen) / 1024;
}
BENCHMARK(BM_HostMemoryOverLayerCycles)->Iterations(1)->Unit(benchmark::kSecond);

// A layer's render process: its start-up (the layer created until "PDF opened": start, engine
// load, open), its first page shown, and its resident memory with the page shown and its two
// neighbours ready, at 1920 x 1080 in FIT. The document is PAGORA_BENCH_PDF when set (a real
// multi-page PDF), else the light pages; the plug-in copy is the delivered one.
void BM_RenderProcessStartAndMemory(benchmark::State& state) {
  Host hosted;
  if (!hosted.Start(state, BENCH_PLUGIN)) return;
  const char* chosen = getenv("PAGORA_BENCH_PDF");
  const std::string path = chosen != nullptr ? chosen : LightPages();
  double opened = 0, shown = 0, resident = 0, peak = 0;
  for (auto _ : state) {
    const size_t lines = hosted.plugin->Log().Lines().size();
    const Clock::time_point start = Clock::now();
    auto layer = hosted.plugin->Instantiate(1920, 1080);
    if (!layer) return state.SkipWithError("no instance");
    layer->SetText("PDF File", path);
    const bool open = FramesUntil({layer.get()}, [&] {
      const std::vector<std::string> log = hosted.plugin->Log().Lines();
      return std::find(log.begin() + static_cast<std::ptrdiff_t>(lines), log.end(),
                       "Pagora: PDF opened successfully.") != log.end();
    });
    if (!open) return state.SkipWithError("the document did not open");
    opened = std::max(opened, MillisecondsSince(start));
    // Shown: the output is no longer all black.
    const bool drawn = FramesUntil({layer.get()}, [&] {
      const host::Picture picture = layer->ReadOutput();
      return !picture.rgba.empty() && !std::all_of(picture.rgba.begin(), picture.rgba.end(),
                                                   [](uint8_t b) { return b == 0 || b == 255; });
    });
    if (!drawn) return state.SkipWithError("the page did not show");
    shown = std::max(shown, MillisecondsSince(start));
    for (int frame = 0; frame < 500; ++frame) {
      layer->ProcessFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<uint32_t> processes = pagora_test::RenderProcesses();
    if (processes.size() != 1) return state.SkipWithError("not one render process");
    resident = StatusKiB(std::to_string(processes[0]), "VmRSS");
    peak = StatusKiB(std::to_string(processes[0]), "VmHWM");
    state.SetIterationTime(MillisecondsSince(start) / 1000.0);
  }
  state.counters["opened_ms"] = opened;
  state.counters["shown_ms"] = shown;
  state.counters["process_rss_MiB"] = resident / 1024;
  state.counters["process_peak_rss_MiB"] = peak / 1024;
  state.SetLabel(path.substr(path.find_last_of('/') + 1));
}
BENCHMARK(BM_RenderProcessStartAndMemory)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The engine alone ------------------------------------------------------------------------

// An A4 slide-like page rendered by poppler at the size it covers on a 1080p or 2160p output
// in each mode, against 2 pixels per point (1191 x 1684): render time and bitmap memory.
void BM_EngineRenderAtShownSize(benchmark::State& state) {
  const int output = static_cast<int>(state.range(0));  // 0: 2 px/pt, 1: 1080p, 2: 2160p
  const int mode = static_cast<int>(state.range(1));
  // Loaded once and kept, as the library state it starts is never destroyed.
  static const EngineLibrary library(DELIVERY_DIR "/pdfium.dll");
  EngineApi engine;
  if (!library.Resolve(engine)) return state.SkipWithError("no engine in the delivery folder");
  engine.InitLibrary();
  static const std::string slide = WritePdf("slide", {{595.28, 841.89, kColours[2], 0, 0, 2000}});
  RenderLayout layout{{1191, 1684}, 0, 0, 1191, 1684};
  if (output > 0) {
    const RenderTarget target{output == 1 ? 1920 : 3840, output == 1 ? 1080 : 2160, mode, 8192};
    layout = RenderLayoutFor(595.28, 841.89, target);
  }
  FPDF_DOCUMENT document = engine.LoadDocument(slide.c_str(), nullptr);
  FPDF_BITMAP bitmap = engine.BitmapCreate(layout.bitmap.width, layout.bitmap.height, 1);
  for (auto _ : state) {
    FPDF_PAGE page = engine.LoadPage(document, 0);
    engine.BitmapFillRect(bitmap, 0, 0, layout.bitmap.width, layout.bitmap.height, 0xFFFFFFFFu);
    engine.RenderPageBitmap(bitmap, page, layout.startX, layout.startY, layout.sizeX, layout.sizeY,
                            0, 0x01);
    engine.ClosePage(page);
  }
  engine.BitmapDestroy(bitmap);
  engine.CloseDocument(document);
  state.counters["bitmap_MiB"] =
      static_cast<double>(layout.bitmap.width) * layout.bitmap.height * 4 / (1 << 20);
  const char* modes[] = {"FIT", "FULL", "STRETCH"};
  state.SetLabel(output == 0 ? std::string("2 px/pt 1191x1684")
                             : std::string(output == 1 ? "1920x1080 " : "3840x2160 ") +
                                   modes[mode] + " " + std::to_string(layout.bitmap.width) + "x" +
                                   std::to_string(layout.bitmap.height));
}
BENCHMARK(BM_EngineRenderAtShownSize)
    ->Args({0, 0})
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
