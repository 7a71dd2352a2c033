// PDFium's C interface as far as the render program uses it: the entry points it needs, and
// those it uses when the library has them (the progressive render, the reason of a failed
// open), taken from "pdfium.dll" by name at run time (nothing of ours links PDFium).
#pragma once

#include "pdf_render/PdfiumTypes.h"

struct PdfiumEntryPoints {
  void (*InitLibrary)() = nullptr;
  void (*DestroyLibrary)() = nullptr;
  FPDF_DOCUMENT (*LoadDocument)(const char* path, const char* password) = nullptr;
  void (*CloseDocument)(FPDF_DOCUMENT document) = nullptr;
  int (*GetPageCount)(FPDF_DOCUMENT document) = nullptr;
  FPDF_PAGE (*LoadPage)(FPDF_DOCUMENT document, int index) = nullptr;
  void (*ClosePage)(FPDF_PAGE page) = nullptr;
  double (*GetPageWidth)(FPDF_PAGE page) = nullptr;
  double (*GetPageHeight)(FPDF_PAGE page) = nullptr;
  FPDF_BITMAP (*BitmapCreate)(int width, int height, int alpha) = nullptr;
  void (*BitmapDestroy)(FPDF_BITMAP bitmap) = nullptr;
  FPDF_BOOL(*BitmapFillRect)
  (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color) = nullptr;
  void (*RenderPageBitmap)(FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY, int sizeX,
                           int sizeY, int rotate, int flags) = nullptr;
  void* (*BitmapGetBuffer)(FPDF_BITMAP bitmap) = nullptr;
  int (*BitmapGetStride)(FPDF_BITMAP bitmap) = nullptr;
  // A bitmap over memory of ours: the engine renders straight into the shared page slots.
  FPDF_BITMAP (*BitmapCreateEx)
  (int width, int height, int format, void* firstScan, int stride) = nullptr;

  // Optional, all three or none: the render that stops when its pause check says so.
  int (*RenderPageBitmapStart)(FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY,
                               int sizeX, int sizeY, int rotate, int flags,
                               IFSDK_PAUSE* pause) = nullptr;
  int (*RenderPageContinue)(FPDF_PAGE page, IFSDK_PAUSE* pause) = nullptr;
  void (*RenderPageClose)(FPDF_PAGE page) = nullptr;
  // Optional: why the last open failed (FPDF_ERR_*).
  unsigned long (*GetLastError)() = nullptr;
};
