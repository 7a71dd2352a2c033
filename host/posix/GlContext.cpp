// The host's GL context on Linux: GLX 4.1 core, forward compatible, on a small pbuffer of the
// display named by DISPLAY (Xvfb in tests).
#include "host/GlContext.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "host/GlEntryPoints.h"
#include "platform/posix/X11Connect.h"

namespace host {
namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

constexpr int GLX_CONTEXT_MAJOR_VERSION = 0x2091;
constexpr int GLX_CONTEXT_MINOR_VERSION = 0x2092;
constexpr int GLX_CONTEXT_FLAGS = 0x2094;
constexpr int GLX_CONTEXT_PROFILE_MASK = 0x9126;
constexpr int GLX_CONTEXT_CORE_PROFILE_BIT = 0x0001;
constexpr int GLX_CONTEXT_FORWARD_COMPATIBLE_BIT = 0x0002;

// A refused context is reported as an X error; this keeps it from ending the process.
bool contextRefused = false;
int NoteXError(Display*, XErrorEvent*) {
  contextRefused = true;
  return 0;
}

class GlxContext final : public GlContext {
 public:
  ~GlxContext() override {
    if (display == nullptr) return;
    if (context != nullptr) {
      if (glXGetCurrentContext() == context) glXMakeContextCurrent(display, None, None, nullptr);
      glXDestroyContext(display, context);
    }
    if (pbuffer != 0) glXDestroyPbuffer(display, pbuffer);
    XCloseDisplay(display);
  }

  bool MakeCurrent() override {
    return glXMakeContextCurrent(display, pbuffer, pbuffer, context) == True;
  }

  bool Open(std::string* error) {
    display = platform::x11::OpenDisplay();
    if (display == nullptr) return Fail(error, "cannot open the X display (is DISPLAY set?)");
    const int configAttributes[] = {GLX_DRAWABLE_TYPE,
                                    GLX_PBUFFER_BIT,
                                    GLX_RENDER_TYPE,
                                    GLX_RGBA_BIT,
                                    GLX_RED_SIZE,
                                    8,
                                    GLX_GREEN_SIZE,
                                    8,
                                    GLX_BLUE_SIZE,
                                    8,
                                    GLX_ALPHA_SIZE,
                                    8,
                                    None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display, DefaultScreen(display), configAttributes, &count);
    if (configs == nullptr || count == 0) {
      if (configs != nullptr) XFree(configs);
      return Fail(error, "no GLX frame-buffer configuration with an RGBA8 pbuffer");
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);

    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    pbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
    if (pbuffer == 0) return Fail(error, "glXCreatePbuffer failed");

    const auto createContext = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (createContext == nullptr) return Fail(error, "glXCreateContextAttribsARB is missing");
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION,
                                     4,
                                     GLX_CONTEXT_MINOR_VERSION,
                                     1,
                                     GLX_CONTEXT_PROFILE_MASK,
                                     GLX_CONTEXT_CORE_PROFILE_BIT,
                                     GLX_CONTEXT_FLAGS,
                                     GLX_CONTEXT_FORWARD_COMPATIBLE_BIT,
                                     None};
    contextRefused = false;
    XSync(display, False);
    const auto previousHandler = XSetErrorHandler(NoteXError);
    context = createContext(display, config, nullptr, True, contextAttributes);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    if (context == nullptr || contextRefused) {
      return Fail(error, "the display refused an OpenGL 4.1 core context");
    }
    if (!MakeCurrent()) return Fail(error, "glXMakeContextCurrent failed");

    return LoadGlEntryPoints(error);
  }

 private:
  static bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  }

  Display* display = nullptr;
  GLXPbuffer pbuffer = 0;
  GLXContext context = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::Create(std::string* error) {
  auto context = std::make_unique<GlxContext>();
  if (!context->Open(error)) return nullptr;
  return context;
}

}  // namespace host
