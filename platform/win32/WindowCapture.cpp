// Window capture on Windows: Windows Graphics Capture delivers frames into a free-threaded
// frame pool that the caller polls, so no dispatcher queue or message loop is needed; a frame
// that is sent is copied into a staging texture and read back row by row, one that is only
// kept is copied into a texture on the GPU, read back only if it is sent later. A graphics device
// that is lost (driver update or reset) is replaced with its frame pool and session, and
// capturing goes on. Borderless capture is asked for where the system offers it.
#include "platform/WindowCapture.h"

#include <d3d11.h>
#include <dxgi.h>
#include <oleauto.h>
#include <roapi.h>
#include <windows.h>
#include <winstring.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>

#include "platform/win32/CaptureInterop.h"
#include "platform/win32/WideString.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

constexpr INT32 kFramePoolBuffers = 2;
constexpr wchar_t kSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";
constexpr wchar_t kItemClass[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
constexpr wchar_t kFramePoolClass[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";
constexpr wchar_t kAccessClass[] = L"Windows.Graphics.Capture.GraphicsCaptureAccess";
// The borderless request may ask the operator; publishing does not wait longer than this for
// the answer (an open request is then cancelled and the border stays).
constexpr int kAccessWaitMilliseconds = 2000;
constexpr int kAccessPollMilliseconds = 10;

std::string TrimmedUtf8(const wchar_t* text, size_t length) {
  while (length > 0 && std::iswspace(text[length - 1])) --length;
  return Utf8FromWide(text, length);
}

std::string SystemMessage(HRESULT code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? TrimmedUtf8(text, length) : "";
  if (text != nullptr) LocalFree(text);
  return message.empty() ? "Unknown error" : message;
}

// The description the failing call recorded for this thread when it belongs to `code`, else
// the system's message for the code.
std::string ErrorText(HRESULT code) {
  ComPtr<wgc::IRestrictedErrorInfo> info;
  if (GetRestrictedErrorInfo(info.GetAddressOf()) == S_OK && info) {
    BSTR description = nullptr;
    BSTR restrictedDescription = nullptr;
    BSTR capabilitySid = nullptr;
    HRESULT recorded = S_OK;
    std::string text;
    if (SUCCEEDED(info->GetErrorDetails(&description, &recorded, &restrictedDescription,
                                        &capabilitySid)) &&
        recorded == code) {
      const BSTR chosen =
          SysStringLen(restrictedDescription) > 0 ? restrictedDescription : description;
      text = TrimmedUtf8(chosen, SysStringLen(chosen));
    }
    SysFreeString(description);
    SysFreeString(restrictedDescription);
    SysFreeString(capabilitySid);
    if (!text.empty()) return text;
  }
  return SystemMessage(code);
}

void Check(HRESULT result) {
  if (FAILED(result)) throw CaptureCallError(static_cast<uint32_t>(result), ErrorText(result));
}

template <typename Factory>
HRESULT ActivationFactory(const wchar_t* className, ComPtr<Factory>& factory) {
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  const HRESULT created = WindowsCreateStringReference(
      className, static_cast<UINT32>(std::wcslen(className)), &header, &name);
  if (FAILED(created)) return created;
  return RoGetActivationFactory(name, IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
}

wgc::SizeInt32 ToRuntimeSize(CaptureSize size) {
  return wgc::SizeInt32{size.width, size.height};
}

void CloseObject(IInspectable* object) {
  ComPtr<wgc::IClosable> closable;
  Check(object->QueryInterface(IID_PPV_ARGS(closable.GetAddressOf())));
  Check(closable->Close());
}

// Closes what a lost device leaves behind, as far as it still can be closed.
void CloseQuietly(IInspectable* object) {
  ComPtr<wgc::IClosable> closable;
  if (object != nullptr &&
      SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(closable.GetAddressOf())))) {
    closable->Close();
  }
}

// Asks for capture without the border that Windows otherwise draws around the window, and waits
// for the answer; IsBorderRequired(false) is honoured only after it. Systems without the
// request (before Windows 10 20348) keep the border.
void RequestBorderlessCapture() {
  ComPtr<wgc::IGraphicsCaptureAccessStatics> access;
  if (FAILED(ActivationFactory(kAccessClass, access))) return;
  ComPtr<IInspectable> operation;
  if (FAILED(access->RequestAccessAsync(wgc::kCaptureAccessBorderless, operation.GetAddressOf())) ||
      !operation) {
    return;
  }
  ComPtr<wgc::IAsyncInfo> info;
  if (FAILED(operation.As(&info))) return;
  INT32 status = wgc::kAsyncStatusStarted;
  for (int waited = 0; waited < kAccessWaitMilliseconds; waited += kAccessPollMilliseconds) {
    if (FAILED(info->get_Status(&status)) || status != wgc::kAsyncStatusStarted) break;
    Sleep(kAccessPollMilliseconds);
  }
  if (status == wgc::kAsyncStatusStarted) info->Cancel();
  info->Close();
}

class GraphicsCaptureWindow final : public WindowCapture {
 public:
  GraphicsCaptureWindow() {
    Check(RoInitialize(RO_INIT_MULTITHREADED));
    apartmentEntered = true;
  }

  GraphicsCaptureWindow(const GraphicsCaptureWindow&) = delete;
  GraphicsCaptureWindow& operator=(const GraphicsCaptureWindow&) = delete;

  ~GraphicsCaptureWindow() override {
    frame.Reset();
    staging.Reset();
    kept.Reset();
    session.Reset();
    pool.Reset();
    item.Reset();
    runtimeDevice.Reset();
    context.Reset();
    device.Reset();
    if (apartmentEntered) RoUninitialize();
  }

  // Asked before anything else: a system without the runtime class (Wine) has no factory.
  bool IsSupported() override {
    ComPtr<wgc::IGraphicsCaptureSessionStatics> statics;
    if (FAILED(ActivationFactory(kSessionClass, statics))) return false;
    boolean supported = false;
    Check(statics->IsSupported(&supported));
    return supported != 0;
  }

  uint32_t CreateDevice() override {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                        D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    HRESULT result = CreateDeviceWithLevels(levels, 4);
    // Direct3D 11.0 runtimes reject the 11_1 level as an invalid argument.
    if (result == E_INVALIDARG) result = CreateDeviceWithLevels(levels + 1, 3);
    return FAILED(result) ? static_cast<uint32_t>(result) : 0;
  }

  CaptureSize OpenWindow(uint64_t windowHandle) override {
    CreateRuntimeDevice();

    ComPtr<wgc::IGraphicsCaptureItemInterop> interop;
    Check(ActivationFactory(kItemClass, interop));
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(windowHandle));
    Check(interop->CreateForWindow(window, IID_PPV_ARGS(item.ReleaseAndGetAddressOf())));
    wgc::SizeInt32 size{};
    Check(item->get_Size(&size));
    captureSize = CaptureSize{size.Width, size.Height};
    return captureSize;
  }

  void Start() override {
    RequestBorderlessCapture();
    StartSession();
  }

  bool TakeFrame() override {
    frame.Reset();
    // A lost device delivers nothing more: it is replaced before the pool is asked.
    if (const HRESULT reason = device->GetDeviceRemovedReason(); FAILED(reason)) {
      RecreateDevice(reason);
    }
    Check(pool->TryGetNextFrame(frame.GetAddressOf()));
    return frame != nullptr;
  }

  std::string TakeNotice() override { return std::exchange(notice, std::string()); }

  CaptureSize FrameContentSize() override {
    wgc::SizeInt32 size{};
    Check(frame->get_ContentSize(&size));
    return CaptureSize{size.Width, size.Height};
  }

  CaptureSize Size() const override { return captureSize; }

  void Resize(CaptureSize size) override {
    captureSize = size;
    Check(pool->Recreate(runtimeDevice.Get(), wgc::kPixelFormatB8G8R8A8UIntNormalized,
                         kFramePoolBuffers, ToRuntimeSize(size)));
    staging.Reset();
  }

  bool ReadFrame(CapturedPixels& pixels) override {
    const ComPtr<ID3D11Texture2D> texture = FrameTexture();
    return texture && ReadTexture(texture.Get(), pixels);
  }

  bool KeepFrame() override {
    const ComPtr<ID3D11Texture2D> texture = FrameTexture();
    // GPU memory only: the default usage, bound to nothing, never mapped.
    if (!texture || !TextureLike(texture.Get(), D3D11_USAGE_DEFAULT, 0, kept)) return false;
    context->CopyResource(kept.Get(), texture.Get());
    return true;
  }

  bool ReadKeptFrame(CapturedPixels& pixels) override {
    return kept && ReadTexture(kept.Get(), pixels);
  }

  void CloseFrame() override {
    // Released even when closing fails.
    const ComPtr<wgc::IDirect3D11CaptureFrame> closing = std::move(frame);
    if (closing) CloseObject(closing.Get());
  }

  void Stop() override {
    CloseObject(session.Get());
    CloseObject(pool.Get());
  }

 private:
  void CreateRuntimeDevice() {
    ComPtr<IDXGIDevice> dxgiDevice;
    Check(device.As(&dxgiDevice));
    ComPtr<IInspectable> wrapped;
    Check(CreateDirect3D11DeviceFromDXGIDevice(dxgiDevice.Get(), wrapped.GetAddressOf()));
    Check(wrapped.As(&runtimeDevice));
  }

  void StartSession() {
    ComPtr<wgc::IDirect3D11CaptureFramePoolStatics2> poolStatics;
    Check(ActivationFactory(kFramePoolClass, poolStatics));
    Check(poolStatics->CreateFreeThreaded(
        runtimeDevice.Get(), wgc::kPixelFormatB8G8R8A8UIntNormalized, kFramePoolBuffers,
        ToRuntimeSize(captureSize), pool.ReleaseAndGetAddressOf()));
    Check(pool->CreateCaptureSession(item.Get(), session.ReleaseAndGetAddressOf()));
    ComPtr<wgc::IGraphicsCaptureSession2> cursorOption;
    if (const HRESULT result = session.As(&cursorOption); FAILED(result)) {
      throw CaptureCallError(static_cast<uint32_t>(result),
                             "This Windows cannot leave the mouse pointer out of the capture "
                             "(no IGraphicsCaptureSession2): Windows 10 version 2004 or later "
                             "is needed");
    }
    Check(cursorOption->put_IsCursorCaptureEnabled(false));
    // The border around the show is only for the operator's eyes: turned off where the system
    // has the option and granted the borderless request; anywhere else it stays.
    ComPtr<wgc::IGraphicsCaptureSession3> borderOption;
    if (SUCCEEDED(session.As(&borderOption))) borderOption->put_IsBorderRequired(false);
    Check(session->StartCapture());
  }

  // A new device, runtime device, frame pool and session at the current capture size; the
  // capture item stays. A device that cannot be made now ends the run (raises).
  void RecreateDevice(HRESULT reason) {
    frame.Reset();
    staging.Reset();
    // A picture of the old device cannot be read on the new one.
    kept.Reset();
    CloseQuietly(session.Get());
    CloseQuietly(pool.Get());
    session.Reset();
    pool.Reset();
    runtimeDevice.Reset();
    context.Reset();
    device.Reset();
    if (const uint32_t created = CreateDevice(); created != 0) {
      Check(static_cast<HRESULT>(created));
    }
    CreateRuntimeDevice();
    StartSession();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned int>(reason));
    notice = std::string("NOTE: the graphics device was lost (HRESULT=") + code +
             "); device, frame pool and capture session were recreated.";
  }

  // After a failed read-back: a lost device is replaced; the frame yields no pixels either way.
  // The held frame's texture; null when the surface does not give one.
  ComPtr<ID3D11Texture2D> FrameTexture() {
    ComPtr<IInspectable> surface;
    Check(frame->get_Surface(surface.GetAddressOf()));
    ComPtr<wgc::IDirect3DDxgiInterfaceAccess> access;
    Check(surface.As(&access));
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(access->GetInterface(IID_PPV_ARGS(texture.GetAddressOf())))) return nullptr;
    return texture;
  }

  void ReplaceDeviceIfLost() {
    if (const HRESULT reason = device->GetDeviceRemovedReason(); FAILED(reason)) {
      RecreateDevice(reason);
    }
  }

  HRESULT CreateDeviceWithLevels(const D3D_FEATURE_LEVEL* levels, UINT count) {
    return D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                             D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, count, D3D11_SDK_VERSION,
                             device.ReleaseAndGetAddressOf(), nullptr,
                             context.ReleaseAndGetAddressOf());
  }

  // Makes `target` a texture of `source`'s size and format with this usage and CPU access,
  // reusing the one it holds when that matches; false when none can be made (or `source` is
  // empty).
  bool TextureLike(ID3D11Texture2D* source, D3D11_USAGE usage, UINT cpuAccess,
                   ComPtr<ID3D11Texture2D>& target) {
    D3D11_TEXTURE2D_DESC description{};
    source->GetDesc(&description);
    if (description.Width == 0 || description.Height == 0) return false;
    if (target) {
      D3D11_TEXTURE2D_DESC current{};
      target->GetDesc(&current);
      if (current.Width == description.Width && current.Height == description.Height &&
          current.Format == description.Format) {
        return true;
      }
      target.Reset();
    }
    description.Usage = usage;
    description.BindFlags = 0;
    description.CPUAccessFlags = cpuAccess;
    description.MiscFlags = 0;
    if (FAILED(device->CreateTexture2D(&description, nullptr, target.GetAddressOf()))) {
      ReplaceDeviceIfLost();
      return false;
    }
    return true;
  }

  bool ReadTexture(ID3D11Texture2D* texture, CapturedPixels& pixels) {
    if (!TextureLike(texture, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, staging)) return false;
    D3D11_TEXTURE2D_DESC description{};
    staging->GetDesc(&description);
    const uint32_t stagingWidth = description.Width;
    const uint32_t stagingHeight = description.Height;
    pixels.width = stagingWidth;
    pixels.height = stagingHeight;
    pixels.bytes.resize(static_cast<size_t>(stagingWidth) * stagingHeight * 4);

    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
      ReplaceDeviceIfLost();
      return false;
    }
    CopyRowsTightly(static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch, stagingWidth,
                    stagingHeight, pixels.bytes.data());
    context->Unmap(staging.Get(), 0);
    return true;
  }

  bool apartmentEntered = false;
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  ComPtr<wgc::IDirect3DDevice> runtimeDevice;
  ComPtr<wgc::IGraphicsCaptureItem> item;
  ComPtr<wgc::IDirect3D11CaptureFramePool> pool;
  ComPtr<wgc::IGraphicsCaptureSession> session;
  ComPtr<wgc::IDirect3D11CaptureFrame> frame;
  ComPtr<ID3D11Texture2D> kept;  // the newest picture not yet read back
  ComPtr<ID3D11Texture2D> staging;
  CaptureSize captureSize;
  std::string notice;
};

}  // namespace

std::unique_ptr<WindowCapture> CreateWindowCapture() {
  return std::make_unique<GraphicsCaptureWindow>();
}

}  // namespace platform
