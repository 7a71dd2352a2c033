// A small engine behind PDFium's entry points for tests on both builds: it reads page sizes,
// /Rotate and uncompressed filled rectangles, and draws those rectangles with hard edges (a
// pixel is filled when its centre lies inside), so tests can check exact pixels. For tests of
// slow documents, a file holding "TestEngineOpenDelay N" takes N ms to open (and still fails
// when it is no PDF), and a page with /TestEngineRenderDelay N takes N ms to render, or never
// ends when N is negative; the progressive render stops at its pause check meanwhile. A file
// holding "TestEngineNeedsPassword" fails to open with PDFium's password error. A page's
// /TestEngineFault makes its render crash the engine (/Crash), run without ever asking its pause
// check (/NoPause), or allocate memory without touching it until none is left (/Allocate, kept
// until the page is closed; the render then fails), as a buggy engine or a bomb would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#ifndef ENGINE_ROW_PADDING
#define ENGINE_ROW_PADDING 0
#endif

#include "stand-ins/common/Bitmap.h"
#include "stand-ins/test-engine/EngineEvents.h"
#include "stand-ins/test-engine/PageReader.h"
#include "stand-ins/test-engine/TestEngineCounters.h"

struct fpdf_document_t__ {
  std::vector<test_engine::TestPage> pages;
};

// A render in progress: what it was asked to draw and how much of its delay has passed.
struct Progress {
  FPDF_BITMAP bitmap = nullptr;
  int startX = 0, startY = 0, sizeX = 0, sizeY = 0, rotate = 0;
  int waitedMs = 0;
  bool running = false;
};

// Blocks taken by an /Allocate page, given back when it is closed.
struct Allocations {
  std::vector<void*> blocks;
  Allocations() = default;
  Allocations(const Allocations&) = delete;
  Allocations& operator=(const Allocations&) = delete;
  ~Allocations() {
    for (void* block : blocks) std::free(block);
  }
};

struct fpdf_page_t__ {
  test_engine::TestPage page;
  Progress progress;
  Allocations allocations;
};

namespace {

std::atomic<int> initLibraryCalls{0};
std::atomic<int> destroyLibraryCalls{0};
std::atomic<int> liveDocuments{0};
std::atomic<int> livePages{0};
std::atomic<int> rendersRunning{0};
std::atomic<int> rendersCancelled{0};
std::atomic<int> rendersFinished{0};
std::atomic<int> lastRenderFlags{-1};
thread_local unsigned long lastError = FPDF_ERR_SUCCESS;

constexpr char kOpenDelayMarker[] = "TestEngineOpenDelay ";
constexpr char kPasswordMarker[] = "TestEngineNeedsPassword";

void SleepOneMillisecond() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DelayOpen(const std::string& bytes) {
  const std::size_t marker = bytes.find(kOpenDelayMarker);
  if (marker == std::string::npos) return;
  const int delayMs = std::atoi(bytes.c_str() + marker + sizeof kOpenDelayMarker - 1);
  for (int waited = 0; waited < delayMs; ++waited) SleepOneMillisecond();
}

// Spends the page's render delay, asking `pause` (when given) between milliseconds; false when
// it asked to stop first.
bool SpendRenderDelay(fpdf_page_t__& page, IFSDK_PAUSE* pause) {
  const int delayMs = page.page.renderDelayMs;
  while (delayMs < 0 || page.progress.waitedMs < delayMs) {
    if (pause != nullptr && pause->NeedToPauseNow(pause)) return false;
    SleepOneMillisecond();
    ++page.progress.waitedMs;
  }
  return true;
}

// A bound on /Allocate where nothing limits the process: untouched memory costs no RAM, but the
// render must end.
constexpr std::size_t kAllocateBlock = std::size_t{64} << 20;
constexpr std::size_t kMostAllocated = std::size_t{64} << 30;

// What a faulty page does in place of its render; false when the render fails.
bool SufferFault(fpdf_page_t__& page) {
  switch (page.page.fault) {
    case test_engine::PageFault::Crash:
      __builtin_trap();
    case test_engine::PageFault::NoPause:
      for (;;) SleepOneMillisecond();
    case test_engine::PageFault::Allocate:
      try {
        for (std::size_t taken = 0; taken < kMostAllocated; taken += kAllocateBlock) {
          void* block = std::malloc(kAllocateBlock);
          if (block == nullptr) break;
          page.allocations.blocks.push_back(block);
        }
      } catch (const std::bad_alloc&) {
      }
      return false;
    case test_engine::PageFault::None:
      break;
  }
  return true;
}

// Counts the calls that are inside a render right now.
class RenderCall {
 public:
  RenderCall() {
    ++rendersRunning;
    test_engine::RecordProcessEvent("render+");
  }
  ~RenderCall() {
    --rendersRunning;
    test_engine::RecordProcessEvent("render-");
  }
  RenderCall(const RenderCall&) = delete;
  RenderCall& operator=(const RenderCall&) = delete;
};

std::FILE* OpenForReading(const char* utf8Path) {
#if defined(_WIN32)
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, wide.data(), length);
  return _wfopen(wide.c_str(), L"rb");
#else
  return std::fopen(utf8Path, "rb");
#endif
}

bool ReadWholeFile(const char* utf8Path, std::string& bytes) {
  std::FILE* file = OpenForReading(utf8Path);
  if (!file) return false;
  char chunk[65536];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, count);
  const bool complete = std::ferror(file) == 0;
  std::fclose(file);
  return complete;
}

bool IsSideways(int quarterTurns) {
  return quarterTurns % 2 == 1;
}

double ShownWidth(const test_engine::TestPage& page, int quarterTurns) {
  return IsSideways(quarterTurns) ? page.top - page.bottom : page.right - page.left;
}

double ShownHeight(const test_engine::TestPage& page, int quarterTurns) {
  return IsSideways(quarterTurns) ? page.right - page.left : page.top - page.bottom;
}

struct Point {
  double x;
  double y;
};

// A page point (origin bottom left) in points from the top left of the page as shown.
Point Shown(const test_engine::TestPage& page, int quarterTurns, double x, double y) {
  const double u = x - page.left;
  const double v = page.top - y;
  const double width = page.right - page.left;
  const double height = page.top - page.bottom;
  switch (quarterTurns) {
    case 1:
      return {height - v, u};
    case 2:
      return {width - u, height - v};
    case 3:
      return {v, width - u};
    default:
      return {u, v};
  }
}

// First pixel whose centre lies at or after the edge.
long long FirstCentreAtOrAfter(double edge) {
  return std::llround(std::ceil(edge - 0.5));
}

void Draw(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
          int rotate) {
  const test_engine::TestPage& shown = page->page;
  const int quarterTurns = (shown.quarterTurns + ((rotate % 4) + 4) % 4) % 4;
  const double width = ShownWidth(shown, quarterTurns);
  const double height = ShownHeight(shown, quarterTurns);
  if (width <= 0 || height <= 0) return;
  const engine::PixelRect area = engine::ClipToBitmap(*bitmap, start_x, start_y, size_x, size_y);
  const double xScale = size_x / width;
  const double yScale = size_y / height;
  for (const test_engine::FilledRect& fill : shown.fills) {
    const Point a = Shown(shown, quarterTurns, fill.x, fill.y);
    const Point b = Shown(shown, quarterTurns, fill.x + fill.width, fill.y + fill.height);
    const long long left = FirstCentreAtOrAfter(start_x + std::min(a.x, b.x) * xScale);
    const long long right = FirstCentreAtOrAfter(start_x + std::max(a.x, b.x) * xScale);
    const long long top = FirstCentreAtOrAfter(start_y + std::min(a.y, b.y) * yScale);
    const long long bottom = FirstCentreAtOrAfter(start_y + std::max(a.y, b.y) * yScale);
    const engine::PixelRect pixels =
        engine::ClipToBitmap(*bitmap, left, top, right - left, bottom - top);
    const std::uint8_t bgra[4] = {fill.blue, fill.green, fill.red, 0xFF};
    for (int y = std::max(pixels.top, area.top); y < std::min(pixels.bottom, area.bottom); ++y) {
      for (int x = std::max(pixels.left, area.left); x < std::min(pixels.right, area.right); ++x) {
        std::copy_n(bgra, 4, bitmap->Pixel(x, y));
      }
    }
  }
  ++rendersFinished;
  test_engine::RecordEvent("finished");
}

}  // namespace

extern "C" {

#ifdef ENGINE_WITH_ABSENT_DEPENDENCY
// The variant that cannot load: it needs this function from a library that is not beside it.
extern "C" int PagoraAbsentDependency();
#endif

void FPDF_InitLibrary() {
#ifdef ENGINE_WITH_ABSENT_DEPENDENCY
  initLibraryCalls += PagoraAbsentDependency();
#endif
  ++initLibraryCalls;
  test_engine::RecordEvent("init", ENGINE_ROW_PADDING);
}

void FPDF_DestroyLibrary() {
  ++destroyLibraryCalls;
  test_engine::RecordEvent("destroy");
}

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING) {
  lastError = FPDF_ERR_FILE;
  if (!file_path) return nullptr;
  try {
    std::string bytes;
    if (!ReadWholeFile(file_path, bytes)) return nullptr;
    DelayOpen(bytes);
    lastError = FPDF_ERR_PASSWORD;
    if (bytes.find(kPasswordMarker) != std::string::npos) return nullptr;
    lastError = FPDF_ERR_FORMAT;
    auto pages = test_engine::ReadPages(bytes);
    if (!pages) return nullptr;
    lastError = FPDF_ERR_SUCCESS;
    auto document = std::make_unique<fpdf_document_t__>();
    document->pages = std::move(*pages);
    ++liveDocuments;
    test_engine::RecordEvent("document+");
    return document.release();
  } catch (...) {
    return nullptr;
  }
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  if (!document) return;
  delete document;
  --liveDocuments;
  test_engine::RecordEvent("document-");
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  return document ? static_cast<int>(document->pages.size()) : 0;
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (!document || page_index < 0 || page_index >= FPDF_GetPageCount(document)) return nullptr;
  try {
    auto page = std::make_unique<fpdf_page_t__>();
    page->page = document->pages[static_cast<std::size_t>(page_index)];
    ++livePages;
    test_engine::RecordEvent("page+");
    return page.release();
  } catch (...) {
    return nullptr;
  }
}

void FPDF_ClosePage(FPDF_PAGE page) {
  if (!page) return;
  delete page;
  --livePages;
  test_engine::RecordEvent("page-");
}

double FPDF_GetPageWidth(FPDF_PAGE page) {
  return page ? ShownWidth(page->page, page->page.quarterTurns) : 0.0;
}

double FPDF_GetPageHeight(FPDF_PAGE page) {
  return page ? ShownHeight(page->page, page->page.quarterTurns) : 0.0;
}

unsigned long FPDF_GetLastError() {
  return lastError;
}

void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                           int size_y, int rotate, int flags) {
  if (!bitmap || !page) return;
  lastRenderFlags = flags;
  test_engine::RecordEvent("flags", flags);
  const RenderCall call;
  page->progress.waitedMs = 0;
  if (!SufferFault(*page)) return;
  SpendRenderDelay(*page, nullptr);
  Draw(bitmap, page, start_x, start_y, size_x, size_y, rotate);
}

#ifndef ENGINE_WITHOUT_PROGRESSIVE
int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause) {
  if (!page || !page->progress.running) return FPDF_RENDER_FAILED;
  const RenderCall call;
  if (!SufferFault(*page)) return FPDF_RENDER_FAILED;
  if (!SpendRenderDelay(*page, pause)) return FPDF_RENDER_TOBECONTINUED;
  const Progress& p = page->progress;
  Draw(p.bitmap, page, p.startX, p.startY, p.sizeX, p.sizeY, p.rotate);
  page->progress.running = false;
  return FPDF_RENDER_DONE;
}

int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                                int size_x, int size_y, int rotate, int flags, IFSDK_PAUSE* pause) {
  if (!bitmap || !page || !pause || pause->version != 1) return FPDF_RENDER_FAILED;
  lastRenderFlags = flags;
  test_engine::RecordEvent("flags", flags);
  page->progress = {bitmap, start_x, start_y, size_x, size_y, rotate, 0, true};
  return FPDF_RenderPage_Continue(page, pause);
}

void FPDF_RenderPage_Close(FPDF_PAGE page) {
  if (!page) return;
  if (page->progress.running) {
    ++rendersCancelled;
    test_engine::RecordEvent("cancelled");
  }
  page->progress = {};
}
#endif

int TestEngine_RendersRunning() {
  return rendersRunning.load();
}

int TestEngine_RendersCancelled() {
  return rendersCancelled.load();
}

int TestEngine_RendersFinished() {
  return rendersFinished.load();
}

int TestEngine_LastRenderFlags() {
  return lastRenderFlags.load();
}

int TestEngine_InitLibraryCalls() {
  return initLibraryCalls.load();
}

int TestEngine_DestroyLibraryCalls() {
  return destroyLibraryCalls.load();
}

int TestEngine_LiveDocuments() {
  return liveDocuments.load();
}

int TestEngine_LivePages() {
  return livePages.load();
}

int TestEngine_LiveBitmaps() {
  return engine::LiveBitmaps();
}

}  // extern "C"
