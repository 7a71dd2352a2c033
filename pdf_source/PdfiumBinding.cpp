// Loading "pdfium.dll": the plug-in's own folder first, then the system's search order; the
// fifteen entry points by name; FPDF_InitLibrary once per load.
#include "pdf_source/PdfiumBinding.h"

#include <string>

#include "platform/Module.h"
#include "shared/HostLog.h"
#include "shared/PluginFolder.h"

namespace {

constexpr const char* kLibraryName = "pdfium.dll";

struct PdfiumBinding {
  platform::Module module;
  PdfiumEntryPoints entryPoints;
  int users = 0;
};

PdfiumBinding binding;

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

bool LoadBinding() {
  // An empty folder leaves just the bare name, which the second load tries anyway.
  platform::Module module = platform::Module::LoadByPath(PluginFolder() + kLibraryName);
  if (!module.IsLoaded()) module = platform::Module::LoadByName(kLibraryName);
  if (!module.IsLoaded()) {
    HostLog("Pagora: pdfium.dll could not be loaded beside the plugin.");
    return false;
  }
  PdfiumEntryPoints api;
  if (!TakeEntryPoints(module, api)) return false;
  binding.module = std::move(module);
  binding.entryPoints = api;
  binding.entryPoints.InitLibrary();
  return true;
}

void UnloadBinding() {
  binding.entryPoints.DestroyLibrary();
  binding.module.Release();
  binding.entryPoints = PdfiumEntryPoints();
}

}  // namespace

PdfiumSession::~PdfiumSession() {
  Shutdown();
}

bool PdfiumSession::EnsureLoaded() {
  if (!binding.module.IsLoaded() && !LoadBinding()) return false;
  if (!user) {
    user = true;
    ++binding.users;
  }
  return true;
}

void PdfiumSession::Shutdown() {
  if (!user) return;
  user = false;
  if (--binding.users == 0 && binding.module.IsLoaded()) UnloadBinding();
}

const PdfiumEntryPoints& PdfiumSession::Api() const {
  return binding.entryPoints;
}
