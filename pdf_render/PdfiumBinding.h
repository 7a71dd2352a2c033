// The binding to "pdfium.dll": loaded from the render program's folder (the plug-in's) on first
// need, initialised once per load. The render program owns the one binding and its only thread
// calls into it.
#pragma once

#include <string>

#include "pdf_render/PdfiumApi.h"
#include "platform/Module.h"

enum class EngineLoad { Loaded, NoLibrary, MissingEntryPoint };

class PdfiumBinding {
 public:
  PdfiumBinding() = default;
  ~PdfiumBinding();
  PdfiumBinding(const PdfiumBinding&) = delete;
  PdfiumBinding& operator=(const PdfiumBinding&) = delete;

  // Loaded when it already was; otherwise loads "pdfium.dll" from `folder` (ending in its
  // separator) and nowhere else, and takes the entry points. A library without one of the
  // required entry points is released again.
  EngineLoad EnsureLoaded(const std::string& folder);
  // Destroys the library state and unloads the module, if loaded.
  void Shutdown();

  // After NoLibrary: why, and the system's reason.
  platform::LoadFailure Failure() const { return failure; }
  const std::string& FailureReason() const { return failureReason; }
  // The entry point the last failed load lacked (a literal); null after any other outcome.
  const char* MissingEntryPoint() const { return missingEntryPoint; }

  // Meaningful only while loaded.
  const PdfiumEntryPoints& Api() const { return entryPoints; }

 private:
  platform::Module module;
  PdfiumEntryPoints entryPoints;
  platform::LoadFailure failure = platform::LoadFailure::Other;
  std::string failureReason;
  const char* missingEntryPoint = nullptr;
};
