// The binding to "pdfium.dll": loaded from the plug-in's folder on first need,
// initialised once per load. The render worker owns the one binding of the process and is the
// only thread that calls into it.
#pragma once

#include "pdf_source/PdfiumApi.h"
#include "platform/Module.h"

enum class EngineLoad { Loaded, NoLibrary, MissingEntryPoint };

class PdfiumBinding {
 public:
  PdfiumBinding() = default;
  ~PdfiumBinding();
  PdfiumBinding(const PdfiumBinding&) = delete;
  PdfiumBinding& operator=(const PdfiumBinding&) = delete;

  // Loaded when it already was; otherwise tries both loads and the entry points again. A
  // library without one of the fifteen required entry points is released again.
  EngineLoad EnsureLoaded();
  // Destroys the library state and unloads the module, if loaded.
  void Shutdown();

  // The entry point the last failed load lacked (a literal); null after any other outcome.
  const char* MissingEntryPoint() const { return missingEntryPoint; }

  // Meaningful only while loaded.
  const PdfiumEntryPoints& Api() const { return entryPoints; }

 private:
  platform::Module module;
  PdfiumEntryPoints entryPoints;
  const char* missingEntryPoint = nullptr;
};
