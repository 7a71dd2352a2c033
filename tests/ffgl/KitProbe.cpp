// A small plug-in on the kit for the kit's own tests: one parameter of each kind, a log line
// for every call it receives (so a test can read their order), and build-time switches that
// make InitGL or one set call fail.
#include <cstdio>
#include <string>

#include "KitProbeParams.h"
#include "ffgl/CFFGLPlugin.h"
#include "ffgl/CFFGLPluginInfo.h"
#include "ffgl/FFGLGl.h"
#include "ffgl/LogSlot.h"

#ifndef KIT_PROBE_NAME
// A build may define its own name here. It has to be a string literal, because the constructor
// joins it to " initialized." by literal concatenation.
#define KIT_PROBE_NAME "KitProbe"
#endif

namespace {

void Log(const std::string& line) {
  // The callback is loaded once, so the null test and the call see the same pointer; with none
  // set, the line is dropped. The cast is there because the callback takes a non-const char
  // pointer.
  if (FFLogCallback callback = ffgl::LoadLogCallback()) callback(const_cast<char*>(line.c_str()));
}

std::string Number(float value) {
  char text[32];
  // %g drops trailing zeros, so 0.5f is logged as "0.5" and 3.0f as "3". Tests that compare log
  // lines depend on this form.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string Rectangle(const FFViewport& viewport) {
  return std::to_string(viewport.x) + " " + std::to_string(viewport.y) + " " +
         std::to_string(viewport.width) + " " + std::to_string(viewport.height);
}

class KitProbe : public CFFGLPlugin {
 public:
  KitProbe() {
    SetMinInputs(0);
    SetMaxInputs(0);
    SetParamInfo(kProbeSwitch, "Switch", FF_TYPE_BOOLEAN, 1.0f);
    SetParamInfo(kProbeFire, "Fire", FF_TYPE_EVENT, 0.0f);
    SetParamInfo(kProbeCount, "Count", FF_TYPE_INTEGER, 3.0f, 1.0f, 10.0f);
    SetOptionParamInfo(kProbeMode, "Mode", 3, 1);
    SetParamElementInfo(kProbeMode, 0, "Low", 0.0f);
    SetParamElementInfo(kProbeMode, 1, "Mid", 0.5f);
    SetParamElementInfo(kProbeMode, 2, "High", 1.0f);
    SetFileParamInfo(kProbeDocument, "Document", {"pdf", "txt"}, "start.pdf");
    SetTextParamInfo(kProbeCaption, "Caption", "hello");
    SetParamInfo(kProbeLevel, "Level", FF_TYPE_STANDARD, 0.25f);
    Log(KIT_PROBE_NAME " initialized.");
  }
  ~KitProbe() override { Log("destroyed"); }

  FFResult InitGL(const FFViewport* viewport) override {
    // Logged before the build switch picks the result, so a build that fails InitGL still shows
    // the call.
    Log("InitGL " + Rectangle(*viewport));
#ifdef KIT_PROBE_FAIL_INITGL
    return FF_FAIL;
#else
    return FF_SUCCESS;
#endif
  }

  FFResult DeInitGL() override {
    Log("DeInitGL");
    return FF_SUCCESS;
  }

  FFResult Connect() override {
    Log("Connect");
    return FF_SUCCESS;
  }

  // Clears the output to the probe's colour and leaves the clear colour as it was.
  FFResult ProcessOpenGL(const FFFrame*) override {
    Log("ProcessOpenGL " + Rectangle(CurrentViewport()));
    GLfloat saved[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    // Dividing by 255.0f keeps the fraction that integer division would lose: 64 becomes about
    // 0.251, which an 8-bit target stores as 64 again.
    glClearColor(kProbeClearRed / 255.0f, kProbeClearGreen / 255.0f, kProbeClearBlue / 255.0f,
                 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
    return FF_SUCCESS;
  }

  FFResult SetFloatParameter(uint32_t index, float value) override {
    Log("SetFloatParameter " + std::to_string(index) + " " + Number(value));
#ifdef KIT_PROBE_FAIL_SET
    // The switch holds the index of the parameter to fail. The return comes after the log line but
    // before the events and the base class call.
    if (index == KIT_PROBE_FAIL_SET) return FF_FAIL;
#endif
    // A value of exactly 0.5 raises nothing. Above it, the caption is raised twice with different
    // flags and the level in between, so both order and repeated parameters show up in what the
    // host receives.
    if (index == kProbeFire && value > 0.5f) {
      RaiseParamEvent(kProbeCaption, FF_EVENT_FLAG_VALUE);
      RaiseParamEvent(kProbeLevel, FF_EVENT_FLAG_VISIBILITY);
      RaiseParamEvent(kProbeCaption, FF_EVENT_FLAG_DISPLAY_NAME);
    }
    return CFFGLPlugin::SetFloatParameter(index, value);
  }

  FFResult SetTextParameter(uint32_t index, const char* value) override {
    // Null is logged as "(null)", since appending a null char pointer to a std::string is
    // undefined. The base class still gets the original pointer.
    Log("SetTextParameter " + std::to_string(index) + " " + (value ? value : "(null)"));
    return CFFGLPlugin::SetTextParameter(index, value);
  }
};

CFFGLPlugin* CreateProbe() {
  return new KitProbe;
}

const CFFGLPluginInfo probeInfo(CreateProbe, "KPRB", KIT_PROBE_NAME, 2, 1, 1, 0, FF_SOURCE,
                                "A plug-in that exercises the kit.", "Kit tests");

#ifndef KIT_PROBE_NO_THUMBNAIL
// The pointer pair spans 6 values, which is 3 x 2 pixels; a change of width or height needs the
// table and this 6 changed too.
const CFFGLThumbnailInfo probeThumbnail(kProbeThumbnailWidth, kProbeThumbnailHeight,
                                        {kProbeThumbnail, kProbeThumbnail + 6});
#endif

}  // namespace
