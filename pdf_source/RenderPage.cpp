// RenderPage: a page of the open document over white at the render size, converted to RGBA.
#include "pdf_source/RenderPage.h"

#include <cmath>
#include <new>

namespace {

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;

// The page handle of one render, released on every way out.
class ScopedPage {
 public:
  ScopedPage(const PdfiumEntryPoints& api, FPDF_PAGE page) : api(api), page(page) {}
  ~ScopedPage() {
    if (page != nullptr) api.ClosePage(page);
  }
  ScopedPage(const ScopedPage&) = delete;
  ScopedPage& operator=(const ScopedPage&) = delete;
  FPDF_PAGE get() const { return page; }

 private:
  const PdfiumEntryPoints& api;
  FPDF_PAGE page;
};

// A size the render size rule can work with; an engine may report anything.
bool IsRenderable(double points) {
  return std::isfinite(points) && points > 0.0;
}

FPDF_BOOL NeedToPauseNow(IFSDK_PAUSE* self) {
  return static_cast<const std::atomic<bool>*>(self->user)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The engine pauses only when asked to, that is when the render is no longer wanted.
RenderOutcome Draw(const PdfiumEntryPoints& api, FPDF_BITMAP bitmap, FPDF_PAGE page, PixelSize size,
                   const std::atomic<bool>& cancel) {
  if (api.RenderPageBitmapStart == nullptr) {
    api.RenderPageBitmap(bitmap, page, 0, 0, size.width, size.height, 0, 0);
    return cancel.load() ? RenderOutcome::Cancelled : RenderOutcome::Rendered;
  }
  IFSDK_PAUSE pause{1, NeedToPauseNow, const_cast<std::atomic<bool>*>(&cancel)};
  int status = api.RenderPageBitmapStart(bitmap, page, 0, 0, size.width, size.height, 0, 0, &pause);
  while (status == kRenderToBeContinued && !cancel.load()) {
    status = api.RenderPageContinue(page, &pause);
  }
  api.RenderPageClose(page);
  if (cancel.load()) return RenderOutcome::Cancelled;
  return status == kRenderDone ? RenderOutcome::Rendered : RenderOutcome::Failed;
}

}  // namespace

FPDF_BITMAP EngineBitmap::For(const PdfiumEntryPoints& api, PixelSize wanted) {
  if (bitmap != nullptr && size.width == wanted.width && size.height == wanted.height) {
    return bitmap;
  }
  Release(api);
  bitmap = api.BitmapCreate(wanted.width, wanted.height, 1);
  if (bitmap != nullptr) size = wanted;
  return bitmap;
}

void EngineBitmap::Release(const PdfiumEntryPoints& api) {
  if (bitmap != nullptr) api.BitmapDestroy(bitmap);
  bitmap = nullptr;
  size = {0, 0};
}

RenderOutcome RenderPage(const PdfiumEntryPoints& api, FPDF_DOCUMENT document, int index,
                         const std::atomic<bool>& cancel, EngineBitmap& bitmap,
                         std::vector<uint8_t>& rgba, PixelSize& size) {
  const ScopedPage page(api, api.LoadPage(document, index));
  if (page.get() == nullptr) return RenderOutcome::Failed;
  const double widthPoints = api.GetPageWidth(page.get());
  const double heightPoints = api.GetPageHeight(page.get());
  if (!IsRenderable(widthPoints) || !IsRenderable(heightPoints)) return RenderOutcome::Failed;
  const PixelSize pixels = RenderSizeFor(widthPoints, heightPoints);

  FPDF_BITMAP target = bitmap.For(api, pixels);
  if (target == nullptr) return RenderOutcome::Failed;
  // The engine draws over what the bitmap holds, so the kept bitmap is whitened each time.
  api.BitmapFillRect(target, 0, 0, pixels.width, pixels.height, kOpaqueWhite);
  const RenderOutcome drawn = Draw(api, target, page.get(), pixels, cancel);
  if (drawn != RenderOutcome::Rendered) return drawn;
  const auto* bgra = static_cast<const uint8_t*>(api.BitmapGetBuffer(target));
  const int stride = api.BitmapGetStride(target);
  if (bgra == nullptr || stride < pixels.width * 4) return RenderOutcome::Failed;

  // Up to 64 MiB: a failed allocation is a failed render, not an exception.
  const size_t bytes = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4;
  try {
    rgba.resize(bytes);
  } catch (const std::bad_alloc&) {
    return RenderOutcome::Failed;
  }
  ConvertBgraToRgba(bgra, static_cast<size_t>(stride), pixels.width, pixels.height, rgba.data());
  size = pixels;
  return RenderOutcome::Rendered;
}
