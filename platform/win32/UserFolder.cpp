// The user's state folder on Windows: SHGetKnownFolderPath(FOLDERID_LocalAppData), never the
// environment, then the named folder in it made with CreateDirectoryW.
#include "platform/UserFolder.h"

#include <windows.h>
// windows.h comes first: shlobj.h needs its definitions.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/WideString.h"

namespace platform {

std::string UserStateFolder(const std::string& name) {
  PWSTR base = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &base);
  // The buffer is the caller's to free, also after a failure.
  const std::wstring baseFolder = SUCCEEDED(result) && base != nullptr ? base : L"";
  CoTaskMemFree(base);
  if (baseFolder.empty()) return std::string();
  const std::wstring folder = baseFolder + L"\\" + WideFromUtf8(name);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return std::string();
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::string();
  }
  return Utf8FromWide(folder) + "\\";
}

}  // namespace platform
