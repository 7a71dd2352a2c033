// The common file-open dialog, shown without an owner in the calling thread's own
// single-threaded COM apartment; closed from another thread by a cancel sent to the dialog
// thread's windows, or, before its window exists, by the dialog itself once it has started.
#include "platform/FileDialog.h"

#include <shobjidl.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/WideString.h"

namespace platform {

namespace {

// FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST
constexpr FILEOPENDIALOGOPTIONS kExistingFileOptions = 0x40 | 0x800 | 0x1000;

std::mutex dialogMutex;
DWORD dialogThread = 0;  // the thread inside Show
bool closeRequested = false;

bool TakeCloseRequest() {
  std::lock_guard<std::mutex> lock(dialogMutex);
  const bool requested = closeRequested;
  closeRequested = false;
  return requested;
}

// Closes the dialog as soon as it has started when a close came before its window existed.
// Lives on the dialog thread's stack for the whole Show.
class CloseWhenAsked final : public IFileDialogEvents {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IFileDialogEvents)) {
      *object = static_cast<IFileDialogEvents*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    if (TakeCloseRequest()) dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                             FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                        FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }
};

BOOL CALLBACK PostCancel(HWND window, LPARAM) {
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

// Show, unless a close came first; the dialog thread is known for the whole call.
HRESULT ShowUnlessClosed(IFileOpenDialog* dialog) {
  {
    std::lock_guard<std::mutex> lock(dialogMutex);
    if (closeRequested) {
      closeRequested = false;
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    dialogThread = GetCurrentThreadId();
  }
  CloseWhenAsked events;
  DWORD cookie = 0;
  const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
  const HRESULT shown = dialog->Show(nullptr);
  if (advised) dialog->Unadvise(cookie);
  std::lock_guard<std::mutex> lock(dialogMutex);
  dialogThread = 0;
  closeRequested = false;
  return shown;
}

// The chosen item's file-system path in UTF-8; "" when there is none or it is empty.
std::string ChosenPath(IFileOpenDialog* dialog) {
  std::string path;
  IShellItem* item = nullptr;
  if (FAILED(dialog->GetResult(&item)) || item == nullptr) {
    return path;
  }
  PWSTR name = nullptr;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      path.resize(static_cast<size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, name, -1, path.data(), size, nullptr, nullptr);
      path.resize(static_cast<size_t>(size) - 1);
    }
    CoTaskMemFree(name);
  }
  item->Release();
  return path;
}

std::string RunDialog(const OpenFileRequest& request) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))) ||
      dialog == nullptr) {
    return "";
  }
  dialog->SetTitle(WideFromUtf8(request.title).c_str());

  // The wide strings must outlive SetFileTypes, which copies them.
  std::vector<std::wstring> texts;
  texts.reserve(request.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> fileTypes;
  for (const FileTypeFilter& filter : request.filters) {
    texts.push_back(WideFromUtf8(filter.label));
    const wchar_t* label = texts.back().c_str();
    texts.push_back(WideFromUtf8(filter.pattern));
    fileTypes.push_back(COMDLG_FILTERSPEC{label, texts.back().c_str()});
  }
  if (!fileTypes.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(fileTypes.size()), fileTypes.data());
    dialog->SetFileTypeIndex(1);
  }

  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    dialog->SetOptions(options | kExistingFileOptions);
  }

  std::string path;
  if (SUCCEEDED(ShowUnlessClosed(dialog))) {
    path = ChosenPath(dialog);
  }
  dialog->Release();
  return path;
}

}  // namespace

void CloseOpenFileDialog() {
  std::lock_guard<std::mutex> lock(dialogMutex);
  closeRequested = true;
  if (dialogThread != 0) EnumThreadWindows(dialogThread, PostCancel, 0);
}

std::string ShowOpenFileDialog(const OpenFileRequest& request) {
  const bool comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  std::string path = RunDialog(request);
  if (comInitialised) {
    CoUninitialize();
  }
  // A close meant for this dialog, which may never have been shown, ends with it.
  TakeCloseRequest();
  return path;
}

}  // namespace platform
