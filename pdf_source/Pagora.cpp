// Pagora's identity and registration, its parameters and what each parameter call does to
// the instance's state.
#include "pdf_source/Pagora.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ffgl/CFFGLPluginInfo.h"
#include "pdf_source/FilePicker.h"
#include "shared/HostLog.h"
#include "shared/Thumbnail.h"

namespace {

CFFGLPlugin* CreatePagora() {
  return new (std::nothrow) Pagora();
}

const CFFGLPluginInfo pluginInfo(CreatePagora, "PAG1", "Pagora", 2, 1, 1, 0, FF_SOURCE,
                                 "Pagora source for Resolume Arena",
                                 "Pagora: PDF pages as a video source, by QZ.");
const CFFGLThumbnailInfo thumbnail(kThumbnailWidth, kThumbnailHeight,
                                   DrawThumbnail(ThumbnailKind::Document));

// Shared by every instance; each call overwrites what the previous one returned.
char textBuffer[4096];
char displayBuffer[32];

constexpr float kHighestPageWithoutDocument = 9999.0f;

// Halves away from zero; NaN gives 0 and values beyond int's range saturate, so no float is
// ever converted out of range.
int WholeNumber(float value) {
  const float rounded = std::round(value);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 2147483647.0f) return INT_MAX;
  if (rounded <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(rounded);
}

// Rounded and at least 1; NaN and minus infinity give 1.
float RoundedAtLeastOne(float value) {
  const float rounded = std::round(value);
  return rounded >= 1.0f ? rounded : 1.0f;
}

}  // namespace

Pagora::Pagora() : lastPageChange(pagora::SteadyNow()) {
  SetMinInputs(0);
  SetMaxInputs(0);
  SetFileParamInfo(kPdfFile, "PDF File", {"pdf"}, "");
  SetParamInfo(kBrowsePdf, "Browse PDF", FF_TYPE_EVENT, 0.0f);
  SetParamInfo(kPage, "Page", FF_TYPE_INTEGER, GetFloatParameter(kPage), 1.0f, 9999.0f);
  SetParamInfo(kAutoPlay, "Auto Play", FF_TYPE_BOOLEAN, 0.0f);
  SetParamInfo(kPageDuration, "Page Duration (s)", FF_TYPE_INTEGER,
               GetFloatParameter(kPageDuration), 1.0f, 3600.0f);
  SetOptionParamInfo(kDisplayMode, "Display Mode", 3, 0);
  SetParamElementInfo(kDisplayMode, 0, "FIT", 0.0f);
  SetParamElementInfo(kDisplayMode, 1, "FULL", 1.0f);
  SetParamElementInfo(kDisplayMode, 2, "STRETCH", 2.0f);
  SetParamInfo(kRemoteControl, "Remote Control", FF_TYPE_BOOLEAN, 0.0f);
  HostLog("Pagora initialized. Remote: PageDown/Right = Next; PageUp/Left = Previous.");
}

// The host always de-initialises first; this only keeps a skipped DeInitGL from leaving a
// thread or a document behind.
Pagora::~Pagora() {
  EndFilePicker(pickerThread);
  renderer.Shutdown();
}

FFResult Pagora::SetFloatParameter(uint32_t index, float value) {
  switch (index) {
    case kBrowsePdf:
      return BrowsePdf() ? FF_SUCCESS : FF_FAIL;
    case kPage: {
      // Without a document the declared maximum keeps every page a valid int.
      const float highest =
          pageCount > 0 ? static_cast<float>(pageCount) : kHighestPageWithoutDocument;
      page = std::min(RoundedAtLeastOne(value), highest);
      renderedPageIndex = -1;
      // Set again, a page that failed gets another try and another message.
      reportedFailure = -1;
      renderer.Retry(static_cast<int>(page) - 1);
      RestartClock();
      return FF_SUCCESS;
    }
    case kAutoPlay:
      autoPlay = value;
      RestartClock();
      return FF_SUCCESS;
    case kPageDuration:
      pageDuration = RoundedAtLeastOne(value);
      RestartClock();
      return FF_SUCCESS;
    case kDisplayMode:
      displayMode = value;
      return FF_SUCCESS;
    case kRemoteControl:
      remoteControl = value > 0.5f ? 1.0f : 0.0f;
      nextKeyDown = false;
      previousKeyDown = false;
      HostLog(remoteControl > 0.5f ? "Pagora: Remote Control enabled."
                                   : "Pagora: Remote Control disabled.");
      return FF_SUCCESS;
    default:
      return FF_FAIL;
  }
}

FFResult Pagora::SetTextParameter(uint32_t index, const char* value) {
  if (index != kPdfFile) return FF_FAIL;
  const char* text = value != nullptr ? value : "";
  if (pdfPath == text) {
    // The same path again is the operator's way to try a document that failed once more.
    const DocumentState state = renderer.Document();
    if (!pdfPath.empty() && (state == DocumentState::Failed ||
                             (state == DocumentState::Open && renderer.PageCount() == 0))) {
      openDue = true;
    }
    return FF_SUCCESS;
  }
  ClosePdf();
  pdfPath = text;
  openDue = !pdfPath.empty();
  page = 1.0f;
  RestartClock();
  RaiseValueChanged(kPdfFile);
  HostLog("Pagora: selected PDF path received.");
  return FF_SUCCESS;
}

float Pagora::GetFloatParameter(uint32_t index) {
  switch (index) {
    case kPage:
      return page;
    case kAutoPlay:
      return autoPlay;
    case kPageDuration:
      return pageDuration;
    case kDisplayMode:
      return displayMode;
    case kRemoteControl:
      return remoteControl;
    default:
      return 0.0f;
  }
}

char* Pagora::GetTextParameter(uint32_t index) {
  size_t length = 0;
  if (index == kPdfFile) {
    length = std::min(pdfPath.size(), sizeof textBuffer - 1);
    std::memcpy(textBuffer, pdfPath.data(), length);
  }
  textBuffer[length] = '\0';
  return textBuffer;
}

char* Pagora::GetParameterDisplay(uint32_t index) {
  switch (index) {
    case kPage:
      std::snprintf(displayBuffer, sizeof displayBuffer, "%d", WholeNumber(page));
      return displayBuffer;
    case kPageDuration:
      std::snprintf(displayBuffer, sizeof displayBuffer, "%d s", WholeNumber(pageDuration));
      return displayBuffer;
    default:
      return CFFGLPlugin::GetParameterDisplay(index);
  }
}

void Pagora::ClosePdf() {
  renderer.CloseDocument();
  DropIncoming();
  openDue = false;
  pageCount = 0;
  renderedPageIndex = -1;
  reportedFailure = -1;
}

bool Pagora::BrowsePdf() {
  if (!firstFramePassed) {
    pickerHeld = true;
    return true;
  }
  // The value is not looked at: whatever the host sends for a press opens the dialog.
  if (StartFilePicker(pickerThread)) return true;
  HostLog("Pagora: the file dialog could not be started.");
  return false;
}

void Pagora::OpenHeldPickerForNewLayer() {
  if (firstFramePassed) return;
  firstFramePassed = true;
  if (pickerHeld && pdfPath.empty()) BrowsePdf();
  pickerHeld = false;
}

void Pagora::RaiseValueChanged(uint32_t index) {
  RaiseParamEvent(index, FF_EVENT_FLAG_VALUE);
}

void Pagora::RestartClock() {
  lastPageChange = pagora::SteadyNow();
}
