// The delivered engine's entry points that the engine-alone benchmarks call, looked up in the
// delivery folder (the engine stays loaded for the program's life).
#pragma once

#include <dlfcn.h>

#include "stand-ins/common/FpdfEntryPoints.h"

struct DeliveredEngine {
  decltype(&FPDF_InitLibrary) init = nullptr;
  decltype(&FPDF_LoadDocument) load = nullptr;
  decltype(&FPDF_LoadPage) loadPage = nullptr;
  decltype(&FPDF_ClosePage) closePage = nullptr;
  decltype(&FPDFBitmap_Create) create = nullptr;
  decltype(&FPDFBitmap_FillRect) fill = nullptr;
  decltype(&FPDF_RenderPageBitmap) render = nullptr;
  decltype(&FPDFBitmap_Destroy) destroy = nullptr;
  decltype(&FPDF_CloseDocument) close = nullptr;

  // False when the engine cannot be loaded or lacks one of the entry points.
  bool Load() {
    void* engine = dlopen(DELIVERY_DIR "/pdfium.dll", RTLD_NOW | RTLD_LOCAL);
    if (engine == nullptr) return false;
    Find(engine, "FPDF_InitLibrary", init);
    Find(engine, "FPDF_LoadDocument", load);
    Find(engine, "FPDF_LoadPage", loadPage);
    Find(engine, "FPDF_ClosePage", closePage);
    Find(engine, "FPDFBitmap_Create", create);
    Find(engine, "FPDFBitmap_FillRect", fill);
    Find(engine, "FPDF_RenderPageBitmap", render);
    Find(engine, "FPDFBitmap_Destroy", destroy);
    Find(engine, "FPDF_CloseDocument", close);
    return init && load && loadPage && closePage && create && fill && render && destroy && close;
  }

 private:
  template <typename Function>
  static void Find(void* engine, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(engine, name));
  }
};
