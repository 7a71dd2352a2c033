// Pagora's GL side: InitGL, the per-frame pass (hand-over, document, remote keys, page, auto
// play, draw) and DeInitGL. Pages come finished from the render worker; a frame waits for one
// at most the frame bound and otherwise draws what it drew before.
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
  textureWidth = 0;
  textureHeight = 0;
  if (viewport != nullptr) SetCurrentViewport(*viewport);
  return FF_SUCCESS;
}

FFResult Pagora::ProcessOpenGL(const FFFrame*) {
  // One bound for all the frame's waits together.
  frameDeadline = std::chrono::steady_clock::now() + pagora::FrameWaitBound();
  // A path from the picker counts exactly as the host setting "PDF File".
  const std::string pickedPath = TakePendingPdfPath();
  if (!pickedPath.empty()) SetTextParameter(kPdfFile, pickedPath.c_str());
  FollowDocument();

  // The foreground is asked only when the other conditions hold.
  const bool gate = remoteControl > 0.5f && pageCount > 0 && pagora::HostIsInFront();
  ApplyRemoteCommand(
      PollKeyboardRemote(gate, nextKeyDown, previousKeyDown, pagora::RemoteKeySource()));

  if (!pdfPath.empty()) {
    ShowWantedPage();
    AdvanceAutoPlay();
  }

  if (pageTexture != 0 && imageWidth > 0 && imageHeight > 0) {
    DrawFitted(presentation, pageTexture, imageWidth, imageHeight, CurrentViewport(), displayMode);
  }
  return FF_SUCCESS;
}

void Pagora::FollowDocument() {
  if (openDue) {
    openDue = false;
    renderedPageIndex = -1;
    reportedFailure = -1;
    // Without a worker every page fails, which the frame pass reports.
    renderer.OpenDocument(pdfPath);
  }
  LogNotices();
}

void Pagora::LogNotices() {
  RenderNotice notice;
  while (renderer.TakeNotice(notice)) {
    switch (notice) {
      case RenderNotice::NoLibrary:
        HostLog("Pagora: pdfium.dll could not be loaded beside the plugin.");
        break;
      case RenderNotice::CannotOpen:
        HostLog(
            "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium "
            "runtime.");
        break;
      case RenderNotice::NoPages:
        HostLog("Pagora: selected PDF has no readable pages.");
        break;
      case RenderNotice::Opened:
        HostLog("Pagora: PDF opened successfully.");
        break;
    }
  }
  pageCount = renderer.PageCount();
}

void Pagora::ShowWantedPage() {
  // `page` is a whole number within int's range (the set-value call keeps it so).
  const int index = std::max(0, static_cast<int>(page) - 1);
  if (ShowPage(index) == PageStatus::Failed && reportedFailure != index) {
    HostLog("Pagora: could not render the selected PDF page.");
    reportedFailure = index;
  }
}

void Pagora::WantAround(int index) {
  // The next page first: it is also the one that auto play and most steps show next.
  int next = -1;
  int previous = -1;
  if (pageCount > 1 && index < pageCount) {
    next = index + 1 < pageCount ? index + 1 : 0;
    previous = index > 0 ? index - 1 : pageCount - 1;
    if (previous == next) previous = -1;
  }
  renderer.Want(index, next, previous);
}

PageStatus Pagora::ShowPage(int index) {
  WantAround(index);
  if (renderedPageIndex == index) return PageStatus::Ready;

  const PageStatus status = renderer.WaitUntil(index, frameDeadline);
  LogNotices();
  // The page count may have come with this page: its neighbours are known now.
  WantAround(index);
  ReadyPage ready;
  if (status != PageStatus::Ready || !renderer.Acquire(index, ready)) return status;
  Upload(ready);
  renderer.Release();
  renderedPageIndex = index;
  reportedFailure = -1;
  return PageStatus::Ready;
}

void Pagora::Upload(const ReadyPage& ready) {
  glBindTexture(GL_TEXTURE_2D, pageTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (ready.width == textureWidth && ready.height == textureHeight) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ready.width, ready.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    ready.rgba);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ready.width, ready.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, ready.rgba);
    textureWidth = ready.width;
    textureHeight = ready.height;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  imageWidth = ready.width;
  imageHeight = ready.height;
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
  const PageStatus status = ShowPage(static_cast<int>(nextPage) - 1);
  // Not ready yet: the page changes on the frame it is, and the interval restarts then.
  if (status == PageStatus::Pending) return;
  if (status == PageStatus::Ready) {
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
  textureWidth = 0;
  textureHeight = 0;
  renderer.Shutdown();
  // A later InitGL goes on with the same document.
  openDue = !pdfPath.empty();
  ReleasePresentation(presentation);
  return FF_SUCCESS;
}
