// Loads one "pdfium.dll" by path, as the plug-in does, and resolves its entry points by name.
#pragma once

#include <string>

#include "stand-ins/common/FpdfEntryPoints.h"

struct EngineApi {
  decltype(&FPDF_InitLibrary) InitLibrary = nullptr;
  decltype(&FPDF_DestroyLibrary) DestroyLibrary = nullptr;
  decltype(&FPDF_LoadDocument) LoadDocument = nullptr;
  decltype(&FPDF_CloseDocument) CloseDocument = nullptr;
  decltype(&FPDF_GetPageCount) GetPageCount = nullptr;
  decltype(&FPDF_LoadPage) LoadPage = nullptr;
  decltype(&FPDF_ClosePage) ClosePage = nullptr;
  decltype(&FPDF_GetPageWidth) GetPageWidth = nullptr;
  decltype(&FPDF_GetPageHeight) GetPageHeight = nullptr;
  decltype(&FPDFBitmap_Create) BitmapCreate = nullptr;
  decltype(&FPDFBitmap_Destroy) BitmapDestroy = nullptr;
  decltype(&FPDFBitmap_FillRect) BitmapFillRect = nullptr;
  decltype(&FPDF_RenderPageBitmap) RenderPageBitmap = nullptr;
  decltype(&FPDFBitmap_GetBuffer) BitmapGetBuffer = nullptr;
  decltype(&FPDFBitmap_GetStride) BitmapGetStride = nullptr;
};

// The fifteen names in the order the plug-in looks them up.
extern const char* const kEntryPointNames[15];

class EngineLibrary {
 public:
  explicit EngineLibrary(const std::string& path);
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  bool IsLoaded() const { return handle != nullptr; }
  void* Symbol(const char* name) const;
  // All fifteen entry points; false when one is missing.
  bool Resolve(EngineApi& api) const;

 private:
  void* handle = nullptr;
};
