// Linux stand-in for PDFium: the library, document, page and render entry points on poppler's
// core (the PDF document and its Splash rasteriser), whose abort check also gives the
// progressive render that stops when asked. Like PDFium, a render draws the page content over
// what the bitmap already holds, and draws annotations only with FPDF_ANNOT in its flags.
#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "stand-ins/common/Bitmap.h"

struct fpdf_document_t__ {
  std::shared_ptr<PDFDoc> document;
};

// A render that was asked to pause; poppler cannot resume one, so it starts again.
struct PausedRender {
  FPDF_BITMAP bitmap = nullptr;
  int startX = 0, startY = 0, sizeX = 0, sizeY = 0, rotate = 0, flags = 0;
  bool running = false;
};

struct fpdf_page_t__ {
  // Shared so that a page stays usable even when its document is closed first.
  std::shared_ptr<PDFDoc> document;
  int number = 0;  // 1-based, as poppler counts
  // Size in points as shown, /Rotate applied.
  double width = 0;
  double height = 0;
  PausedRender paused;
};

namespace {

using argb = std::uint32_t;
constexpr argb kWhitePaper = 0xFFFFFFFFu;
constexpr argb kBlackPaper = 0xFF000000u;

void IgnorePopplerMessage(ErrorCategory, Goffset, const char*) {}

thread_local unsigned long lastError = FPDF_ERR_SUCCESS;

// poppler's annotation display decision when the flags leave annotations out.
bool HideAnnotation(Annot*, void*) {
  return false;
}

// What the render's abort check asks; no pause check means it never stops.
struct AbortCheck {
  IFSDK_PAUSE* pause = nullptr;
  bool aborted = false;
};

bool ShouldAbort(void* data) {
  auto* check = static_cast<AbortCheck*>(data);
  if (check->pause != nullptr && check->pause->NeedToPauseNow(check->pause)) check->aborted = true;
  return check->aborted;
}

using Picture = std::unique_ptr<SplashBitmap>;

std::uint8_t Scale(int value, int factor) {
  return static_cast<std::uint8_t>((value * factor + 127) / 255);
}

struct Slice {
  const fpdf_page_t__* page;
  double xResolution;
  double yResolution;
  engine::PixelRect pagePixels;  // the part of the rendered page that lands on the bitmap
  int rotation;                  // degrees, clockwise
  bool annotations;              // FPDF_ANNOT was given
};

// The slice over `paper`, antialiased, as rows of blue, green, red and an opaque fourth byte;
// null when the abort check stopped it.
Picture Render(const Slice& slice, argb paper, AbortCheck& check) {
  SplashColor paperColour;
  paperColour[0] = static_cast<unsigned char>(paper & 0xFF);
  paperColour[1] = static_cast<unsigned char>((paper >> 8) & 0xFF);
  paperColour[2] = static_cast<unsigned char>((paper >> 16) & 0xFF);
  SplashOutputDev output(splashModeXBGR8, 4, false, paperColour, true);
  output.setFontAntialias(true);
  output.setVectorAntialias(true);
  output.setFreeTypeHinting(false, false);
  output.startDoc(slice.page->document.get());
  const engine::PixelRect& area = slice.pagePixels;
  slice.page->document->displayPageSlice(
      &output, slice.page->number, slice.xResolution, slice.yResolution, slice.rotation, false,
      true, false, area.left, area.top, area.Width(), area.Height(), ShouldAbort, &check,
      slice.annotations ? nullptr : HideAnnotation, nullptr);
  if (check.aborted) return nullptr;
  return Picture(output.takeBitmap());
}

bool Matches(const Picture& picture, const engine::PixelRect& area) {
  return picture && picture->getMode() == splashModeXBGR8 && picture->getWidth() >= area.Width() &&
         picture->getHeight() >= area.Height();
}

const std::uint8_t* ImagePixel(const Picture& picture, int x, int y) {
  return reinterpret_cast<const std::uint8_t*>(picture->getDataPtr()) +
         static_cast<std::ptrdiff_t>(y) * picture->getRowSize() + x * 4;
}

// The colour of the area when every pixel has the same opaque colour.
bool UniformOpaqueColour(fpdf_bitmap_t__& bitmap, const engine::PixelRect& area, argb* colour) {
  const std::uint8_t* first = bitmap.Pixel(area.left, area.top);
  if (first[3] != 0xFF) return false;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (std::memcmp(bitmap.Pixel(x, y), first, 4) != 0) return false;
    }
  }
  *colour = 0xFF000000u | (argb{first[2]} << 16) | (argb{first[1]} << 8) | argb{first[0]};
  return true;
}

// XBGR8 lies in memory as blue, green, red and a fourth byte: the bitmap's own order, opaque.
void CopyRows(const Picture& picture, fpdf_bitmap_t__& bitmap, const engine::PixelRect& area) {
  for (int y = 0; y < area.Height(); ++y) {
    std::uint8_t* row = bitmap.Pixel(area.left, area.top + y);
    std::memcpy(row, ImagePixel(picture, 0, y), static_cast<std::size_t>(area.Width()) * 4);
    for (int x = 0; x < area.Width(); ++x) row[x * 4 + 3] = 0xFF;
  }
}

// The page over white and over black tells each pixel's coverage; blend it over the bitmap.
void CompositeOver(const Picture& onWhite, const Picture& onBlack, fpdf_bitmap_t__& bitmap,
                   const engine::PixelRect& area) {
  for (int y = 0; y < area.Height(); ++y) {
    for (int x = 0; x < area.Width(); ++x) {
      const std::uint8_t* white = ImagePixel(onWhite, x, y);
      const std::uint8_t* black = ImagePixel(onBlack, x, y);
      std::uint8_t* target = bitmap.Pixel(area.left + x, area.top + y);
      int maxSeeThrough = 0;
      for (int c = 0; c < 3; ++c) {
        const int seeThrough = std::max(0, white[c] - black[c]);
        maxSeeThrough = std::max(maxSeeThrough, seeThrough);
        target[c] = static_cast<std::uint8_t>(black[c] + Scale(target[c], seeThrough));
      }
      const int coverage = 255 - maxSeeThrough;
      target[3] = static_cast<std::uint8_t>(coverage + Scale(target[3], maxSeeThrough));
    }
  }
}

// Draws the page into the bitmap unless `check` stops it first; false when it did.
bool RenderInto(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                int size_y, int rotate, int flags, AbortCheck& check) {
  if (!bitmap || !page || page->width <= 0 || page->height <= 0) return true;
  const engine::PixelRect area = engine::ClipToBitmap(*bitmap, start_x, start_y, size_x, size_y);
  if (area.IsEmpty()) return true;
  const int quarterTurns = ((rotate % 4) + 4) % 4;
  const bool sideways = quarterTurns % 2 == 1;
  Slice slice;
  slice.page = page;
  slice.xResolution = size_x * 72.0 / (sideways ? page->height : page->width);
  slice.yResolution = size_y * 72.0 / (sideways ? page->width : page->height);
  slice.pagePixels = {area.left - start_x, area.top - start_y, area.right - start_x,
                      area.bottom - start_y};
  slice.rotation = quarterTurns * 90;
  slice.annotations = (flags & FPDF_ANNOT) != 0;
  try {
    argb paper = 0;
    if (UniformOpaqueColour(*bitmap, area, &paper)) {
      const Picture picture = Render(slice, paper, check);
      if (check.aborted) return false;
      if (Matches(picture, area)) CopyRows(picture, *bitmap, area);
      return true;
    }
    const Picture onWhite = Render(slice, kWhitePaper, check);
    const Picture onBlack = check.aborted ? nullptr : Render(slice, kBlackPaper, check);
    if (check.aborted) return false;
    if (Matches(onWhite, area) && Matches(onBlack, area)) {
      CompositeOver(onWhite, onBlack, *bitmap, area);
    }
  } catch (...) {
    // Nothing escapes into the caller; the bitmap keeps what it held.
  }
  return true;
}

}  // namespace

extern "C" {

void FPDF_InitLibrary() {
  if (!globalParams) globalParams = std::make_unique<GlobalParams>();
  setErrorCallback(IgnorePopplerMessage);
}

void FPDF_DestroyLibrary() {}

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password) {
  lastError = FPDF_ERR_FILE;
  if (!file_path) return nullptr;
  try {
    std::optional<GooString> pass;
    if (password) pass.emplace(password);
    auto document = std::make_shared<PDFDoc>(std::make_unique<GooString>(file_path), pass, pass);
    if (!document->isOk()) {
      const int code = document->getErrorCode();
      lastError = code == errEncrypted  ? FPDF_ERR_PASSWORD
                  : code == errOpenFile ? FPDF_ERR_FILE
                                        : FPDF_ERR_FORMAT;
      return nullptr;
    }
    lastError = FPDF_ERR_SUCCESS;
    return new fpdf_document_t__{std::move(document)};
  } catch (...) {
    return nullptr;
  }
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  delete document;
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  return document ? document->document->getNumPages() : 0;
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (!document || page_index < 0 || page_index >= FPDF_GetPageCount(document)) return nullptr;
  try {
    PDFDoc& pdf = *document->document;
    const int number = page_index + 1;
    if (pdf.getPage(number) == nullptr) return nullptr;
    auto page = std::make_unique<fpdf_page_t__>();
    page->document = document->document;
    page->number = number;
    const int turns = ((pdf.getPageRotate(number) / 90) % 4 + 4) % 4;
    const bool sideways = turns % 2 == 1;
    const double width = pdf.getPageCropWidth(number);
    const double height = pdf.getPageCropHeight(number);
    page->width = sideways ? height : width;
    page->height = sideways ? width : height;
    return page.release();
  } catch (...) {
    return nullptr;
  }
}

void FPDF_ClosePage(FPDF_PAGE page) {
  delete page;
}

double FPDF_GetPageWidth(FPDF_PAGE page) {
  return page ? page->width : 0.0;
}

double FPDF_GetPageHeight(FPDF_PAGE page) {
  return page ? page->height : 0.0;
}

unsigned long FPDF_GetLastError() {
  return lastError;
}

void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                           int size_y, int rotate, int flags) {
  AbortCheck never;
  RenderInto(bitmap, page, start_x, start_y, size_x, size_y, rotate, flags, never);
}

int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause) {
  if (!page || !page->paused.running) return FPDF_RENDER_FAILED;
  AbortCheck check;
  check.pause = pause;
  const PausedRender& r = page->paused;
  if (!RenderInto(r.bitmap, page, r.startX, r.startY, r.sizeX, r.sizeY, r.rotate, r.flags, check)) {
    return FPDF_RENDER_TOBECONTINUED;
  }
  page->paused = {};
  return FPDF_RENDER_DONE;
}

int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                                int size_x, int size_y, int rotate, int flags, IFSDK_PAUSE* pause) {
  if (!bitmap || !page || !pause || pause->version != 1) return FPDF_RENDER_FAILED;
  page->paused = {bitmap, start_x, start_y, size_x, size_y, rotate, flags, true};
  return FPDF_RenderPage_Continue(page, pause);
}

void FPDF_RenderPage_Close(FPDF_PAGE page) {
  if (page) page->paused = {};
}

}  // extern "C"
