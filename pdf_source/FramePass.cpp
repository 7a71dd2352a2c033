// Pagora's GL side: InitGL, the per-frame pass (hand-over, document, remote keys, page, auto
// play, draw) and DeInitGL. Pages come finished from the render process, in the engine's B, G,
// R, A order, straight from the shared memory; a frame never waits for one and draws what it
// drew before until it is there. A large page goes to a second texture in slices over several
// frames and is shown when complete; that texture gets its storage as soon as the page's size
// is known, before the pixels come.
#include <algorithm>
#include <chrono>
#include <string>

#include "pdf_source/FilePicker.h"
#include "pdf_source/HandOver.h"
#include "pdf_source/Pagora.h"
#include "pdf_source/RenderMessages.h"
#include "shared/HostLog.h"

namespace {

// A page up to this size goes to the texture in the frame it is shown; a larger one in slices
// of about this size, one per frame (llvmpipe: about 1 ms per MiB).
constexpr size_t kUploadSliceBytes = size_t{4} << 20;
constexpr std::chrono::seconds kLateAfter{3};
constexpr int kLongestRenderSide = 8192;

int ClampedSide(uint32_t pixels) {
  return static_cast<int>(std::clamp<uint32_t>(pixels, 1, 1u << 20));
}

GLuint CreatePageTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void DeleteTexture(GLuint& texture) {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
}

size_t BytesOf(const ReadyPage& page) {
  return static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * 4;
}

}  // namespace

FFResult Pagora::InitGL(const FFViewport* viewport) {
  if (!CreatePresentation(presentation)) return FF_FAIL;
  pageTexture = CreatePageTexture();
  incomingTexture = CreatePageTexture();
  textureWidth = 0;
  textureHeight = 0;
  incomingTextureWidth = 0;
  incomingTextureHeight = 0;
  incomingIndex = -1;
  GLint largestTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
  longestTextureSide =
      largestTexture > 0 ? std::min(largestTexture, kLongestRenderSide) : kLongestRenderSide;
  if (viewport != nullptr) SetCurrentViewport(*viewport);
  return FF_SUCCESS;
}

FFResult Pagora::ProcessOpenGL(const FFFrame*) {
  // One bound for all the frame's waits together.
  frameDeadline = std::chrono::steady_clock::now() + pagora::FrameWaitBound();
  // Pages are rendered at the size they cover on this output in this mode.
  const FFViewport& viewport = CurrentViewport();
  shownTarget = {ClampedSide(viewport.width), ClampedSide(viewport.height),
                 static_cast<int>(FitModeFromValue(displayMode)), longestTextureSide};
  // A path from the picker counts exactly as the host setting "PDF File".
  const std::string pickedPath = TakePendingPdfPath();
  if (!pickedPath.empty()) SetTextParameter(kPdfFile, pickedPath.c_str());
  OpenHeldPickerForNewLayer();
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
    awaitedPage = -1;
    DropIncoming();
    // Without a render session every page fails, which the frame pass reports.
    renderer.OpenDocument(pdfPath);
  }
  LogNotices();
}

void Pagora::LogNotices() {
  RenderNotice notice;
  while (renderer.TakeNotice(notice)) {
    HostLog(RenderNoticeMessage(notice, pdfPath).c_str());
  }
  const int32_t count = renderer.PageCount();
  // A page set before the document opened (a restored composition) is kept within it, as one
  // set while it is open would be.
  if (count > 0 && pageCount == 0 && page > static_cast<float>(count)) {
    page = static_cast<float>(count);
    RaiseValueChanged(kPage);
  }
  pageCount = count;
}

void Pagora::ShowWantedPage() {
  // `page` is a whole number within int's range (the set-value call keeps it so).
  const int index = std::max(0, static_cast<int>(page) - 1);
  const PageStatus status = ShowPage(index);
  // The page count came with this frame and moved the page within the document.
  if (index != std::max(0, static_cast<int>(page) - 1)) return;
  // A document that could not be opened has said why already.
  if (status == PageStatus::Failed && reportedFailure != index) {
    HostLog(RenderFailureMessage(index, pdfPath).c_str());
    reportedFailure = index;
  }
  if (status != PageStatus::Pending) {
    awaitedPage = -1;
    return;
  }
  const pagora::SteadyClock::time_point now = pagora::SteadyNow();
  if (awaitedPage != index) {
    awaitedPage = index;
    awaitedSince = now;
    lateReported = false;
  } else if (!lateReported && now - awaitedSince >= kLateAfter) {
    HostLog(("Pagora: page " + std::to_string(index + 1) +
             " has not arrived within 3 s; the last picture stays until it does.")
                .c_str());
    lateReported = true;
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
  renderer.Want(index, next, previous, shownTarget);
}

PageStatus Pagora::ShowPage(int index) {
  WantAround(index);
  if (renderedPageIndex == index && renderedTarget == shownTarget) return PageStatus::Ready;
  if (incomingIndex == index && incomingTarget == shownTarget) {
    return ContinueUpload() ? PageStatus::Ready : PageStatus::Pending;
  }
  DropIncoming();

  const PageStatus status =
      renderer.WaitUntil(index, frameDeadline, pagora::FramesWaitForRenders());
  LogNotices();
  // The page count may have come with this page: its neighbours are known now.
  WantAround(index);
  PixelSize coming{0, 0};
  if (status == PageStatus::Pending && renderer.ComingSize(index, coming) &&
      static_cast<size_t>(coming.width) * static_cast<size_t>(coming.height) * 4 >
          kUploadSliceBytes) {
    PrepareIncomingTexture(coming);
  }
  ReadyPage ready;
  if (status != PageStatus::Ready || !renderer.Acquire(index, ready)) return status;
  if (BytesOf(ready) > kUploadSliceBytes) {
    incoming = ready;
    incomingIndex = index;
    incomingTarget = shownTarget;
    incomingRows = 0;
    return ContinueUpload() ? PageStatus::Ready : PageStatus::Pending;
  }
  UploadWhole(ready);
  renderer.Release();
  renderedPageIndex = index;
  renderedTarget = shownTarget;
  reportedFailure = -1;
  return PageStatus::Ready;
}

void Pagora::UploadWhole(const ReadyPage& ready) {
  glBindTexture(GL_TEXTURE_2D, pageTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (ready.width == textureWidth && ready.height == textureHeight) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ready.width, ready.height, GL_BGRA, GL_UNSIGNED_BYTE,
                    ready.bgra);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ready.width, ready.height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, ready.bgra);
    textureWidth = ready.width;
    textureHeight = ready.height;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  imageWidth = ready.width;
  imageHeight = ready.height;
}

bool Pagora::ContinueUpload() {
  const ReadyPage& ready = incoming;
  PrepareIncomingTexture({ready.width, ready.height});
  glBindTexture(GL_TEXTURE_2D, incomingTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const size_t rowBytes = static_cast<size_t>(ready.width) * 4;
  const int sliceRows = static_cast<int>(std::max<size_t>(1, kUploadSliceBytes / rowBytes));
  const int rows = std::min(sliceRows, ready.height - incomingRows);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, incomingRows, ready.width, rows, GL_BGRA, GL_UNSIGNED_BYTE,
                  ready.bgra + static_cast<size_t>(incomingRows) * rowBytes);
  glBindTexture(GL_TEXTURE_2D, 0);
  incomingRows += rows;
  if (incomingRows < ready.height) return false;

  // Complete: the new picture takes the old one's place, whose texture takes the next page.
  std::swap(pageTexture, incomingTexture);
  std::swap(textureWidth, incomingTextureWidth);
  std::swap(textureHeight, incomingTextureHeight);
  imageWidth = ready.width;
  imageHeight = ready.height;
  renderedPageIndex = incomingIndex;
  renderedTarget = incomingTarget;
  reportedFailure = -1;
  incomingIndex = -1;
  renderer.Release();
  return true;
}

void Pagora::PrepareIncomingTexture(PixelSize size) {
  if (incomingTextureWidth == size.width && incomingTextureHeight == size.height) return;
  glBindTexture(GL_TEXTURE_2D, incomingTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  incomingTextureWidth = size.width;
  incomingTextureHeight = size.height;
}

void Pagora::DropIncoming() {
  if (incomingIndex < 0) return;
  incomingIndex = -1;
  renderer.Release();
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
  // A file dialog this instance opened is closed, not waited for.
  EndFilePicker(pickerThread);
  ClosePdf();
  DropIncoming();
  DeleteTexture(pageTexture);
  DeleteTexture(incomingTexture);
  textureWidth = 0;
  textureHeight = 0;
  incomingTextureWidth = 0;
  incomingTextureHeight = 0;
  renderer.Shutdown();
  // A later InitGL goes on with the same document.
  openDue = !pdfPath.empty();
  ReleasePresentation(presentation);
  return FF_SUCCESS;
}
