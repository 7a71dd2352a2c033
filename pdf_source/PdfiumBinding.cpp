// Loading "pdfium.dll": the plug-in's own folder first, then the system's search order; the
// fifteen entry points by name, the progressive render's three when all are there;
// FPDF_InitLibrary once per load.
#include "pdf_source/PdfiumBinding.h"

#include <string>

#include "shared/PluginFolder.h"

namespace {

constexpr const char* kLibraryName = "pdfium.dll";

template <typename Function>
bool Take(const platform::Module& module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(module.Symbol(name));
  return function != nullptr;
}

// In this order; the first missing name stops the lookup.
bool TakeEntryPoints(const platform::Module& module, PdfiumEntryPoints& api) {
  return Take(module, "FPDF_InitLibrary", api.InitLibrary) &&
         Take(module, "FPDF_DestroyLibrary", api.DestroyLibrary) &&
         Take(module, "FPDF_LoadDocument", api.LoadDocument) &&
         Take(module, "FPDF_CloseDocument", api.CloseDocument) &&
         Take(module, "FPDF_GetPageCount", api.GetPageCount) &&
         Take(module, "FPDF_LoadPage", api.LoadPage) &&
         Take(module, "FPDF_ClosePage", api.ClosePage) &&
         Take(module, "FPDF_GetPageWidth", api.GetPageWidth) &&
         Take(module, "FPDF_GetPageHeight", api.GetPageHeight) &&
         Take(module, "FPDFBitmap_Create", api.BitmapCreate) &&
         Take(module, "FPDFBitmap_Destroy", api.BitmapDestroy) &&
         Take(module, "FPDFBitmap_FillRect", api.BitmapFillRect) &&
         Take(module, "FPDF_RenderPageBitmap", api.RenderPageBitmap) &&
         Take(module, "FPDFBitmap_GetBuffer", api.BitmapGetBuffer) &&
         Take(module, "FPDFBitmap_GetStride", api.BitmapGetStride);
}

// Without any one of the three the blocking render is used.
void TakeProgressiveRender(const platform::Module& module, PdfiumEntryPoints& api) {
  const bool complete = Take(module, "FPDF_RenderPageBitmap_Start", api.RenderPageBitmapStart) &&
                        Take(module, "FPDF_RenderPage_Continue", api.RenderPageContinue) &&
                        Take(module, "FPDF_RenderPage_Close", api.RenderPageClose);
  if (complete) return;
  api.RenderPageBitmapStart = nullptr;
  api.RenderPageContinue = nullptr;
  api.RenderPageClose = nullptr;
}

}  // namespace

PdfiumBinding::~PdfiumBinding() {
  Shutdown();
}

EngineLoad PdfiumBinding::EnsureLoaded() {
  if (module.IsLoaded()) return EngineLoad::Loaded;
  // An empty folder leaves just the bare name, which the second load tries anyway.
  platform::Module loaded = platform::Module::LoadByPath(PluginFolder() + kLibraryName);
  if (!loaded.IsLoaded()) loaded = platform::Module::LoadByName(kLibraryName);
  if (!loaded.IsLoaded()) return EngineLoad::NoLibrary;
  PdfiumEntryPoints api;
  if (!TakeEntryPoints(loaded, api)) return EngineLoad::MissingEntryPoint;
  TakeProgressiveRender(loaded, api);
  module = std::move(loaded);
  entryPoints = api;
  entryPoints.InitLibrary();
  return EngineLoad::Loaded;
}

void PdfiumBinding::Shutdown() {
  if (!module.IsLoaded()) return;
  entryPoints.DestroyLibrary();
  module.Release();
  entryPoints = PdfiumEntryPoints();
}
