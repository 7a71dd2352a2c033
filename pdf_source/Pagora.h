// Pagora, the PDF page source: one page of a PDF document at a time, stepped by the "Page"
// parameter, by auto play and by the keyboard remote, drawn fitted into the host's output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/FFGLGl.h"
#include "pdf_source/PageRenderer.h"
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
  // "Browse PDF": the dialog at once once the layer is drawn, else held for the first frame
  // pass. False when the dialog could not be started (logged).
  bool BrowsePdf();
  // At the first frame pass: the held dialog opens only for a layer that still has no PDF.
  void OpenHeldPickerForNewLayer();
  void RestartClock();
  // Asks for the document when one is due to be opened, and takes what the process said.
  void FollowDocument();
  void LogNotices();
  // Wants page `index` (0-based) and its neighbours and waits at most the frame's bound for
  // it; Ready when it is in `pageTexture` now.
  PageStatus ShowPage(int index);
  // Wants page `index` and its neighbours, the next one first.
  void WantAround(int index);
  // A page small enough for one frame, straight into `pageTexture`.
  void UploadWhole(const ReadyPage& ready);
  // The next slice of `incoming`; true once the page is complete and shown.
  bool ContinueUpload();
  // Gives the second texture storage of `size`, unless it has that already.
  void PrepareIncomingTexture(PixelSize size);
  void DropIncoming();
  void ShowWantedPage();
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
  // What the shown picture was rendered for, and what this frame shows it on.
  RenderTarget renderedTarget;
  RenderTarget shownTarget;
  int32_t longestTextureSide = 8192;
  // Renders in this instance's render process, which holds its document.
  PageRenderer renderer;
  // The document of `pdfPath` is to be opened by the next frame pass.
  bool openDue = false;
  // The page whose failure was logged last; -1 once a page is shown.
  int32_t reportedFailure = -1;
  // Until when the frame in progress may wait for pages.
  std::chrono::steady_clock::time_point frameDeadline;
  // Size of `pageTexture`'s storage, so that an image of the same size replaces it in place.
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  // A large page on its way into the second texture, a slice per frame, held from the process.
  GLuint incomingTexture = 0;
  int32_t incomingTextureWidth = 0;
  int32_t incomingTextureHeight = 0;
  int32_t incomingIndex = -1;
  RenderTarget incomingTarget;
  int32_t incomingRows = 0;
  ReadyPage incoming;
  // The page the frames wait for, since when, and whether its lateness was logged.
  int32_t awaitedPage = -1;
  pagora::SteadyClock::time_point awaitedSince;
  bool lateReported = false;
  std::thread pickerThread;
  // Before the first frame pass a press may be the default pass of a layer the host is about
  // to restore, so the dialog waits for that pass.
  bool firstFramePassed = false;
  bool pickerHeld = false;
  pagora::SteadyClock::time_point lastPageChange;
};
