// Pagora's identity, its parameter table and what the parameter calls do to an instance, as
// the host sees them.
#include <cmath>
#include <limits>
#include <string>

#include "ffgl/FFMixedValues.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora_test {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kGreeting =
    "Pagora initialized. Remote: PageDown/Right = Next; PageUp/Left = Previous.";

using PagoraParameters = PagoraTest;

TEST_F(PagoraParameters, DeclaresItsIdentityParametersAndThumbnail) {
  host::Plugin* loaded = Load();
  ASSERT_NE(loaded, nullptr);
  const host::PluginIdentity& identity = loaded->Identity();
  EXPECT_EQ(identity.id, "PAG1");
  EXPECT_EQ(identity.name, "Pagora");
  EXPECT_EQ(identity.type, FF_SOURCE);
  EXPECT_EQ(identity.apiMajor * 10 + identity.apiMinor, 21u);
  EXPECT_EQ(identity.pluginMajor * 10 + identity.pluginMinor, 10u);
  EXPECT_EQ(identity.description, "Pagora source for Resolume Arena");
  EXPECT_NE(identity.about.find("Pagora"), std::string::npos);

  struct Expected {
    const char* name;
    uint32_t type;
    float defaultValue;
    float min, max;
  };
  const Expected expected[] = {{"PDF File", FF_TYPE_FILE, 0, 0, 1},
                               {"Browse PDF", FF_TYPE_EVENT, 0, 0, 1},
                               {"Page", FF_TYPE_INTEGER, 1, 1, 9999},
                               {"Auto Play", FF_TYPE_BOOLEAN, 0, 0, 1},
                               {"Page Duration (s)", FF_TYPE_INTEGER, 5, 1, 3600},
                               {"Display Mode", FF_TYPE_OPTION, 0, 0, 2},
                               {"Remote Control", FF_TYPE_BOOLEAN, 0, 0, 1}};
  const std::vector<host::ParameterInfo>& parameters = loaded->Parameters();
  ASSERT_EQ(parameters.size(), std::size(expected));
  for (uint32_t i = 0; i < parameters.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(parameters[i].index, i);
    EXPECT_EQ(parameters[i].name, expected[i].name);
    EXPECT_EQ(parameters[i].type, expected[i].type);
    if (parameters[i].IsText()) continue;
    EXPECT_EQ(parameters[i].defaultValue, expected[i].defaultValue);
    EXPECT_EQ(parameters[i].rangeMin, expected[i].min);
    EXPECT_EQ(parameters[i].rangeMax, expected[i].max);
  }
  EXPECT_EQ(parameters[0].defaultText, "");
  EXPECT_EQ(parameters[0].fileExtensions, std::vector<std::string>{"pdf"});
  ASSERT_EQ(parameters[5].elements.size(), 3u);
  const char* elementNames[] = {"FIT", "FULL", "STRETCH"};
  for (size_t element = 0; element < 3; ++element) {
    EXPECT_EQ(parameters[5].elements[element].name, elementNames[element]);
    EXPECT_EQ(parameters[5].elements[element].value, static_cast<float>(element));
  }

  const std::optional<host::Picture> thumbnail = loaded->Thumbnail();
  ASSERT_TRUE(thumbnail.has_value());
  EXPECT_EQ(thumbnail->width, 160u);
  EXPECT_EQ(thumbnail->height, 120u);
  EXPECT_EQ(PixelAt(*thumbnail, 0, 0), (Rgba{22, 8, 18, 255}));
}

TEST_F(PagoraParameters, NewInstanceGreetsStartsWithTheDefaultsAndOpensTheDialogAtItsFirstFrame) {
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(LogFrom(0), Lines{kGreeting});  // the kit's parameter prototype
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(LogFrom(1), (Lines{kGreeting, "Pagora: Remote Control disabled."}));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_TRUE(Eventually([] { return PagoraFakes_DialogsShown() == 1; }));
  EXPECT_STREQ(PagoraFakes_LastDialogRequest(),
               "Select a PDF document|PDF Documents (*.pdf)=*.pdf|All Files (*.*)=*.*");

  EXPECT_EQ(instance->Value("Page"), 1.0f);
  EXPECT_EQ(instance->Value("Auto Play"), 0.0f);
  EXPECT_EQ(instance->Value("Page Duration (s)"), 5.0f);
  EXPECT_EQ(instance->Value("Display Mode"), 0.0f);
  EXPECT_EQ(instance->Value("Remote Control"), 0.0f);
  EXPECT_EQ(instance->Value("Browse PDF"), 0.0f);
  EXPECT_EQ(instance->Text("PDF File"), "");
  EXPECT_EQ(instance->DisplayText("Page"), "1");
  EXPECT_EQ(instance->DisplayText("Page Duration (s)"), "5 s");
}

struct Stored {
  float sent;
  float stored;
  const char* display;
};

void ExpectStored(host::Instance& instance, const char* name, const Stored& row) {
  SCOPED_TRACE(std::string(name) + " set to " + std::to_string(row.sent));
  ASSERT_TRUE(instance.SetValue(name, row.sent));
  EXPECT_EQ(instance.Value(name), row.stored);
  if (row.display) {
    EXPECT_EQ(instance.DisplayText(name), row.display);
  }
}

TEST_F(PagoraParameters, PageIsRoundedAndKeptWithinOneAndThePageCount) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  // No document: only the lower bound, and the declared maximum for values past it.
  const Stored withoutDocument[] = {
      {0.0f, 1, "1"},       {-3.0f, 1, "1"},           {2.5f, 3, "3"},
      {2.49f, 2, "2"},      {50.0f, 50, "50"},         {kNaN, 1, "1"},
      {-kInfinity, 1, "1"}, {kInfinity, 9999, "9999"}, {1e10f, 9999, "9999"}};
  for (const Stored& row : withoutDocument) ExpectStored(*instance, "Page", row);

  ASSERT_TRUE(instance->SetText("PDF File", FourColourPages()));
  ASSERT_TRUE(instance->ProcessFrame());
  const Stored withFourPages[] = {{50.0f, 4, "4"}, {kInfinity, 4, "4"}, {3.0f, 3, "3"}};
  for (const Stored& row : withFourPages) ExpectStored(*instance, "Page", row);
}

TEST_F(PagoraParameters, PageSetBeforeTheDocumentOpensIsKeptWithinItsPages) {
  // As the host restores a composition: the file, then a page beyond the document's last.
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  ASSERT_TRUE(instance->SetText("PDF File", FourColourPages()));
  ASSERT_TRUE(instance->SetValue("Page", 7));
  ChangedParameters(*instance);
  const size_t mark = LogSize();
  EXPECT_TRUE(Eventually([&] {
    return instance->ProcessFrame() && instance->Value("Page") == 4.0f &&
           PixelAt(instance->ReadOutput(), 0.5, 0.5) == kYellow;
  }));
  EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{2});
  for (const std::string& line : LogFrom(mark)) {
    EXPECT_EQ(line.find("could not render"), std::string::npos) << line;
  }
}

TEST_F(PagoraParameters, DurationIsRoundedAndAtLeastOneSecond) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  const Stored rows[] = {
      {0.4f, 1, "1 s"}, {7200.0f, 7200, "7200 s"}, {2.5f, 3, "3 s"}, {kNaN, 1, "1 s"}};
  for (const Stored& row : rows) ExpectStored(*instance, "Page Duration (s)", row);
}

TEST_F(PagoraParameters, DisplayModeIsStoredAsSentAndRemoteControlAsOnOrOff) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  ExpectStored(*instance, "Display Mode", {1.4f, 1.4f, nullptr});
  ExpectStored(*instance, "Auto Play", {0.7f, 0.7f, nullptr});

  const size_t mark = LogSize();
  ExpectStored(*instance, "Remote Control", {0.5f, 0.0f, nullptr});
  ExpectStored(*instance, "Remote Control", {0.51f, 1.0f, nullptr});
  ExpectStored(*instance, "Remote Control", {1.0f, 1.0f, nullptr});
  EXPECT_EQ(LogFrom(mark),
            (Lines{"Pagora: Remote Control disabled.", "Pagora: Remote Control enabled.",
                   "Pagora: Remote Control enabled."}));
}

TEST_F(PagoraParameters, UndeclaredIndexFailsAndChangesNothing) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  FFSetParameter set{7, {}};
  set.value.UIntValue = 0x3F800000u;  // 1.0f
  FFMixed input;
  input.PointerValue = &set;
  EXPECT_EQ(plugin->Call(FF_SET_PARAMETER, input, instance->Handle()).UIntValue, FF_FAIL);
  EXPECT_EQ(instance->Value("Page"), 1.0f);
}

TEST_F(PagoraParameters, NewPathClosesTheDocumentAndStartsAtPageOne) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  const EngineCounters engine{};
  const std::string pages = FourColourPages();
  ASSERT_TRUE(instance->SetText("PDF File", pages));
  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_EQ(engine.LiveDocuments(), 1);
  ChangedParameters(*instance);

  // The same path again: nothing at all.
  size_t mark = LogSize();
  ASSERT_TRUE(instance->SetText("PDF File", pages));
  EXPECT_EQ(LogFrom(mark), Lines{});
  EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{});
  EXPECT_EQ(instance->Value("Page"), 3.0f);
  EXPECT_EQ(engine.LiveDocuments(), 1);

  // Another path: page 1, parameter 0 marked, opened by the next frame in place of the old one.
  mark = LogSize();
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  EXPECT_EQ(instance->Value("Page"), 1.0f);
  EXPECT_EQ(instance->Text("PDF File"), fixtures::kRects.path);
  EXPECT_EQ(ChangedParameters(*instance), std::vector<uint32_t>{0});
  EXPECT_EQ(LogFrom(mark), Lines{"Pagora: selected PDF path received."});
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(engine.LiveDocuments(), 1);

  // An empty path closes the document too; the last image stays on screen.
  mark = LogSize();
  ASSERT_TRUE(instance->SetText("PDF File", ""));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{"Pagora: selected PDF path received."});
  EXPECT_TRUE(Eventually([&] { return engine.LiveDocuments() == 0; }));
  EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.25, 0.25), kRed);

  // A host's null text counts as "": a document is closed by it like by an empty path.
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_EQ(engine.LiveDocuments(), 1);
  const FFSetParameter noText{0, FFMixedFromPointer(nullptr)};
  EXPECT_EQ(
      plugin->Call(FF_SET_PARAMETER, FFMixedFromPointer(&noText), instance->Handle()).UIntValue,
      FF_SUCCESS);
  EXPECT_EQ(instance->Text("PDF File"), "");
  EXPECT_TRUE(Eventually([&] { return engine.LiveDocuments() == 0; }));
}

TEST_F(PagoraParameters, PathLongerThanTheTextBufferIsCutInTheGetTextCall) {
  auto instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  const std::string longPath = std::string(TEST_OUTPUT_DIR) + "/" + std::string(5000, 'p');
  ASSERT_TRUE(instance->SetText("PDF File", longPath));
  EXPECT_EQ(instance->Text("PDF File"), longPath.substr(0, 4095));
}

}  // namespace
}  // namespace pagora_test
