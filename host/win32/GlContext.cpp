// The host's GL context on Windows and Wine: a hidden window's device context, a legacy
// context to reach wglCreateContextAttribsARB, then the 4.1 core context.
#include "host/GlContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

#include "host/GlEntryPoints.h"

namespace host {
namespace {

constexpr wchar_t kWindowClass[] = L"HeadlessFfglHostContext";

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message + " (error " + std::to_string(GetLastError()) + ")";
  return false;
}

bool RegisterWindowClass() {
  WNDCLASSW windowClass{};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class WglContext final : public GlContext {
 public:
  ~WglContext() override {
    if (context != nullptr) {
      if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(context);
    }
    if (deviceContext != nullptr) ReleaseDC(window, deviceContext);
    if (window != nullptr) DestroyWindow(window);
  }

  bool MakeCurrent() override { return wglMakeCurrent(deviceContext, context) == TRUE; }

  bool Open(std::string* error) {
    if (!RegisterWindowClass()) return Fail(error, "RegisterClassW failed");
    window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return Fail(error, "CreateWindowExW failed");
    deviceContext = GetDC(window);
    if (deviceContext == nullptr) return Fail(error, "GetDC failed");

    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int formatIndex = ChoosePixelFormat(deviceContext, &format);
    if (formatIndex == 0 || !SetPixelFormat(deviceContext, formatIndex, &format)) {
      return Fail(error, "no OpenGL pixel format for the hidden window");
    }

    HGLRC legacy = wglCreateContext(deviceContext);
    if (legacy == nullptr || !wglMakeCurrent(deviceContext, legacy)) {
      if (legacy != nullptr) wglDeleteContext(legacy);
      return Fail(error, "the legacy OpenGL context failed");
    }
    const auto createContext = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              1,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB,
                              WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                              0};
    if (createContext != nullptr) context = createContext(deviceContext, nullptr, attributes);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (createContext == nullptr) return Fail(error, "wglCreateContextAttribsARB is missing");
    if (context == nullptr) return Fail(error, "the driver refused an OpenGL 4.1 core context");
    if (!MakeCurrent()) return Fail(error, "wglMakeCurrent failed");

    return LoadGlEntryPoints(error);
  }

 private:
  HWND window = nullptr;
  HDC deviceContext = nullptr;
  HGLRC context = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::Create(std::string* error) {
  auto context = std::make_unique<WglContext>();
  if (!context->Open(error)) return nullptr;
  return context;
}

}  // namespace host
