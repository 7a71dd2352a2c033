// Run-time loading for the engine tests: LoadLibraryW on Windows, dlopen elsewhere.
#include "tests/stand-ins/EngineLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

const char* const kEntryPointNames[15] = {
    "FPDF_InitLibrary",      "FPDF_DestroyLibrary",  "FPDF_LoadDocument",   "FPDF_CloseDocument",
    "FPDF_GetPageCount",     "FPDF_LoadPage",        "FPDF_ClosePage",      "FPDF_GetPageWidth",
    "FPDF_GetPageHeight",    "FPDFBitmap_Create",    "FPDFBitmap_Destroy",  "FPDFBitmap_FillRect",
    "FPDF_RenderPageBitmap", "FPDFBitmap_GetBuffer", "FPDFBitmap_GetStride"};

namespace {

template <typename Function>
bool Take(const EngineLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
  return function != nullptr;
}

}  // namespace

#if defined(_WIN32)

EngineLibrary::EngineLibrary(const std::string& path) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
  handle = LoadLibraryW(wide.c_str());
}

EngineLibrary::~EngineLibrary() {
  if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

void* EngineLibrary::Symbol(const char* name) const {
  return handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name))
                : nullptr;
}

#else

EngineLibrary::EngineLibrary(const std::string& path)
    : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

EngineLibrary::~EngineLibrary() {
  if (handle) dlclose(handle);
}

void* EngineLibrary::Symbol(const char* name) const {
  return handle ? dlsym(handle, name) : nullptr;
}

#endif

bool EngineLibrary::Resolve(EngineApi& api) const {
  const char* const* name = kEntryPointNames;
  return Take(*this, *name++, api.InitLibrary) && Take(*this, *name++, api.DestroyLibrary) &&
         Take(*this, *name++, api.LoadDocument) && Take(*this, *name++, api.CloseDocument) &&
         Take(*this, *name++, api.GetPageCount) && Take(*this, *name++, api.LoadPage) &&
         Take(*this, *name++, api.ClosePage) && Take(*this, *name++, api.GetPageWidth) &&
         Take(*this, *name++, api.GetPageHeight) && Take(*this, *name++, api.BitmapCreate) &&
         Take(*this, *name++, api.BitmapDestroy) && Take(*this, *name++, api.BitmapFillRect) &&
         Take(*this, *name++, api.RenderPageBitmap) && Take(*this, *name++, api.BitmapGetBuffer) &&
         Take(*this, *name++, api.BitmapGetStride);
}
