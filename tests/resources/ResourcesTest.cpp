// Each delivered binary as Windows reads it: its application manifest found where the loader
// looks (resource 1 of an executable, 2 of a DLL) with asInvoker and Windows 10 and 11, the
// relay's per-monitor DPI awareness, and the maker in the version resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/WideString.h"

namespace {

struct Binary {
  const char* file;
  WORD manifestId;
  bool dpiAware;
};

const Binary kBinaries[] = {
    {"SlideRelay.exe", 1, true},      {"slideshow-source.dll", 2, false},
    {"pdfpage-source.dll", 2, false}, {"SpoutLibrary.dll", 2, false},
    {"Spout.dll", 2, false},          {"SpoutDX.dll", 2, false},
};

std::wstring DeliveredFile(const char* file) {
  return platform::WideFromUtf8(std::string(DELIVERY_DIR) + "/" + file);
}

// The manifest with this id, as text; "" when there is none.
std::string Manifest(const std::wstring& path, WORD id) {
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "";
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(module, found)) {
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

std::string CompanyName(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return "";
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\CompanyName",
                      reinterpret_cast<void**>(&value), &length) ||
      length == 0) {
    return "";
  }
  return platform::Utf8FromWide(value, length - 1);
}

TEST(ResourcesTest, EveryBinaryCarriesItsManifestAndItsMaker) {
  for (const Binary& binary : kBinaries) {
    SCOPED_TRACE(binary.file);
    const std::wstring path = DeliveredFile(binary.file);
    const std::string manifest = Manifest(path, binary.manifestId);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
              std::string::npos);
    EXPECT_EQ(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>") != std::string::npos,
              binary.dpiAware);
    // The other id is not used: an executable's manifest is the process's, a DLL's its own.
    EXPECT_TRUE(Manifest(path, binary.manifestId == 1 ? 2 : 1).empty());
    EXPECT_EQ(CompanyName(path), "QZ");
  }
}

}  // namespace
