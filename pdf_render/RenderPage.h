// RenderPage: one page of an open document over white, straight into a page slot of the shared
// memory, through the progressive entry points where the engine has them, so that the cancel
// word can stop it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pdf_render/PageImage.h"
#include "pdf_render/PdfiumApi.h"

// The render flags: annotations are drawn, as every PDF viewer shows them.
constexpr int kRenderFlags = FPDF_ANNOT;

enum class RenderResult { Rendered, Failed, Cancelled, TooLarge };

// One page render; owns its page handle and bitmap until it is destroyed, which must happen
// before the library state is.
class PageRender {
 public:
  // `cancel` non-zero stops the render at the engine's next pause check.
  PageRender(const PdfiumEntryPoints& api, const std::atomic<uint32_t>& cancel);
  ~PageRender();
  PageRender(const PageRender&) = delete;
  PageRender& operator=(const PageRender&) = delete;

  // Renders page `index` (0-based) at the size it covers on `target` into `pixels`
  // (`capacity` bytes; rows width x 4 bytes apart); `size` is the picture's size afterwards,
  // told to `sized` as soon as it is known.
  template <typename Sized>
  RenderResult Render(FPDF_DOCUMENT document, int index, const RenderTarget& target,
                      uint8_t* pixels, size_t capacity, PixelSize& size, Sized sized) {
    if (!Measure(document, index, target, size)) return RenderResult::Failed;
    if (static_cast<size_t>(size.width) * 4 * static_cast<size_t>(size.height) > capacity) {
      return RenderResult::TooLarge;
    }
    sized(size);
    return Draw(pixels);
  }

 private:
  bool Measure(FPDF_DOCUMENT document, int index, const RenderTarget& target, PixelSize& size);
  RenderResult Draw(uint8_t* pixels);

  const PdfiumEntryPoints& api;
  IFSDK_PAUSE pause;
  FPDF_PAGE page = nullptr;
  FPDF_BITMAP bitmap = nullptr;
  RenderLayout layout{{0, 0}, 0, 0, 0, 0};
  bool progressive = false;
};
