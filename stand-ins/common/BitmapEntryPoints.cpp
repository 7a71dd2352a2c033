// The six FPDFBitmap_* entry points, shared by every engine. Test variants may pad each row
// (ENGINE_ROW_PADDING bytes) or leave out FPDFBitmap_GetStride (ENGINE_WITHOUT_GET_STRIDE).
#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <new>

#include "stand-ins/common/Bitmap.h"

#ifndef ENGINE_ROW_PADDING
#define ENGINE_ROW_PADDING 0
#endif

namespace {

constexpr int kRowPadding = ENGINE_ROW_PADDING;
// Padding bytes get a colour no page produces, so a reader that ignores the stride shows it.
constexpr std::uint8_t kPaddingMarker = 0xA5;

std::atomic<int> liveBitmaps{0};

}  // namespace

namespace engine {

PixelRect ClipToBitmap(const fpdf_bitmap_t__& bitmap, long long left, long long top,
                       long long width, long long height) {
  if (width <= 0 || height <= 0) return {};
  PixelRect clipped;
  clipped.left = static_cast<int>(std::clamp(left, 0LL, static_cast<long long>(bitmap.width)));
  clipped.top = static_cast<int>(std::clamp(top, 0LL, static_cast<long long>(bitmap.height)));
  clipped.right =
      static_cast<int>(std::clamp(left + width, 0LL, static_cast<long long>(bitmap.width)));
  clipped.bottom =
      static_cast<int>(std::clamp(top + height, 0LL, static_cast<long long>(bitmap.height)));
  return clipped;
}

int LiveBitmaps() {
  return liveBitmaps.load();
}

}  // namespace engine

extern "C" {

FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha) {
  if (width <= 0 || height <= 0) return nullptr;
  const long long stride = static_cast<long long>(width) * 4 + kRowPadding;
  if (stride > INT_MAX || stride * height > INT_MAX) return nullptr;
  const long long size = stride * height;
  try {
    auto bitmap = std::make_unique<fpdf_bitmap_t__>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = static_cast<int>(stride);
    bitmap->hasAlpha = alpha != 0;
    bitmap->bytes.assign(static_cast<std::size_t>(size), 0);
    if constexpr (kRowPadding > 0) {
      for (int y = 0; y < height; ++y) {
        std::fill_n(bitmap->Pixel(width, y), kRowPadding, kPaddingMarker);
      }
    }
    ++liveBitmaps;
    return bitmap.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) {
  if (width <= 0 || height <= 0 || format != FPDFBitmap_BGRA) return nullptr;
  if (first_scan == nullptr) {
    return FPDFBitmap_Create(width, height, 1);
  }
  if (stride < width * 4) return nullptr;
  try {
    auto bitmap = std::make_unique<fpdf_bitmap_t__>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = stride;
    bitmap->external = static_cast<std::uint8_t*>(first_scan);
    ++liveBitmaps;
    return bitmap.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  if (!bitmap) return;
  delete bitmap;
  --liveBitmaps;
}

FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color) {
  if (!bitmap) return 0;
  // Without an alpha channel the fourth byte is always opaque.
  if (!bitmap->hasAlpha) color |= 0xFF000000u;
  const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(color & 0xFF),
                                static_cast<std::uint8_t>((color >> 8) & 0xFF),
                                static_cast<std::uint8_t>((color >> 16) & 0xFF),
                                static_cast<std::uint8_t>((color >> 24) & 0xFF)};
  const engine::PixelRect area = engine::ClipToBitmap(*bitmap, left, top, width, height);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) std::copy_n(bgra, 4, bitmap->Pixel(x, y));
  }
  return 1;
}

void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  return bitmap ? bitmap->Data() : nullptr;
}

#ifndef ENGINE_WITHOUT_GET_STRIDE
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) {
  return bitmap ? bitmap->stride : 0;
}
#endif

}  // extern "C"
