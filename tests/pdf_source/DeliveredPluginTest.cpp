// The delivered plug-in itself, as the host loads it from the plug-in folder. Linux: pages
// through the poppler engine beside it. Windows: the real file dialog in its own apartment,
// closed as an operator would close it, and no engine beside the plug-in.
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

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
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
      // poppler smooths edges; well inside an area the colour is exact.
      EXPECT_EQ(pixel, c.colours[i]) << "at " << c.points[i].first << ", " << c.points[i].second;
    }
  }
  const host::PluginLog& log = plugin->Log();
  EXPECT_FALSE(log.WaitForLine("could not", std::chrono::milliseconds(0)));
}

#else

// Closes every "Select a PDF document" window with IDCANCEL, as an operator would, until
// stopped; remembers whether it saw one.
class DialogCanceller {
 public:
  DialogCanceller() : worker([this] { Run(); }) {}
  ~DialogCanceller() {
    stop = true;
    worker.join();
  }
  bool WaitUntilSeen(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return seenChanged.wait_for(lock, timeout, [this] { return seen; });
  }

 private:
  void Run() {
    while (!stop) {
      if (HWND dialog = FindWindowW(nullptr, L"Select a PDF document")) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          seen = true;
        }
        seenChanged.notify_all();
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      // Polls a window of another thread: there is nothing to wait on.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable seenChanged;
  bool seen = false;
  std::thread worker;
};

TEST_F(PagoraDelivered, NewInstanceOpensTheFileDialogAndDeInitGLWaitsUntilItIsClosed) {
  DialogCanceller canceller;
  auto instance = plugin->Instantiate(64, 64);
  ASSERT_NE(instance, nullptr) << plugin->LastError();
  EXPECT_TRUE(canceller.WaitUntilSeen(std::chrono::seconds(30)));

  // The delivered folder of this build holds no engine.
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  EXPECT_TRUE(Eventually([&] {
    return instance->ProcessFrame() &&
           plugin->Log().WaitForLine("Pagora: pdfium.dll could not be loaded beside the plugin.",
                                     std::chrono::milliseconds(0));
  }));
  EXPECT_TRUE(instance->Deinstantiate());
}

#endif

}  // namespace
}  // namespace pagora_test
