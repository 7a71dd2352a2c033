// A "pdfium.dll" that counts every entry-point call and the time spent in it, and passes it
// on to the engine in the delivery folder: a benchmark can then show how often the plug-in's
// render process calls its engine and which part of a render is the engine's. The counts live
// in the file PAGORA_COUNTING_ENGINE_FILE names, mapped shared, so that the benchmark reads
// them from its own process (counted in this module alone when it is not set).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "bench/pdf_source/CountingEngineCounts.h"
#include "stand-ins/common/FpdfEntryPoints.h"

namespace {

CountingEngineCounts* Counts() {
  static CountingEngineCounts* const counts = [] {
    const char* file = std::getenv(kCountingEngineFileVariable);
    const int fd = file != nullptr ? open(file, O_RDWR | O_CLOEXEC) : -1;
    void* shared = fd >= 0 ? mmap(nullptr, sizeof(CountingEngineCounts), PROT_READ | PROT_WRITE,
                                  MAP_SHARED, fd, 0)
                           : MAP_FAILED;
    if (fd >= 0) close(fd);
    static CountingEngineCounts own;
    return shared != MAP_FAILED ? static_cast<CountingEngineCounts*>(shared) : &own;
  }();
  return counts;
}

std::atomic<long long>& calls = Counts()->calls;
std::atomic<long long>& nanoseconds = Counts()->nanoseconds;
std::atomic<long long>& renders = Counts()->renders;

// Adds the time from its construction to its destruction.
class CallTimer {
 public:
  ~CallTimer() {
    nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
  }

 private:
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void* Engine() {
  static void* const engine = dlopen(DELIVERY_DIR "/pdfium.dll", RTLD_NOW | RTLD_LOCAL);
  return engine;
}

// Counts the call and makes it on the engine's entry point of the same name.
template <typename Function, typename... Arguments>
auto Forward(const char* name, Arguments... arguments) {
  ++calls;
  const auto target = reinterpret_cast<Function>(dlsym(Engine(), name));
  const CallTimer timer;
  return target(arguments...);
}

}  // namespace

#define FORWARD(name, ...) return Forward<decltype(&name)>(#name, ##__VA_ARGS__)

extern "C" {

void FPDF_InitLibrary() {
  FORWARD(FPDF_InitLibrary);
}
void FPDF_DestroyLibrary() {
  FORWARD(FPDF_DestroyLibrary);
}
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING path, FPDF_BYTESTRING password) {
  FORWARD(FPDF_LoadDocument, path, password);
}
void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  FORWARD(FPDF_CloseDocument, document);
}
int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  FORWARD(FPDF_GetPageCount, document);
}
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int index) {
  FORWARD(FPDF_LoadPage, document, index);
}
void FPDF_ClosePage(FPDF_PAGE page) {
  FORWARD(FPDF_ClosePage, page);
}
double FPDF_GetPageWidth(FPDF_PAGE page) {
  FORWARD(FPDF_GetPageWidth, page);
}
double FPDF_GetPageHeight(FPDF_PAGE page) {
  FORWARD(FPDF_GetPageHeight, page);
}
FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha) {
  FORWARD(FPDFBitmap_Create, width, height, alpha);
}
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  FORWARD(FPDFBitmap_Destroy, bitmap);
}
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color) {
  FORWARD(FPDFBitmap_FillRect, bitmap, left, top, width, height, color);
}
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int width, int height,
                           int rotate, int flags) {
  Forward<decltype(&FPDF_RenderPageBitmap)>("FPDF_RenderPageBitmap", bitmap, page, x, y, width,
                                            height, rotate, flags);
  ++renders;
}

int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause) {
  const int status =
      Forward<decltype(&FPDF_RenderPage_Continue)>("FPDF_RenderPage_Continue", page, pause);
  if (status == FPDF_RENDER_DONE) ++renders;
  return status;
}

int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int width,
                                int height, int rotate, int flags, IFSDK_PAUSE* pause) {
  const int status = Forward<decltype(&FPDF_RenderPageBitmap_Start)>(
      "FPDF_RenderPageBitmap_Start", bitmap, page, x, y, width, height, rotate, flags, pause);
  if (status == FPDF_RENDER_DONE) ++renders;
  return status;
}

void FPDF_RenderPage_Close(FPDF_PAGE page) {
  FORWARD(FPDF_RenderPage_Close, page);
}
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  FORWARD(FPDFBitmap_GetBuffer, bitmap);
}
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) {
  FORWARD(FPDFBitmap_GetStride, bitmap);
}
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) {
  FORWARD(FPDFBitmap_CreateEx, width, height, format, first_scan, stride);
}

}  // extern "C"
