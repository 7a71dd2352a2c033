// The process-wide binding to "pdfium.dll": loaded beside the plug-in (or by its bare name)
// on first need, initialised once per load, shared by every instance.
#pragma once

#include "pdf_source/PdfiumApi.h"

// One instance's use of the binding. The instance counts as a user from its first successful
// EnsureLoaded until its Shutdown; the library state is destroyed and the module unloaded
// only when the last user leaves, so no instance loses a document another one opened.
class PdfiumSession {
 public:
  PdfiumSession() = default;
  ~PdfiumSession();
  PdfiumSession(const PdfiumSession&) = delete;
  PdfiumSession& operator=(const PdfiumSession&) = delete;

  // True when the library is loaded and initialised. Tries both loads again on every call
  // while it is not; logs when no library can be loaded at all.
  bool EnsureLoaded();
  // Leaves the binding; the last user destroys the library state and unloads the module.
  void Shutdown();

  // Meaningful only after EnsureLoaded returned true and before Shutdown.
  const PdfiumEntryPoints& Api() const;

 private:
  bool user = false;
};
