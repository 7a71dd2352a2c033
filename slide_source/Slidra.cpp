// Slidra's identity on the host side: the names it derives, its four parameters and the
// parameter calls. GL, Spout, events and processes come later (InitGL, "Browse PPT").
#include "slide_source/Slidra.h"

#include <string>

#include "shared/HostLog.h"
#include "slide_source/ReceiverLog.h"

namespace {

// The get-text call's answer: the plug-in has no text parameters.
char emptyText[256];
char browseDisplayText[] = "Open PowerPoint";

float AsSwitch(float value) {
  return value > 0.5f ? 1.0f : 0.0f;
}

}  // namespace

Slidra::Slidra(SlidraEnvironment& environment) : environment(environment) {
  SetMinInputs(0);
  SetMaxInputs(0);

  // Unique among the live instances of every process on the machine: the process id and
  // this instance's address.
  const std::string suffix =
      std::to_string(platform::CurrentProcessId()) + "-" +
      std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
  senderName = "Pagora PPT " + suffix;
  stopEventName = "Local\\Pagora_Stop_" + suffix;
  nextEventName = "Local\\Pagora_Next_" + suffix;
  previousEventName = "Local\\Pagora_Previous_" + suffix;

  SetParamInfo(kBrowsePpt, "Browse PPT", FF_TYPE_EVENT, 0.0f);
  SetOptionParamInfo(kDisplayMode, "Display Mode", 3, 0);
  SetParamElementInfo(kDisplayMode, 0, "FIT", 0.0f);
  SetParamElementInfo(kDisplayMode, 1, "FULL", 1.0f);
  SetParamElementInfo(kDisplayMode, 2, "STRETCH", 2.0f);
  SetParamInfo(kRemoteControl, "Remote Control", FF_TYPE_BOOLEAN, 0.0f);
  SetParamInfo(kFlipVertical, "Flip Vertical", FF_TYPE_BOOLEAN, 1.0f);

  HostLog("Slidra initialized. Browse PPT opens native PowerPoint Live.");
}

// The host calls DeInitGL before destroying an instance that went through InitGL, and that
// releases everything; only a library object left over without it is given back here.
Slidra::~Slidra() {
  ReleaseSpout();
}

FFResult Slidra::SetFloatParameter(uint32_t index, float value) {
  switch (index) {
    case kBrowsePpt:
      // An edge trigger: a start needs a value above 0.5 after one of 0.5 or less. A value
      // that is not a number does neither.
      if (value <= 0.5f) {
        browseArmed = true;
      } else if (value > 0.5f && browseArmed) {
        browseArmed = false;
        // The library is loaded with the host's GL context, in the frame pass.
        if (spout == nullptr && frameTexture != 0) spoutRetryPending = true;
        LaunchController();
      }
      break;
    case kDisplayMode:
      displayMode = value;
      break;
    case kRemoteControl:
      remoteControl = AsSwitch(value);
      nextKeyDown = false;
      previousKeyDown = false;
      break;
    case kFlipVertical:
      flipVertical = AsSwitch(value);
      break;
    default:
      return FF_FAIL;
  }
  return CFFGLPlugin::SetFloatParameter(index, value);
}

FFResult Slidra::SetTextParameter(uint32_t, const char*) {
  return FF_FAIL;
}

float Slidra::GetFloatParameter(uint32_t index) {
  switch (index) {
    case kDisplayMode:
      return displayMode;
    case kRemoteControl:
      return remoteControl;
    case kFlipVertical:
      return flipVertical;
    default:
      return 0.0f;
  }
}

char* Slidra::GetTextParameter(uint32_t) {
  emptyText[0] = '\0';
  return emptyText;
}

char* Slidra::GetParameterDisplay(uint32_t index) {
  if (index == kBrowsePpt) return browseDisplayText;
  return CFFGLPlugin::GetParameterDisplay(index);
}

void Slidra::WriteReceiverLog(const std::string& message) {
  ::WriteReceiverLog(environment.LogFolder(), message);
}
