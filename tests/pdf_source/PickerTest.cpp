// The "Browse PDF" picker with the fake dialog: a new layer's dialog at its first frame and a
// restored one's never, one dialog per process, the hand-over to the next frame pass of any
// instance, cancelling, and DeInitGL closing an open dialog.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora_test {
namespace {

constexpr int kGenerousMs = 10000;
const std::string kReceived = "Pagora: selected PDF path received.";
const std::string kOpened = "Pagora: PDF opened successfully.";

// Dialogs stay open until answered; on the way out the open one is cancelled, so that a
// failed test does not leave DeInitGL waiting. Declare it after the instances it serves.
class HeldDialogs {
 public:
  HeldDialogs() { PagoraFakes_HoldDialogs(1); }
  ~HeldDialogs() {
    PagoraFakes_HoldDialogs(0);
    PagoraFakes_AnswerDialog("");
  }
  HeldDialogs(const HeldDialogs&) = delete;
  HeldDialogs& operator=(const HeldDialogs&) = delete;
};

class PagoraPicker : public PagoraTest {
 public:
  // Frames until one logs something (the picker hands over on its own thread); its lines.
  Lines FramesUntilLogged(host::Instance& instance) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const size_t mark = LogSize();
      if (!instance.ProcessFrame()) break;
      Lines lines = LogFrom(mark);
      if (!lines.empty()) return lines;
      std::this_thread::yield();
    }
    return {};
  }

  // "Browse PDF" until a new dialog is open: it opens only once the last picker has ended.
  bool BrowseUntilADialogOpens(host::Instance& instance) {
    if (!PagoraFakes_WaitForNoOpenDialog(kGenerousMs)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!instance.SetValue("Browse PDF", 1)) return false;
      if (PagoraFakes_WaitForOpenDialog(100)) return true;
    }
    return false;
  }
};

TEST_F(PagoraPicker, NewLayerOpensTheDialogAtItsFirstFrameARestoredOneNever) {
  struct Case {
    const char* what;
    // What the host sets before the first frame, as it does when it opens a composition.
    const char* restoredPath;
    int dialogs;
  };
  const Case cases[] = {{"new, empty layer", nullptr, 1},
                        {"restored layer", fixtures::kRects.path, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PagoraFakes_Reset();
    std::unique_ptr<host::Instance> instance;
    HeldDialogs held;
    instance = Instantiate(200, 200);
    ASSERT_NE(instance, nullptr);
    if (c.restoredPath != nullptr) {
      ASSERT_TRUE(instance->SetText("PDF File", c.restoredPath));
    }
    // The default pass pressed "Browse PDF", but nothing opens before the first frame.
    EXPECT_EQ(PagoraFakes_DialogsShown() + PagoraFakes_DialogsClosed(), 0);
    ASSERT_TRUE(instance->ProcessFrame());
    ASSERT_TRUE(instance->ProcessFrame());
    if (c.dialogs > 0) {
      ASSERT_TRUE(PagoraFakes_WaitForOpenDialog(kGenerousMs));
      PagoraFakes_AnswerDialog("");
      ASSERT_TRUE(PagoraFakes_WaitForNoOpenDialog(kGenerousMs));
    }
    EXPECT_TRUE(instance->Deinstantiate());
    EXPECT_EQ(PagoraFakes_DialogsShown(), c.dialogs);
    if (c.dialogs == 0) {
      // A picker started at all has either shown its dialog or had it closed by DeInitGL.
      EXPECT_EQ(PagoraFakes_DialogsClosed(), 0);
    }
  }
}

TEST_F(PagoraPicker, BrowseByTheOperatorOpensTheDialogAlsoOnARestoredLayer) {
  std::unique_ptr<host::Instance> instance;
  HeldDialogs held;
  instance = Instantiate(200, 200);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_TRUE(instance->SetValue("Browse PDF", 1));
  EXPECT_TRUE(PagoraFakes_WaitForOpenDialog(kGenerousMs));
  PagoraFakes_AnswerDialog("");
  EXPECT_TRUE(instance->Deinstantiate());
  EXPECT_EQ(PagoraFakes_DialogsShown(), 1);
}

TEST_F(PagoraPicker, ChosenFileReachesTheNextFrameOfWhicheverInstanceRunsFirst) {
  std::unique_ptr<host::Instance> first, second;
  HeldDialogs held;
  first = Instantiate(200, 200);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->ProcessFrame());
  ASSERT_TRUE(PagoraFakes_WaitForOpenDialog(kGenerousMs));
  // Neither a second trigger nor a second new layer opens another dialog.
  ASSERT_TRUE(first->SetValue("Browse PDF", 0));
  second = Instantiate(200, 200);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->SetValue("Display Mode", 2));
  ASSERT_TRUE(second->ProcessFrame());

  PagoraFakes_AnswerDialog(fixtures::kRectsNonAscii.path);
  EXPECT_EQ(FramesUntilLogged(*second), (Lines{kReceived, kOpened}));
  EXPECT_EQ(second->Text("PDF File"), fixtures::kRectsNonAscii.path);
  EXPECT_EQ(ChangedParameters(*second), std::vector<uint32_t>{0});
  EXPECT_EQ(PixelAt(second->ReadOutput(), 0.25, 0.25), kRed);
  ASSERT_TRUE(first->ProcessFrame());
  EXPECT_EQ(first->Text("PDF File"), "");

  EXPECT_TRUE(first->Deinstantiate());
  EXPECT_TRUE(second->Deinstantiate());
  EXPECT_EQ(PagoraFakes_DialogsShown(), 1);
}

TEST_F(PagoraPicker, CancelOrTheOpenFileChangesNothingAndALaterBrowseOpensANewDialog) {
  std::unique_ptr<host::Instance> instance;
  HeldDialogs held;
  instance = Instantiate(200, 200);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->SetValue("Page", 1));
  ASSERT_TRUE(instance->ProcessFrame());
  ChangedParameters(*instance);

  for (const char* answer : {"", fixtures::kRects.path}) {
    SCOPED_TRACE(std::string("answer \"") + answer + "\"");
    ASSERT_TRUE(PagoraFakes_WaitForOpenDialog(kGenerousMs));
    PagoraFakes_AnswerDialog(answer);
    // Once the next dialog is open, whatever the last one handed over is in the slot.
    ASSERT_TRUE(BrowseUntilADialogOpens(*instance));
    const size_t mark = LogSize();
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), Lines{});
    EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{});
    EXPECT_EQ(instance->Text("PDF File"), fixtures::kRects.path);
    EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.25, 0.25), kRed);
  }
  PagoraFakes_AnswerDialog("");
  EXPECT_TRUE(instance->Deinstantiate());
  EXPECT_EQ(PagoraFakes_DialogsShown(), 3);
}

TEST_F(PagoraPicker, DeInitGLClosesTheDialogInsteadOfWaitingForIt) {
  struct Case {
    const char* what;
    bool dialogOpenFirst;
  };
  const Case cases[] = {{"dialog open", true}, {"dialog not open yet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PagoraFakes_Reset();
    std::unique_ptr<host::Instance> instance;
    HeldDialogs held;
    instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->ProcessFrame());
    if (c.dialogOpenFirst) {
      ASSERT_TRUE(PagoraFakes_WaitForOpenDialog(kGenerousMs));
    }

    // Stands in for an operator who never answers: it cancels only after a long time, so a
    // DeInitGL that waited for the dialog would return only then.
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool operatorAnswered = false;
    std::thread slowOperator([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (changed.wait_for(lock, std::chrono::milliseconds(kGenerousMs),
                           [&] { return returned; })) {
        return;
      }
      operatorAnswered = true;
      PagoraFakes_AnswerDialog("");
    });
    EXPECT_TRUE(instance->Deinstantiate());
    {
      std::lock_guard<std::mutex> lock(mutex);
      returned = true;
    }
    changed.notify_all();
    slowOperator.join();
    EXPECT_FALSE(operatorAnswered);
    EXPECT_EQ(PagoraFakes_DialogsClosed(), 1);
    // The picker ends on its own: its dialog is shown at most once and does not stay open.
    EXPECT_TRUE(Eventually([] { return PagoraFakes_DialogsShown() == 1; }));
    EXPECT_TRUE(PagoraFakes_WaitForNoOpenDialog(kGenerousMs));
  }
}

}  // namespace
}  // namespace pagora_test
