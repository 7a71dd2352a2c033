// RenderPage: one page of an open document into tightly packed RGBA pixels, on the render
// worker, in steps: a render through the progressive entry points can pause to let another
// instance's page through and go on later where it stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "pdf_source/PageImage.h"
#include "pdf_source/PdfiumApi.h"

// An engine bitmap kept from one render to the next while the size stays. Worker thread only.
class EngineBitmap {
 public:
  EngineBitmap() = default;
  EngineBitmap(EngineBitmap&& other) noexcept;
  EngineBitmap& operator=(EngineBitmap&& other) noexcept;
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;
  ~EngineBitmap();

  // The kept bitmap when it has `size`, else a new one; null when none can be created.
  FPDF_BITMAP For(const PdfiumEntryPoints& api, PixelSize size);
  // Before the library state is destroyed.
  void Release();

 private:
  const PdfiumEntryPoints* api = nullptr;
  FPDF_BITMAP bitmap = nullptr;
  PixelSize size{0, 0};
};

enum class RenderStep { Done, Paused, Failed };

// What a render's pause check asks: an interrupt, or the end of the render's time slice (a
// steady-clock time in nanoseconds; 0 for none), so that instances take turns on the engine.
struct PauseCheck {
  std::atomic<bool> interrupt{false};
  std::atomic<int64_t> sliceEnd{0};

  bool Now() const {
    if (interrupt.load(std::memory_order_relaxed)) return true;
    const int64_t end = sliceEnd.load(std::memory_order_relaxed);
    return end != 0 && std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                               .count() >= end;
  }
};

// The render flags: annotations are drawn, as every PDF viewer shows them.
constexpr int kRenderFlags = FPDF_ANNOT;

// One page render. Start and Continue stop early when `check` says so (the progressive
// entry points ask it; the blocking render only ends); the caller decides whether the render
// is paused or given up. Owns its page handle and its bitmap until it is destroyed, which must
// happen before the library state is.
class PageRender {
 public:
  PageRender(const PdfiumEntryPoints& api, const PauseCheck& check);
  ~PageRender();
  PageRender(const PageRender&) = delete;
  PageRender& operator=(const PageRender&) = delete;

  // Loads page `index` (0-based), takes a bitmap of the size the page covers on `target`
  // (`spare` when that fits) and renders over white.
  RenderStep Start(FPDF_DOCUMENT document, int index, const RenderTarget& target,
                   EngineBitmap& spare);
  // Goes on with a paused render.
  RenderStep Continue();
  // After Done: the pixels into `rgba` (resized to width x height x 4, so a buffer of the same
  // size is reused) and their size. False when the bitmap cannot be read or memory runs out.
  bool Convert(std::vector<uint8_t>& rgba, PixelSize& size);
  // Gives the bitmap back for the next render.
  void ReturnBitmap(EngineBitmap& spare);

 private:
  void EndProgressive();

  const PdfiumEntryPoints& api;
  IFSDK_PAUSE pause;
  FPDF_PAGE page = nullptr;
  EngineBitmap bitmap;
  FPDF_BITMAP target = nullptr;
  RenderLayout layout{{0, 0}, 0, 0, 0, 0};
  bool progressive = false;
};
