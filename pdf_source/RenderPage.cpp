// RenderPage: the chosen PDF into pixels. Opens the document on first use, renders one page
// over white at the render size, converts it to RGBA and uploads it into `pageTexture`.
#include <cmath>
#include <memory>
#include <new>

#include "pdf_source/PageImage.h"
#include "pdf_source/Pagora.h"
#include "shared/HostLog.h"

namespace {

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;

// The page and bitmap handles of one render, each released on every way out.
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

class ScopedBitmap {
 public:
  ScopedBitmap(const PdfiumEntryPoints& api, FPDF_BITMAP bitmap) : api(api), bitmap(bitmap) {}
  ~ScopedBitmap() {
    if (bitmap != nullptr) api.BitmapDestroy(bitmap);
  }
  ScopedBitmap(const ScopedBitmap&) = delete;
  ScopedBitmap& operator=(const ScopedBitmap&) = delete;
  FPDF_BITMAP get() const { return bitmap; }

 private:
  const PdfiumEntryPoints& api;
  FPDF_BITMAP bitmap;
};

// A size the render size rule can work with; an engine may report anything.
bool IsRenderable(double points) {
  return std::isfinite(points) && points > 0.0;
}

}  // namespace

bool Pagora::OpenDocument(const PdfiumEntryPoints& api) {
  document = api.LoadDocument(pdfPath.c_str(), nullptr);
  if (document == nullptr) {
    HostLog(
        "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium runtime.");
    return false;
  }
  pageCount = api.GetPageCount(document);
  if (pageCount < 1) {
    // The document stays open, so this is said once per path.
    pageCount = 0;
    HostLog("Pagora: selected PDF has no readable pages.");
    return false;
  }
  HostLog("Pagora: PDF opened successfully.");
  return true;
}

bool Pagora::RenderPage(int index) {
  if (!pdfium.EnsureLoaded() || pdfPath.empty()) return false;
  const PdfiumEntryPoints& api = pdfium.Api();
  if (document == nullptr && !OpenDocument(api)) return false;
  if (index < 0 || index >= pageCount) return false;

  const ScopedPage page(api, api.LoadPage(document, index));
  if (page.get() == nullptr) return false;
  const double widthPoints = api.GetPageWidth(page.get());
  const double heightPoints = api.GetPageHeight(page.get());
  if (!IsRenderable(widthPoints) || !IsRenderable(heightPoints)) return false;
  const PixelSize size = RenderSizeFor(widthPoints, heightPoints);

  const ScopedBitmap bitmap(api, api.BitmapCreate(size.width, size.height, 1));
  if (bitmap.get() == nullptr) return false;
  api.BitmapFillRect(bitmap.get(), 0, 0, size.width, size.height, kOpaqueWhite);
  api.RenderPageBitmap(bitmap.get(), page.get(), 0, 0, size.width, size.height, 0, 0);
  const auto* bgra = static_cast<const uint8_t*>(api.BitmapGetBuffer(bitmap.get()));
  const int stride = api.BitmapGetStride(bitmap.get());
  if (bgra == nullptr || stride < size.width * 4) return false;

  // Up to 64 MiB: a failed allocation is a failed render, not an exception into the host.
  const size_t bytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4;
  const std::unique_ptr<uint8_t[]> rgba(new (std::nothrow) uint8_t[bytes]);
  if (!rgba) return false;
  ConvertBgraToRgba(bgra, static_cast<size_t>(stride), size.width, size.height, rgba.get());

  glBindTexture(GL_TEXTURE_2D, pageTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.get());
  glBindTexture(GL_TEXTURE_2D, 0);

  imageWidth = size.width;
  imageHeight = size.height;
  renderedPageIndex = index;
  return true;
}
