// The delivered plug-in itself, as the host loads it from the plug-in folder. Linux: pages
// through the engine beside it (real PDFium, or the poppler stand-in without it). Windows: the
// real file dialog in its own apartment, closed by DeInitGL, and no engine beside the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

namespace pagora_test {
namespace {

const std::string kDeliveredPlugin =
    std::string(DELIVERY_DIR) + "/pdfpage-source" + PAGORA_MODULE_SUFFIX;

class PagoraDelivered : public ::testing::Test {
 public:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
    plugin = host::Plugin::Load(kDeliveredPlugin, &error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
  }

  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
};

#if !defined(_WIN32)

TEST_F(PagoraDelivered, ShowsPagesUprightInColourThroughTheDeliveredEngine) {
  // No dialog program on the search path, so each instance's picker ends at once, as on a
  // machine without zenity.
  setenv("PATH", "/nonexistent", 1);
  struct Case {
    std::string path;
    float page;
    std::vector<std::pair<double, double>> points;
    std::vector<Rgba> colours;
  };
  const Case cases[] = {
      {fixtures::kRects.path, 1, {{0.25, 0.25}, {0.75, 0.75}, {0.75, 0.25}}, {kRed, kBlue, kWhite}},
      {fixtures::kRectsNonAscii.path, 1, {{0.25, 0.25}, {0.75, 0.75}}, {kRed, kBlue}},
      {fixtures::kRotate90.path, 1, {{0.75, 0.25}, {0.25, 0.75}}, {kRed, kBlue}},
      {FourColourPages(), 3, {{0.5, 0.5}}, {kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // An instance per case: a new path keeps the last page on screen until its own arrives.
    auto instance = plugin->Instantiate(200, 200);
    ASSERT_NE(instance, nullptr) << plugin->LastError();
    ASSERT_TRUE(instance->SetValue("Display Mode", 2));
    ASSERT_TRUE(instance->SetText("PDF File", c.path));
    ASSERT_TRUE(instance->SetValue("Page", c.page));
    // The delivered plug-in's frames wait only a few milliseconds for a page.
    EXPECT_TRUE(Eventually([&] {
      return instance->ProcessFrame() &&
             PixelAt(instance->ReadOutput(), c.points[0].first, c.points[0].second) == c.colours[0];
    }));
    const host::Picture output = instance->ReadOutput();
    for (size_t i = 0; i < c.points.size(); ++i) {
      const Rgba pixel = PixelAt(output, c.points[i].first, c.points[i].second);
      // The engine smooths edges; well inside an area the colour is exact.
      EXPECT_EQ(pixel, c.colours[i]) << "at " << c.points[i].first << ", " << c.points[i].second;
    }
  }
  const host::PluginLog& log = plugin->Log();
  EXPECT_FALSE(log.WaitForLine("could not", std::chrono::milliseconds(0)));
}

#else

HWND PdfDialog() {
  return FindWindowW(nullptr, L"Select a PDF document");
}

// ThreadQuerySetWin32StartAddress of NtQueryInformationThread (ntdll): where a thread began.
using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kThreadStartAddress = 9;

// Whether a thread of this process that began in `module` (the plug-in's picker or render
// worker) is still alive.
bool ThreadRunsIn(HMODULE module) {
  const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  const auto base = reinterpret_cast<const char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const char* end = base + nt->OptionalHeader.SizeOfImage;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (query == nullptr || snapshot == INVALID_HANDLE_VALUE) return true;
  bool found = false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && !found;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    void* start = nullptr;
    if (query(thread, kThreadStartAddress, &start, sizeof start, nullptr) == 0) {
      found = static_cast<const char*>(start) >= base && static_cast<const char*>(start) < end;
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return found;
}

TEST_F(PagoraDelivered, NewInstanceOpensTheFileDialogAndDeInitGLClosesIt) {
  auto instance = plugin->Instantiate(64, 64);
  ASSERT_NE(instance, nullptr) << plugin->LastError();
  EXPECT_TRUE(Eventually([] { return PdfDialog() != nullptr; }));

  // The delivered folder of this build holds no engine.
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  EXPECT_TRUE(Eventually([&] {
    return instance->ProcessFrame() &&
           plugin->Log().WaitForLine("Pagora: pdfium.dll could not be loaded beside the plugin.",
                                     std::chrono::milliseconds(0));
  }));
  // Nobody answers the dialog: DeInitGL closes it, and the picker ends on its own.
  EXPECT_TRUE(instance->Deinstantiate());
  EXPECT_TRUE(Eventually([] { return PdfDialog() == nullptr; }));
  const HMODULE module = GetModuleHandleW(L"pdfpage-source.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(Eventually([&] { return !ThreadRunsIn(module); }));
}

#endif

}  // namespace
}  // namespace pagora_test
