// The PDFium entry points the PDF render program loads from "pdfium.dll", with PDFium's
// published C signatures, and the three of the progressive render that it uses when they are
// there. Every engine in this folder exports the required ones by name; the progressive ones where
// the engine can stop a render.
#pragma once

#if defined(_WIN32)
#define FPDF_EXPORT __declspec(dllexport)
#else
#define FPDF_EXPORT __attribute__((visibility("default")))
#endif

#include "pdf_render/PdfiumTypes.h"

extern "C" {

FPDF_EXPORT void FPDF_InitLibrary();
FPDF_EXPORT void FPDF_DestroyLibrary();
FPDF_EXPORT FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password);
FPDF_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT document);
FPDF_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
FPDF_EXPORT void FPDF_ClosePage(FPDF_PAGE page);
FPDF_EXPORT double FPDF_GetPageWidth(FPDF_PAGE page);
FPDF_EXPORT double FPDF_GetPageHeight(FPDF_PAGE page);
FPDF_EXPORT FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha);
FPDF_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
FPDF_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width,
                                          int height, FPDF_DWORD color);
FPDF_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                                       int size_x, int size_y, int rotate, int flags);
FPDF_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
FPDF_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
// A bitmap over the caller's memory (`first_scan`, rows `stride` bytes apart) in `format`.
FPDF_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan,
                                            int stride);

// Renders until done or until `pause` asks to stop (then FPDF_RENDER_TOBECONTINUED).
FPDF_EXPORT int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x,
                                            int start_y, int size_x, int size_y, int rotate,
                                            int flags, IFSDK_PAUSE* pause);
FPDF_EXPORT int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause);
FPDF_EXPORT void FPDF_RenderPage_Close(FPDF_PAGE page);

// Why the last FPDF_LoadDocument on this thread failed (FPDF_ERR_*).
FPDF_EXPORT unsigned long FPDF_GetLastError();

}  // extern "C"
