// Loading "pdfium.dll": from the given folder only (a library of that name in the current
// folder or on the search path is never taken); the required entry points by name, the
// progressive render's three when all are there, the reason of a failed open when it is there;
// FPDF_InitLibrary once per load.
#include "pdf_render/PdfiumBinding.h"

#include <string>

namespace {

constexpr const char* kLibraryName = "pdfium.dll";

template <typename Function>
bool Take(const platform::Module& module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(module.Symbol(name));
  return function != nullptr;
}

// Remembers the name it was asked for last, so that the first missing one can be told.
class Lookup {
 public:
  explicit Lookup(const platform::Module& module) : module(module) {}
  template <typename Function>
  bool operator()(const char* name, Function& function) {
    last = name;
    return Take(module, name, function);
  }
  const char* last = nullptr;

 private:
  const platform::Module& module;
};

// In this order; the first missing name stops the lookup.
bool TakeEntryPoints(Lookup& take, PdfiumEntryPoints& api) {
  return take("FPDF_InitLibrary", api.InitLibrary) &&
         take("FPDF_DestroyLibrary", api.DestroyLibrary) &&
         take("FPDF_LoadDocument", api.LoadDocument) &&
         take("FPDF_CloseDocument", api.CloseDocument) &&
         take("FPDF_GetPageCount", api.GetPageCount) && take("FPDF_LoadPage", api.LoadPage) &&
         take("FPDF_ClosePage", api.ClosePage) && take("FPDF_GetPageWidth", api.GetPageWidth) &&
         take("FPDF_GetPageHeight", api.GetPageHeight) &&
         take("FPDFBitmap_Create", api.BitmapCreate) &&
         take("FPDFBitmap_Destroy", api.BitmapDestroy) &&
         take("FPDFBitmap_FillRect", api.BitmapFillRect) &&
         take("FPDF_RenderPageBitmap", api.RenderPageBitmap) &&
         take("FPDFBitmap_GetBuffer", api.BitmapGetBuffer) &&
         take("FPDFBitmap_GetStride", api.BitmapGetStride) &&
         take("FPDFBitmap_CreateEx", api.BitmapCreateEx);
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

EngineLoad PdfiumBinding::EnsureLoaded(const std::string& folder) {
  if (module.IsLoaded()) return EngineLoad::Loaded;
  missingEntryPoint = nullptr;
  failureReason.clear();
  // An unreadable folder leaves a bare name, which loads nothing.
  const std::string path = folder + kLibraryName;
  platform::Module loaded = platform::Module::LoadBesideItsDependencies(path, &failureReason);
  if (!loaded.IsLoaded()) {
    failure = platform::ClassifyLoadFailure(path, failureReason);
    return EngineLoad::NoLibrary;
  }
  PdfiumEntryPoints api;
  Lookup lookup(loaded);
  if (!TakeEntryPoints(lookup, api)) {
    missingEntryPoint = lookup.last;
    return EngineLoad::MissingEntryPoint;
  }
  TakeProgressiveRender(loaded, api);
  Take(loaded, "FPDF_GetLastError", api.GetLastError);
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
