// The whole run of the relay with a fake capture and fake "SpoutLibrary.dll" builds: every
// exit code with its message, the order of start-up, and what is released on the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "slide_relay/ExitCodes.h"
#include "slide_relay/ModuleDirectory.h"
#include "slide_relay/Relay.h"
#include "tests/slide_relay/FakeSpoutLibrary.h"
#include "tests/slide_relay/FakeWindowCapture.h"

namespace relay {
namespace {

using relay_test::CaptureStep;
using relay_test::FakeCaptureRecord;
using relay_test::FakeCaptureScript;
using relay_test::FakeWindowCapture;

constexpr int64_t kMillisecond = 1'000'000;
constexpr uint64_t kWindow = 42;

// Folders holding one fake library each; "none" holds none.
std::string LibraryFolder(const char* variant) {
  return JoinPath(JoinPath(TEST_OUTPUT_DIR, "relay_libraries"), variant);
}

class RelayRunTest : public ::testing::Test {
 protected:
  RelayRunTest() {
    services.createCapture = [this]() -> std::unique_ptr<platform::WindowCapture> {
      captureCreated = true;
      return std::make_unique<FakeWindowCapture>(script, record, [this] { return now; });
    };
    // The window closes 200 ms after the start.
    services.windowExists = [this](uint64_t window) {
      return window == kWindow && now < 200 * kMillisecond;
    };
    services.keepRunning = [] { return true; };
    services.steadyNanoseconds = [this] { return now; };
    services.sleepMilliseconds = [this](uint32_t milliseconds) {
      now += milliseconds * kMillisecond;
    };
  }

  int Run(std::vector<std::string> options, const char* library) {
    options.insert(options.begin(), "SlideRelay.exe");
    return RunSlideRelay(options, LibraryFolder(library), services, log);
  }

  // The fake library's record, reset; the library stays loaded while the test holds it.
  FakeSpoutRecord* HoldRecordOf(const char* variant) {
    heldLibrary =
        platform::Module::LoadByPath(JoinPath(LibraryFolder(variant), "SpoutLibrary.dll"));
    const auto recordOf =
        reinterpret_cast<FakeSpoutRecordOfFunc>(heldLibrary.Symbol("FakeSpoutRecordOf"));
    if (recordOf == nullptr) return nullptr;
    FakeSpoutRecord* fakeRecord = recordOf();
    std::memset(fakeRecord, 0, sizeof(*fakeRecord));
    return fakeRecord;
  }

  int64_t now = 0;
  FakeCaptureScript script;
  FakeCaptureRecord record;
  bool captureCreated = false;
  std::vector<std::string> lines;
  RelayLog log{[] { return platform::LocalTime{}; },
               [this](const std::string& message) { lines.push_back(message); }};
  RelayServices services;
  platform::Module heldLibrary;
};

TEST_F(RelayRunTest, EveryFailureEndsWithItsCodeAndMessage) {
  const std::vector<std::string> window = {"--hwnd", "42"};
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* library;
    void (*prepare)(FakeCaptureScript&);
    int code;
    const char* lastLine;
  } cases[] = {
      {"no arguments",
       {},
       "accepting",
       nullptr,
       kExitBadCommandLine,
       "ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd)."},
      {"--hwnd last",
       {"--sender", "x", "--hwnd"},
       "accepting",
       nullptr,
       kExitBadCommandLine,
       "ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd)."},
      {"no such window",
       {"--hwnd", "43"},
       "accepting",
       nullptr,
       kExitBadCommandLine,
       "ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd)."},
      {"sender name too long",
       {"--hwnd", "42", "--sender", std::string(256, 'n')},
       "accepting",
       nullptr,
       kExitBadCommandLine,
       "ERROR: The sender name must not be longer than 255 bytes (--sender)."},
      {"capture not supported", window, "accepting",
       [](FakeCaptureScript& s) { s.supported = false; }, kExitCaptureUnsupported,
       "ERROR: Windows Graphics Capture is not supported by this Windows build."},
      {"no device", window, "accepting", [](FakeCaptureScript& s) { s.deviceResult = 0x80070057u; },
       kExitDeviceFailed, "ERROR: D3D11CreateDevice failed. HRESULT=0x80070057"},
      {"window of size 0, checked before the library", window, "none",
       [](FakeCaptureScript& s) {
         s.windowSize = {0, 480};
       },
       kExitInvalidSize, "ERROR: PowerPoint Slide Show window has an invalid size."},
      {"negative height", window, "accepting",
       [](FakeCaptureScript& s) {
         s.windowSize = {640, -1};
       },
       kExitInvalidSize, "ERROR: PowerPoint Slide Show window has an invalid size."},
      {"library missing", window, "none", nullptr, kExitLibraryMissing,
       "ERROR: SpoutLibrary.dll was not found beside SlideRelay.exe."},
      {"export missing", window, "missing_export", nullptr, kExitExportMissing,
       "ERROR: GetSpout export was not found in SpoutLibrary.dll."},
      {"no library object", window, "null_object", nullptr, kExitObjectMissing,
       "ERROR: SpoutLibrary GetSpout() failed."},
      {"capture item not created", window, "accepting",
       [](FakeCaptureScript& s) {
         s.failingStep = CaptureStep::kOpenWindow;
         s.failureCode = 0x80004002u;
         s.failureText = "No such interface supported";
       },
       kExitRuntimeError, "ERROR: WinRT error: No such interface supported HRESULT=0x80004002"},
      {"capturing does not start", window, "accepting",
       [](FakeCaptureScript& s) { s.failingStep = CaptureStep::kStart; }, kExitRuntimeError,
       "ERROR: WinRT error: Unspecified error HRESULT=0x80004005"},
      {"frame not taken", window, "accepting",
       [](FakeCaptureScript& s) { s.failingStep = CaptureStep::kTakeFrame; }, kExitRuntimeError,
       "ERROR: WinRT error: Unspecified error HRESULT=0x80004005"},
      {"frame not closed", window, "refusing",
       [](FakeCaptureScript& s) { s.failingStep = CaptureStep::kClose; }, kExitRuntimeError,
       "ERROR: WinRT error: Unspecified error HRESULT=0x80004005"},
      {"capture does not stop", window, "accepting",
       [](FakeCaptureScript& s) { s.failingStep = CaptureStep::kStop; }, kExitRuntimeError,
       "ERROR: WinRT error: Unspecified error HRESULT=0x80004005"},
      {"out of memory", window, "accepting",
       [](FakeCaptureScript& s) {
         s.failingStep = CaptureStep::kRead;
         s.failureCode = 0;
       },
       kExitUnhandled, "ERROR: Unhandled error: std::bad_alloc"},
      {"window closes", window, "accepting", nullptr, kExitStopped, "Stopping Spout sender."},
      {"library refuses every frame", window, "refusing", nullptr, kExitStopped,
       "Stopping Spout sender."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    now = 0;
    script = FakeCaptureScript();
    if (c.prepare != nullptr) c.prepare(script);
    record = FakeCaptureRecord();
    captureCreated = false;
    lines.clear();

    EXPECT_EQ(Run(c.options, c.library), c.code);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine);
    if (c.code == kExitBadCommandLine) {
      EXPECT_EQ(lines.size(), 1u) << "nothing is started for a bad command line";
      EXPECT_FALSE(captureCreated);
    } else {
      EXPECT_EQ(lines[0], "Pagora PowerPoint Live bridge starting.");
      EXPECT_TRUE(record.destroyed) << "the capture is released on every way out";
    }
    // Capturing starts only after the library is bound.
    if (c.code >= kExitCaptureUnsupported && c.code <= kExitObjectMissing) {
      EXPECT_FALSE(record.started);
    }
  }
}

TEST_F(RelayRunTest, RunPublishesUnderTheSenderNameAndShutsDownInOrder) {
  FakeSpoutRecord* library = HoldRecordOf("accepting");
  ASSERT_NE(library, nullptr);
  const std::string name =
      "Pagora PPT Gr\xC3\xBC\xC3\x9F"
      "e";

  EXPECT_EQ(Run({"--sender", name, "--hwnd", "0x2A"}, "accepting"), kExitStopped);

  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Pagora PowerPoint Live bridge starting.",
                "Sender: " + name,
                "Spout sender is active. The Slidra source receives these frames by the sender "
                "name above; nothing is to be chosen in the host.",
                "The bridge will stop when the PowerPoint Slide Show window closes or "
                "this process exits.",
                "Stopping Spout sender.",
            }));
  EXPECT_EQ(std::string(library->senderName), name);
  EXPECT_EQ(library->setSenderNameCalls, 1u);
  // Frames every 10 ms for 200 ms, sent at 0, 40, 70, 100, 140 and 170 ms.
  EXPECT_EQ(library->framesAccepted, 6u);
  EXPECT_EQ(library->lastWidth, 64u);
  EXPECT_EQ(library->lastHeight, 48u);
  EXPECT_EQ(library->lastFormat, 0x80E1u);
  EXPECT_EQ(library->lastInvert, 0);
  EXPECT_EQ(library->releaseSenderCalls, 1u);
  EXPECT_EQ(library->releaseSenderArgument, 0u);
  EXPECT_EQ(library->objectsCreated, 1u);
  EXPECT_EQ(library->objectsReleased, 1u);
  EXPECT_TRUE(record.stopped);
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(record.framesClosed, record.framesTaken);
}

TEST_F(RelayRunTest, FailureAfterBindingReleasesTheLibraryObject) {
  FakeSpoutRecord* library = HoldRecordOf("accepting");
  ASSERT_NE(library, nullptr);
  script.failingStep = CaptureStep::kStart;

  EXPECT_EQ(Run({"--hwnd", "42"}, "accepting"), kExitRuntimeError);
  EXPECT_EQ(library->objectsCreated, 1u);
  EXPECT_EQ(library->objectsReleased, 1u);
}

TEST_F(RelayRunTest, SenderNameOfTheLongestLengthIsKept) {
  FakeSpoutRecord* library = HoldRecordOf("accepting");
  ASSERT_NE(library, nullptr);
  const std::string name(255, 'n');
  EXPECT_EQ(Run({"--hwnd", "42", "--sender", name}, "accepting"), kExitStopped);
  EXPECT_EQ(std::string(library->senderName), name);
}

}  // namespace
}  // namespace relay
