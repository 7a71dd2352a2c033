// RenderPage: one page of an open document into tightly packed RGBA pixels, on the render
// worker. The engine bitmap is kept from one render to the next while the size stays.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "pdf_source/PageImage.h"
#include "pdf_source/PdfiumApi.h"

class EngineBitmap {
 public:
  // The kept bitmap when it has `size`, else a new one; null when none can be created.
  FPDF_BITMAP For(const PdfiumEntryPoints& api, PixelSize size);
  // Before the library state is destroyed.
  void Release(const PdfiumEntryPoints& api);

 private:
  FPDF_BITMAP bitmap = nullptr;
  PixelSize size{0, 0};
};

enum class RenderOutcome { Rendered, Failed, Cancelled };

// Renders page `index` (0-based) over white at its render size and converts it into `rgba`
// (resized to width x height x 4, so a buffer of the same size is reused) and `size`. A render
// through the progressive entry points stops as soon as `cancel` is set; the blocking one can
// only be abandoned afterwards.
RenderOutcome RenderPage(const PdfiumEntryPoints& api, FPDF_DOCUMENT document, int index,
                         const std::atomic<bool>& cancel, EngineBitmap& bitmap,
                         std::vector<uint8_t>& rgba, PixelSize& size);
