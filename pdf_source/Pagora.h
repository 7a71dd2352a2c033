// Pagora, the PDF page source: one page of a PDF document at a time, stepped by the "Page"
// parameter, by auto play and by the keyboard remote, drawn fitted into the host's output.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/FFGLGl.h"
#include "pdf_source/PdfiumApi.h"
#include "pdf_source/PdfiumBinding.h"
#include "pdf_source/Services.h"
#include "shared/Presentation.h"
#include "shared/RemoteKeys.h"

class Pagora : public CFFGLPlugin {
 public:
  Pagora();
  ~Pagora() override;

  FFResult InitGL(const FFViewport* viewport) override;
  FFResult DeInitGL() override;
  FFResult ProcessOpenGL(const FFFrame* frame) override;

  FFResult SetFloatParameter(uint32_t index, float value) override;
  FFResult SetTextParameter(uint32_t index, const char* value) override;
  float GetFloatParameter(uint32_t index) override;
  char* GetTextParameter(uint32_t index) override;
  char* GetParameterDisplay(uint32_t index) override;

 private:
  enum Parameter : uint32_t {
    kPdfFile = 0,
    kBrowsePdf = 1,
    kPage = 2,
    kAutoPlay = 3,
    kPageDuration = 4,
    kDisplayMode = 5,
    kRemoteControl = 6,
  };

  // Closes the open document; the last image stays in the texture.
  void ClosePdf();
  void RaiseValueChanged(uint32_t index);
  void RestartClock();
  // Opens the document on first use, renders page `index` (0-based) over white and uploads
  // it into `pageTexture`. False, with everything but the document unchanged, when it cannot.
  bool RenderPage(int index);
  bool OpenDocument(const PdfiumEntryPoints& api);
  void ApplyRemoteCommand(RemoteCommand command);
  void AdvanceAutoPlay();

  std::string pdfPath;
  float page = 1.0f;
  float autoPlay = 0.0f;
  float pageDuration = 5.0f;
  float displayMode = 0.0f;
  float remoteControl = 0.0f;
  bool nextKeyDown = false;
  bool previousKeyDown = false;
  int32_t pageCount = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  GLuint pageTexture = 0;
  // The presentation pass: `shader`, `quad` and the four uniform locations.
  Presentation presentation{PresentationVariant::Page};
  int32_t renderedPageIndex = -1;
  FPDF_DOCUMENT document = nullptr;
  PdfiumSession pdfium;
  std::thread pickerThread;
  pagora::SteadyClock::time_point lastPageChange;
};
