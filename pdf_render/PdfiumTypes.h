// PDFium's C types as the render program and the engines in stand-ins/ both see them: opaque
// handles, the progressive render's pause check and the constants they exchange. One declaration,
// so that a call through the pause check has the same function type on both sides.
#pragma once

extern "C" {

struct fpdf_document_t__;
struct fpdf_page_t__;
struct fpdf_bitmap_t__;

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_STRING;
typedef const char* FPDF_BYTESTRING;

// The progressive render asks NeedToPauseNow whether to stop; version must be 1.
typedef struct _IFSDK_PAUSE {
  int version;
  FPDF_BOOL (*NeedToPauseNow)(struct _IFSDK_PAUSE* pThis);
  void* user;
} IFSDK_PAUSE;

}  // extern "C"

// Results of the progressive render calls.
#define FPDF_RENDER_READY 0
#define FPDF_RENDER_TOBECONTINUED 1
#define FPDF_RENDER_DONE 2
#define FPDF_RENDER_FAILED 3

// FPDFBitmap_CreateEx formats: four bytes per pixel, B, G, R, A.
#define FPDFBitmap_BGRA 4

// Render flag: draw the page's annotations too.
#define FPDF_ANNOT 0x01

// FPDF_GetLastError after a failed FPDF_LoadDocument.
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
