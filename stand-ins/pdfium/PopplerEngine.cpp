// Linux stand-in for PDFium: the library, document, page and render entry points on
// poppler-cpp. Like PDFium, a render draws the page content over what the bitmap already holds.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "stand-ins/common/Bitmap.h"

struct fpdf_document_t__ {
  std::shared_ptr<poppler::document> document;
};

struct fpdf_page_t__ {
  // Shared so that a page stays usable even when its document is closed first.
  std::shared_ptr<poppler::document> document;
  std::unique_ptr<poppler::page> page;
  // Size in points as shown, /Rotate applied.
  double width = 0;
  double height = 0;
};

namespace {

constexpr poppler::argb kWhitePaper = 0xFFFFFFFFu;
constexpr poppler::argb kBlackPaper = 0xFF000000u;

void IgnorePopplerMessage(const std::string&, void*) {}

std::uint8_t Scale(int value, int factor) {
  return static_cast<std::uint8_t>((value * factor + 127) / 255);
}

struct Slice {
  const fpdf_page_t__* page;
  double xResolution;
  double yResolution;
  engine::PixelRect pagePixels;  // the part of the rendered page that lands on the bitmap
  poppler::rotation_enum rotation;
};

poppler::image Render(const Slice& slice, poppler::argb paper) {
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_paper_color(paper);
  const engine::PixelRect& area = slice.pagePixels;
  return renderer.render_page(slice.page->page.get(), slice.xResolution, slice.yResolution,
                              area.left, area.top, area.Width(), area.Height(), slice.rotation);
}

bool Matches(const poppler::image& image, const engine::PixelRect& area) {
  return image.is_valid() && image.format() == poppler::image::format_argb32 &&
         image.width() >= area.Width() && image.height() >= area.Height();
}

const std::uint8_t* ImagePixel(const poppler::image& image, int x, int y) {
  return reinterpret_cast<const std::uint8_t*>(image.const_data()) + y * image.bytes_per_row() +
         x * 4;
}

// The colour of the area when every pixel has the same opaque colour.
bool UniformOpaqueColour(fpdf_bitmap_t__& bitmap, const engine::PixelRect& area,
                         poppler::argb* colour) {
  const std::uint8_t* first = bitmap.Pixel(area.left, area.top);
  if (first[3] != 0xFF) return false;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (std::memcmp(bitmap.Pixel(x, y), first, 4) != 0) return false;
    }
  }
  *colour = 0xFF000000u | (poppler::argb{first[2]} << 16) | (poppler::argb{first[1]} << 8) |
            poppler::argb{first[0]};
  return true;
}

// argb32 lies in memory as blue, green, red, alpha: the bitmap's own order.
void CopyRows(const poppler::image& image, fpdf_bitmap_t__& bitmap, const engine::PixelRect& area) {
  for (int y = 0; y < area.Height(); ++y) {
    std::memcpy(bitmap.Pixel(area.left, area.top + y), ImagePixel(image, 0, y),
                static_cast<std::size_t>(area.Width()) * 4);
  }
}

// The page over white and over black tells each pixel's coverage; blend it over the bitmap.
void CompositeOver(const poppler::image& onWhite, const poppler::image& onBlack,
                   fpdf_bitmap_t__& bitmap, const engine::PixelRect& area) {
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

}  // namespace

extern "C" {

void FPDF_InitLibrary() {
  poppler::set_debug_error_function(IgnorePopplerMessage, nullptr);
}

void FPDF_DestroyLibrary() {}

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password) {
  if (!file_path) return nullptr;
  try {
    const std::string pass = password ? password : "";
    std::shared_ptr<poppler::document> document(
        poppler::document::load_from_file(file_path, pass, pass));
    if (!document || document->is_locked()) return nullptr;
    return new fpdf_document_t__{std::move(document)};
  } catch (...) {
    return nullptr;
  }
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  delete document;
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  return document ? document->document->pages() : 0;
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  if (!document || page_index < 0 || page_index >= document->document->pages()) return nullptr;
  try {
    auto page = std::make_unique<fpdf_page_t__>();
    page->document = document->document;
    page->page.reset(document->document->create_page(page_index));
    if (!page->page) return nullptr;
    const poppler::rectf box = page->page->page_rect(poppler::crop_box);
    const poppler::page::orientation_enum orientation = page->page->orientation();
    const bool sideways =
        orientation == poppler::page::landscape || orientation == poppler::page::seascape;
    page->width = sideways ? box.height() : box.width();
    page->height = sideways ? box.width() : box.height();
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

void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                           int size_y, int rotate, int /*flags*/) {
  if (!bitmap || !page || page->width <= 0 || page->height <= 0) return;
  const engine::PixelRect area = engine::ClipToBitmap(*bitmap, start_x, start_y, size_x, size_y);
  if (area.IsEmpty()) return;
  const int quarterTurns = ((rotate % 4) + 4) % 4;
  const bool sideways = quarterTurns % 2 == 1;
  Slice slice;
  slice.page = page;
  slice.xResolution = size_x * 72.0 / (sideways ? page->height : page->width);
  slice.yResolution = size_y * 72.0 / (sideways ? page->width : page->height);
  slice.pagePixels = {area.left - start_x, area.top - start_y, area.right - start_x,
                      area.bottom - start_y};
  slice.rotation = static_cast<poppler::rotation_enum>(quarterTurns);
  try {
    poppler::argb paper = 0;
    if (UniformOpaqueColour(*bitmap, area, &paper)) {
      const poppler::image image = Render(slice, paper);
      if (Matches(image, area)) CopyRows(image, *bitmap, area);
      return;
    }
    const poppler::image onWhite = Render(slice, kWhitePaper);
    const poppler::image onBlack = Render(slice, kBlackPaper);
    if (Matches(onWhite, area) && Matches(onBlack, area)) {
      CompositeOver(onWhite, onBlack, *bitmap, area);
    }
  } catch (...) {
    // Nothing escapes into the caller; the bitmap keeps what it held.
  }
}

}  // extern "C"
