// The common file-open dialog, shown without an owner in the calling thread's own
// single-threaded COM apartment.
#include "platform/FileDialog.h"

#include <shobjidl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/WideString.h"

namespace platform {

namespace {

// FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST
constexpr FILEOPENDIALOGOPTIONS kExistingFileOptions = 0x40 | 0x800 | 0x1000;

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
  if (SUCCEEDED(dialog->Show(nullptr))) {
    path = ChosenPath(dialog);
  }
  dialog->Release();
  return path;
}

}  // namespace

std::string ShowOpenFileDialog(const OpenFileRequest& request) {
  const bool comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  std::string path = RunDialog(request);
  if (comInitialised) {
    CoUninitialize();
  }
  return path;
}

}  // namespace platform
