// Page changes that the plug-in makes itself: remote keys while the host is in front, and
// auto play on the steady clock (both faked and driven here).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora_test {
namespace {

constexpr int kPageDown = 0x22;
constexpr int kRightArrow = 0x27;
constexpr int kPageUp = 0x21;
constexpr int kLeftArrow = 0x25;
constexpr int64_t kSecond = 1000LL * 1000 * 1000;

const Rgba kPageColours[] = {kRed, kGreen, kBlue, kYellow};

class PagoraPaging : public PagoraTest {
 public:
  // An instance showing the four colour pages in STRETCH.
  void SetUp() override {
    PagoraTest::SetUp();
    instance = Instantiate(64, 64);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->SetValue("Display Mode", 2));
    ASSERT_TRUE(instance->SetText("PDF File", FourColourPages()));
    ASSERT_TRUE(instance->ProcessFrame());
    ChangedParameters(*instance);
  }

  void TearDown() override {
    instance.reset();
    PagoraTest::TearDown();
  }

  // One frame with `key` down, one with it up again.
  void Press(int key) {
    PagoraFakes_SetKey(key, 1);
    ASSERT_TRUE(instance->ProcessFrame());
    PagoraFakes_SetKey(key, 0);
    ASSERT_TRUE(instance->ProcessFrame());
  }

  void ExpectShowing(int page) {
    EXPECT_EQ(instance->Value("Page"), static_cast<float>(page));
    EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kPageColours[page - 1]);
  }

  std::unique_ptr<host::Instance> instance;
};

TEST_F(PagoraPaging, RemoteKeysStepThePagesAndWrapAround) {
  ASSERT_TRUE(instance->SetValue("Remote Control", 1));
  ASSERT_TRUE(instance->SetValue("Page", 4));
  ASSERT_TRUE(instance->ProcessFrame());
  ChangedParameters(*instance);

  const struct {
    int key;
    int page;
  } steps[] = {{kPageDown, 1}, {kRightArrow, 2}, {kLeftArrow, 1}, {kPageUp, 4}, {kPageUp, 3}};
  for (const auto& step : steps) {
    SCOPED_TRACE("key " + std::to_string(step.key));
    Press(step.key);
    ExpectShowing(step.page);
    EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{2});
  }

  // A key held down counts once.
  PagoraFakes_SetKey(kPageDown, 1);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(instance->ProcessFrame());
  ExpectShowing(4);
}

TEST_F(PagoraPaging, KeysCountOnlyWithRemoteOnADocumentAndTheHostInFront) {
  struct Case {
    const char* what;
    float remote;
    bool document;
    bool inFront;
    int foregroundQueries;
  };
  const Case cases[] = {{"remote off", 0, true, true, 0},
                        {"no document", 1, false, true, 0},
                        {"host behind", 1, true, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(instance->SetText("PDF File", c.document ? FourColourPages() : ""));
    ASSERT_TRUE(instance->SetValue("Page", 2));
    ASSERT_TRUE(instance->ProcessFrame());
    ASSERT_TRUE(instance->SetValue("Remote Control", c.remote));
    PagoraFakes_SetHostInFront(c.inFront ? 1 : 0);
    const int queriesBefore = PagoraFakes_ForegroundQueries();
    Press(kPageDown);
    EXPECT_EQ(instance->Value("Page"), 2.0f);
    EXPECT_EQ(PagoraFakes_ForegroundQueries() - queriesBefore, c.foregroundQueries);
  }
}

TEST_F(PagoraPaging, AutoPlayAdvancesOnTheFirstFrameAfterEachDuration) {
  ASSERT_TRUE(instance->SetValue("Page", 4));
  ASSERT_TRUE(instance->SetValue("Auto Play", 1));
  ASSERT_TRUE(instance->ProcessFrame());
  ChangedParameters(*instance);

  const struct {
    int64_t advance;
    int page;
  } steps[] = {{5 * kSecond - 1, 4}, {1, 1}, {5 * kSecond - 1, 1}, {1, 2}};
  for (const auto& step : steps) {
    PagoraFakes_AdvanceClock(step.advance);
    ASSERT_TRUE(instance->ProcessFrame());
    ExpectShowing(step.page);
  }
  EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{2});
}

TEST_F(PagoraPaging, SettingThePageRestartsTheInterval) {
  ASSERT_TRUE(instance->SetValue("Auto Play", 1));
  PagoraFakes_AdvanceClock(3 * kSecond);
  ASSERT_TRUE(instance->SetValue("Page", 3));
  PagoraFakes_AdvanceClock(3 * kSecond);
  ASSERT_TRUE(instance->ProcessFrame());
  ExpectShowing(3);
  PagoraFakes_AdvanceClock(2 * kSecond);
  ASSERT_TRUE(instance->ProcessFrame());
  ExpectShowing(4);
}

TEST_F(PagoraPaging, AutoPlayStopsWhenThePathIsCleared) {
  ASSERT_TRUE(instance->SetValue("Auto Play", 1));
  ASSERT_TRUE(instance->SetText("PDF File", ""));
  PagoraFakes_AdvanceClock(60 * kSecond);
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{});
  ExpectShowing(1);
}

TEST_F(PagoraPaging, FailedAutoPlayRenderKeepsThePageAndLogsNothing) {
  const std::string pages =
      WriteColourPagesPdf("second-page-empty", {{200, 100, kRed}, {0, 100, kGreen}});
  ASSERT_TRUE(instance->SetText("PDF File", pages));
  ASSERT_TRUE(instance->SetValue("Auto Play", 1));
  ASSERT_TRUE(instance->ProcessFrame());
  ChangedParameters(*instance);
  PagoraFakes_AdvanceClock(5 * kSecond);
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{});
  ExpectShowing(1);
  EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{});
}

}  // namespace
}  // namespace pagora_test
