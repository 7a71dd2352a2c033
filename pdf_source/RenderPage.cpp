// RenderPage: a page of the open document over white at the render size, converted to RGBA.
#include "pdf_source/RenderPage.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;

// A size the render size rule can work with; an engine may report anything.
bool IsRenderable(double points) {
  return std::isfinite(points) && points > 0.0;
}

FPDF_BOOL NeedToPauseNow(IFSDK_PAUSE* self) {
  return static_cast<const PauseCheck*>(self->user)->Now() ? 1 : 0;
}

RenderStep StepOf(int status) {
  if (status == FPDF_RENDER_DONE) return RenderStep::Done;
  return status == FPDF_RENDER_TOBECONTINUED ? RenderStep::Paused : RenderStep::Failed;
}

}  // namespace

EngineBitmap::EngineBitmap(EngineBitmap&& other) noexcept
    : api(std::exchange(other.api, nullptr)),
      bitmap(std::exchange(other.bitmap, nullptr)),
      size(std::exchange(other.size, {0, 0})) {}

EngineBitmap& EngineBitmap::operator=(EngineBitmap&& other) noexcept {
  if (this != &other) {
    Release();
    api = std::exchange(other.api, nullptr);
    bitmap = std::exchange(other.bitmap, nullptr);
    size = std::exchange(other.size, {0, 0});
  }
  return *this;
}

EngineBitmap::~EngineBitmap() {
  Release();
}

FPDF_BITMAP EngineBitmap::For(const PdfiumEntryPoints& entryPoints, PixelSize wanted) {
  if (bitmap != nullptr && size.width == wanted.width && size.height == wanted.height) {
    return bitmap;
  }
  Release();
  api = &entryPoints;
  bitmap = api->BitmapCreate(wanted.width, wanted.height, 1);
  if (bitmap != nullptr) size = wanted;
  return bitmap;
}

void EngineBitmap::Release() {
  if (bitmap != nullptr) api->BitmapDestroy(bitmap);
  bitmap = nullptr;
  size = {0, 0};
}

PageRender::PageRender(const PdfiumEntryPoints& api, const PauseCheck& check)
    : api(api), pause{1, NeedToPauseNow, const_cast<PauseCheck*>(&check)} {}

PageRender::~PageRender() {
  EndProgressive();
  if (page != nullptr) api.ClosePage(page);
}

void PageRender::EndProgressive() {
  if (progressive) api.RenderPageClose(page);
  progressive = false;
}

RenderStep PageRender::Start(FPDF_DOCUMENT document, int index, const RenderTarget& output,
                             EngineBitmap& spare) {
  page = api.LoadPage(document, index);
  if (page == nullptr) return RenderStep::Failed;
  const double widthPoints = api.GetPageWidth(page);
  const double heightPoints = api.GetPageHeight(page);
  if (!IsRenderable(widthPoints) || !IsRenderable(heightPoints)) return RenderStep::Failed;
  layout = RenderLayoutFor(widthPoints, heightPoints, output);
  const PixelSize pixels = layout.bitmap;

  bitmap = std::move(spare);
  target = bitmap.For(api, pixels);
  if (target == nullptr) return RenderStep::Failed;
  // The engine draws over what the bitmap holds, so a kept bitmap is whitened each time.
  api.BitmapFillRect(target, 0, 0, pixels.width, pixels.height, kOpaqueWhite);
  if (api.RenderPageBitmapStart == nullptr) {
    api.RenderPageBitmap(target, page, layout.startX, layout.startY, layout.sizeX, layout.sizeY, 0,
                         kRenderFlags);
    return RenderStep::Done;
  }
  progressive = true;
  return StepOf(api.RenderPageBitmapStart(target, page, layout.startX, layout.startY, layout.sizeX,
                                          layout.sizeY, 0, kRenderFlags, &pause));
}

RenderStep PageRender::Continue() {
  if (!progressive) return RenderStep::Failed;
  return StepOf(api.RenderPageContinue(page, &pause));
}

bool PageRender::Convert(std::vector<uint8_t>& rgba, PixelSize& size) {
  EndProgressive();
  const PixelSize pixels = layout.bitmap;
  const auto* bgra = static_cast<const uint8_t*>(api.BitmapGetBuffer(target));
  const int stride = api.BitmapGetStride(target);
  if (bgra == nullptr || stride < pixels.width * 4) return false;

  // Up to 64 MiB: a failed allocation is a failed render, not an exception.
  const size_t bytes = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4;
  try {
    rgba.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ConvertBgraToRgba(bgra, static_cast<size_t>(stride), pixels.width, pixels.height, rgba.data());
  size = pixels;
  return true;
}

void PageRender::ReturnBitmap(EngineBitmap& spare) {
  EndProgressive();
  if (target != nullptr) spare = std::move(bitmap);
  target = nullptr;
}
