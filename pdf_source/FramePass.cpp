// Pagora's GL side: InitGL, the per-frame pass (hand-over, remote keys, render, auto play,
// draw) and DeInitGL.
#include <algorithm>
#include <chrono>
#include <string>

#include "pdf_source/HandOver.h"
#include "pdf_source/Pagora.h"
#include "shared/HostLog.h"

FFResult Pagora::InitGL(const FFViewport* viewport) {
  if (!CreatePresentation(presentation)) return FF_FAIL;
  glGenTextures(1, &pageTexture);
  glBindTexture(GL_TEXTURE_2D, pageTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (viewport != nullptr) SetCurrentViewport(*viewport);
  return FF_SUCCESS;
}

FFResult Pagora::ProcessOpenGL(const FFFrame*) {
  // A path from the picker counts exactly as the host setting "PDF File".
  const std::string pickedPath = TakePendingPdfPath();
  if (!pickedPath.empty()) SetTextParameter(kPdfFile, pickedPath.c_str());

  // The foreground is asked only when the other conditions hold.
  const bool gate = remoteControl > 0.5f && pageCount > 0 && pagora::HostIsInFront();
  ApplyRemoteCommand(
      PollKeyboardRemote(gate, nextKeyDown, previousKeyDown, pagora::RemoteKeySource()));

  if (!pdfPath.empty()) {
    // `page` is a whole number within int's range (the set-value call keeps it so).
    const int wantedIndex = static_cast<int>(page) - 1;
    if (document == nullptr || renderedPageIndex != wantedIndex) {
      if (!RenderPage(std::max(0, wantedIndex))) {
        HostLog("Pagora: could not render the selected PDF page.");
      }
    }
    AdvanceAutoPlay();
  }

  if (pageTexture != 0 && imageWidth > 0 && imageHeight > 0) {
    DrawFitted(presentation, pageTexture, imageWidth, imageHeight, CurrentViewport(), displayMode);
  }
  return FF_SUCCESS;
}

void Pagora::ApplyRemoteCommand(RemoteCommand command) {
  if (command == RemoteCommand::None) return;
  const float last = static_cast<float>(pageCount);
  if (command == RemoteCommand::Next) {
    page = page >= last ? 1.0f : page + 1.0f;
  } else {
    page = page <= 1.0f ? last : page - 1.0f;
  }
  renderedPageIndex = -1;
  RestartClock();
  RaiseValueChanged(kPage);
}

void Pagora::AdvanceAutoPlay() {
  if (!(autoPlay > 0.5f) || pageCount <= 0) return;
  const pagora::SteadyClock::time_point now = pagora::SteadyNow();
  const double elapsedSeconds =
      static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastPageChange).count()) /
      1e9;
  if (!(elapsedSeconds >= pageDuration)) return;
  const float nextPage = page >= static_cast<float>(pageCount) ? 1.0f : page + 1.0f;
  if (RenderPage(static_cast<int>(nextPage) - 1)) {
    page = nextPage;
    RaiseValueChanged(kPage);
  }
  lastPageChange = now;
}

FFResult Pagora::DeInitGL() {
  // Waits for a file dialog this instance opened that is still open.
  if (pickerThread.joinable()) pickerThread.join();
  ClosePdf();
  if (pageTexture != 0) {
    glDeleteTextures(1, &pageTexture);
    pageTexture = 0;
  }
  pdfium.Shutdown();
  ReleasePresentation(presentation);
  return FF_SUCCESS;
}
