// RenderPage: a page of the open document over white at the size it covers on its output,
// into memory the host uploads from.
#include "pdf_render/RenderPage.h"

#include <cmath>

namespace {

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;

// A size the render size rule can work with; an engine may report anything.
bool IsRenderable(double points) {
  return std::isfinite(points) && points > 0.0;
}

FPDF_BOOL NeedToPauseNow(IFSDK_PAUSE* self) {
  return static_cast<const std::atomic<uint32_t>*>(self->user)->load(std::memory_order_relaxed) != 0
             ? 1
             : 0;
}

}  // namespace

PageRender::PageRender(const PdfiumEntryPoints& api, const std::atomic<uint32_t>& cancel)
    : api(api), pause{1, NeedToPauseNow, const_cast<std::atomic<uint32_t>*>(&cancel)} {}

PageRender::~PageRender() {
  if (progressive) api.RenderPageClose(page);
  if (bitmap != nullptr) api.BitmapDestroy(bitmap);
  if (page != nullptr) api.ClosePage(page);
}

bool PageRender::Measure(FPDF_DOCUMENT document, int index, const RenderTarget& target,
                         PixelSize& size) {
  page = api.LoadPage(document, index);
  if (page == nullptr) return false;
  const double widthPoints = api.GetPageWidth(page);
  const double heightPoints = api.GetPageHeight(page);
  if (!IsRenderable(widthPoints) || !IsRenderable(heightPoints)) return false;
  layout = RenderLayoutFor(widthPoints, heightPoints, target);
  size = layout.bitmap;
  return true;
}

RenderResult PageRender::Draw(uint8_t* pixels) {
  const PixelSize size = layout.bitmap;
  bitmap = api.BitmapCreateEx(size.width, size.height, FPDFBitmap_BGRA, pixels, size.width * 4);
  if (bitmap == nullptr) return RenderResult::Failed;
  // The engine draws over what the slot holds, which is the page before.
  api.BitmapFillRect(bitmap, 0, 0, size.width, size.height, kOpaqueWhite);
  if (api.RenderPageBitmapStart == nullptr) {
    api.RenderPageBitmap(bitmap, page, layout.startX, layout.startY, layout.sizeX, layout.sizeY, 0,
                         kRenderFlags);
    return RenderResult::Rendered;
  }
  progressive = true;
  int status = api.RenderPageBitmapStart(bitmap, page, layout.startX, layout.startY, layout.sizeX,
                                         layout.sizeY, 0, kRenderFlags, &pause);
  // A pause is only ever asked for to give the render up.
  while (status == FPDF_RENDER_TOBECONTINUED && NeedToPauseNow(&pause) == 0) {
    status = api.RenderPageContinue(page, &pause);
  }
  if (status == FPDF_RENDER_DONE) return RenderResult::Rendered;
  return status == FPDF_RENDER_TOBECONTINUED ? RenderResult::Cancelled : RenderResult::Failed;
}
