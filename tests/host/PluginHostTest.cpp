// The host library against the probe plug-in: what it reads from the declarations, how it
// renders and sets parameters, and that every failure names the plug-in call.
#include <gtest/gtest.h>

#include "host/GlContext.h"
#include "host/PluginHost.h"

namespace {

// Covers two stages of loading: the library cannot be opened at all, or it opens but lacks the
// entry point. Either way Load returns null and explains itself through the error text.
TEST(PluginLoad, RefusesAMissingFileAndALibraryWithoutPlugMain) {
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string missing = TEST_OUTPUT_DIR "/host_fixtures/absent-plugin.bin";
  for (const Case& c :
       {Case{missing, "cannot load plug-in " + missing + ": "},
        Case{NOT_A_PLUGIN, "does not export plugMain: it is not an FFGL plug-in"}}) {
    std::string error;
    EXPECT_EQ(host::Plugin::Load(c.path, &error), nullptr) << c.path;
    // Looks for a part of the message, because for the missing file the system's own reason
    // follows the colon.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Loads and initialises a fresh probe for each test. It needs no GL context, since reading
// declarations and the thumbnail creates no instance.
class ProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin = host::Plugin::Load(PROBE_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
  }
  std::unique_ptr<host::Plugin> plugin;
};

TEST_F(ProbeTest, ReadsIdentityAndEveryParameterDeclaration) {
  const host::PluginIdentity& identity = plugin->Identity();
  EXPECT_EQ(identity.id, "PRB1");
  EXPECT_EQ(identity.name, "Host Probe");
  EXPECT_EQ(host::PluginTypeName(identity.type), "source");
  // Major and minor are folded into one number: API 2.1 gives 21, and plug-in version 1.0 gives 10
  // on the next line.
  EXPECT_EQ(identity.apiMajor * 10 + identity.apiMinor, 21u);
  EXPECT_EQ(identity.pluginMajor * 10 + identity.pluginMinor, 10u);
  EXPECT_EQ(identity.description, "Probe for the host tests");
  EXPECT_EQ(identity.about, "Test fixture");

  const std::vector<host::ParameterInfo>& parameters = plugin->Parameters();
  ASSERT_EQ(parameters.size(), 6u);
  const host::ParameterInfo& red = parameters[0];
  EXPECT_EQ(red.name, "Red");
  EXPECT_EQ(host::ParameterKindName(red.type), "standard");
  EXPECT_FLOAT_EQ(red.defaultValue, 0.25f);
  EXPECT_TRUE(red.hasRange);
  EXPECT_EQ(red.rangeMax, 1.0f);

  const host::ParameterInfo& mode = parameters[1];
  // An option parameter is described by its named elements, each with a value, and so reports no
  // range.
  ASSERT_EQ(mode.elements.size(), 2u);
  EXPECT_EQ(mode.elements[1].name, "High");
  EXPECT_EQ(mode.elements[1].value, 1.0f);
  EXPECT_FALSE(mode.hasRange);

  const host::ParameterInfo* clip = plugin->FindParameter("Clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->index, 2u);
  EXPECT_TRUE(clip->IsText());
  EXPECT_EQ(clip->defaultText, "none.txt");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(clip->fileExtensions, (std::vector<std::string>{"txt", "pdf"}));

  EXPECT_EQ(parameters[3].rangeMin, 1.0f);
  EXPECT_EQ(host::ParameterKindName(parameters[5].type), "boolean");
  // A type the host does not know still gets a readable name that carries its number.
  EXPECT_EQ(host::ParameterKindName(77), "unknown (77)");
  EXPECT_EQ(plugin->FindParameter("Nope"), nullptr);
}

TEST_F(ProbeTest, UnpacksThumbnailValuesIntoRgbaBytes) {
  const std::optional<host::Picture> thumbnail = plugin->Thumbnail();
  ASSERT_TRUE(thumbnail) << plugin->LastError();
  EXPECT_EQ(thumbnail->width, 3u);
  EXPECT_EQ(thumbnail->height, 2u);
  // 3 x 2 pixels of 4 bytes each.
  ASSERT_EQ(thumbnail->rgba.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(thumbnail->rgba.begin(), thumbnail->rgba.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
  // Bytes 12 to 15 are pixel 3, the first of the second row. Its four distinct values would expose
  // a wrong byte order that the red first pixel could hide in part.
  EXPECT_EQ(std::vector<uint8_t>(thumbnail->rgba.begin() + 12, thumbnail->rgba.begin() + 16),
            (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
}

// Adds a GL context for tests that create instances. The context is destroyed before the plug-in
// held by the base class, but after the instance, which is local to the test body.
class ProbeInstanceTest : public ProbeTest {
 protected:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_TRUE(context) << error;
    // Runs last because a failed assertion inside it returns from the base SetUp alone; nothing
    // here then carries on without a plug-in.
    ProbeTest::SetUp();
  }
  std::unique_ptr<host::GlContext> context;
};

// Returns the four RGBA bytes at column x, row y, with row 0 at the top. Both must lie inside the
// picture. In a picture 8 wide, (7, 1) starts at (8 + 7) x 4 = 60.
std::vector<uint8_t> PixelAt(const host::Picture& picture, uint32_t x, uint32_t y) {
  // Widening y first makes the product size_t arithmetic, so it does not wrap at 32 bits.
  const auto at = picture.rgba.begin() + (size_t{y} * picture.width + x) * 4;
  return std::vector<uint8_t>(at, at + 4);
}

TEST_F(ProbeInstanceTest, RendersIntoTheTargetTopRowFirst) {
  auto instance = plugin->Instantiate(8, 8);
  ASSERT_TRUE(instance) << plugin->LastError();
  ASSERT_TRUE(instance->SetValue("Red", 1.0f)) << instance->LastError();
  ASSERT_TRUE(instance->SetValue("Mode", 0.0f)) << instance->LastError();
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  const host::Picture output = instance->ReadOutput();
  ASSERT_EQ(output.width, 8u);
  ASSERT_EQ(output.height, 8u);
  // The probe paints the top quarter white over its clear colour (red, 0.5, mode).
  EXPECT_EQ(PixelAt(output, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
  // A quarter of 8 rows is 2, so row 1 is the last white one.
  EXPECT_EQ(PixelAt(output, 7, 1), (std::vector<uint8_t>{255, 255, 255, 255}));
  // Row 7 shows the clear colour: red 1 gives 255, the fixed 0.5 gives 128 give or take rounding,
  // and mode 0 gives 0.
  const std::vector<uint8_t> below = PixelAt(output, 3, 7);
  EXPECT_EQ(below[0], 255);
  EXPECT_NEAR(below[1], 128, 1);
  EXPECT_EQ(below[2], 0);

  // At 12 rows the white quarter is 3 high, so the edge moves to between rows 2 and 3. A new frame
  // has to be drawn before the resized output is read.
  ASSERT_TRUE(instance->Resize(4, 12)) << instance->LastError();
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  const host::Picture resized = instance->ReadOutput();
  EXPECT_EQ(resized.width, 4u);
  EXPECT_EQ(PixelAt(resized, 0, 2)[1], 255);
  EXPECT_NEAR(PixelAt(resized, 0, 3)[1], 128, 1);
}

TEST_F(ProbeInstanceTest, SetsAndReadsParametersByNameAndCollectsEvents) {
  auto instance = plugin->Instantiate(4, 4);
  ASSERT_TRUE(instance) << plugin->LastError();
  ASSERT_TRUE(instance->SetText("Clip", "slides/a.pdf")) << instance->LastError();
  EXPECT_EQ(instance->Text("Clip"), "slides/a.pdf");
  EXPECT_EQ(instance->DisplayText("Clip"), "slides/a.pdf");

  // An empty optional means the call failed, while an empty list means no events. Taking them here
  // also shows that setting Clip raised none, so the later event can come from Count alone.
  const auto none = instance->TakeParameterEvents();
  ASSERT_TRUE(none) << instance->LastError();
  EXPECT_TRUE(none->empty());
  // The probe clamps Count to 10 and raises a value event for it.
  ASSERT_TRUE(instance->SetValue("Count", 12.0f)) << instance->LastError();
  EXPECT_EQ(instance->Value("Count"), 10.0f);
  EXPECT_EQ(instance->DisplayText("Count"), "10");
  const auto events = instance->TakeParameterEvents();
  ASSERT_TRUE(events) << instance->LastError();
  ASSERT_EQ(events->size(), 1u);
  // Index 3 is Count's place in the declarations, where the minimum of 1 was read.
  EXPECT_EQ((*events)[0].param, 3u);
  EXPECT_EQ((*events)[0].flags, uint64_t{FF_EVENT_FLAG_VALUE});
  // Taking the events empties the queue, so the same event is not delivered twice.
  EXPECT_TRUE(instance->TakeParameterEvents()->empty());
}

TEST_F(ProbeInstanceTest, NamesTheFailingCallOrTheMisuse) {
  auto instance = plugin->Instantiate(4, 4);
  ASSERT_TRUE(instance) << plugin->LastError();
  struct Case {
    bool succeeded;
    std::string message;
  };
  // Braced initialisers run in order, so all five attempts are over before the loop starts, and
  // LastError then holds the message of the fifth.
  const Case cases[] = {
      {instance->SetValue("Nope", 1), "the plug-in has no parameter named \"Nope\""},
      {instance->SetValue("Clip", 1), "\"Clip\" is a file parameter: it takes a text, not a value"},
      {instance->SetText("Red", "x"),
       "\"Red\" is a standard parameter: it takes a value, not a text"},
      {instance->Value("Clip").has_value(),
       "\"Clip\" is a file parameter: it takes a text, not a value"},
      {instance->SetValue("Fail Process", 1) && instance->ProcessFrame(),
       "plugMain(process OpenGL) returned failure"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.succeeded) << c.message;
  }
  // The messages came one after the other; the last one is still there.
  EXPECT_EQ(instance->LastError(), cases[4].message);

  // Teardown has a fixed order: the host refuses to de-initialise the plug-in until its instance
  // is gone. After each step, a call that comes too late is refused with a message of its own.
  EXPECT_FALSE(plugin->Deinitialise());
  EXPECT_EQ(plugin->LastError(), "cannot de-initialise while 1 instance(s) live");
  EXPECT_TRUE(instance->Deinstantiate()) << instance->LastError();
  EXPECT_FALSE(instance->ProcessFrame());
  EXPECT_EQ(instance->LastError(), "the instance is de-instantiated");
  EXPECT_TRUE(plugin->Deinitialise()) << plugin->LastError();
  EXPECT_FALSE(plugin->Instantiate(4, 4));
  EXPECT_EQ(plugin->LastError(), "the plug-in is not initialised");
}

TEST_F(ProbeInstanceTest, LogsInOrderAndTheModuleOutlivesThePluginForItsInstances) {
  auto instance = plugin->Instantiate(4, 2);
  ASSERT_TRUE(instance) << plugin->LastError();
  // The reference is taken while the plug-in object exists and read after it is gone, so the log
  // has to live as long as the instance does.
  host::PluginLog& log = plugin->Log();
  plugin.reset();
  ASSERT_TRUE(instance->SetText("Clip", "b.txt")) << instance->LastError();
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  // The second frame adds no line: the probe reports its first frame and stays quiet after that.
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  ASSERT_TRUE(instance->Deinstantiate()) << instance->LastError();
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Probe: initialised.", "Probe: instance created at 4x2.",
                                      "Probe: Clip set to b.txt.", "Probe: first frame.",
                                      "Probe: instance gone."}));
}

// Runs without a GL context. The host has to turn down the zero width while making its own target,
// before the plug-in hears of an instance.
TEST(PluginInstance, RefusesAnEmptyViewportBeforeCallingThePlugin) {
  std::string error;
  auto plugin = host::Plugin::Load(PROBE_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
  EXPECT_FALSE(plugin->Instantiate(0, 4));
  EXPECT_EQ(plugin->LastError(),
            "cannot create a 0x4 offscreen target (is the host's GL context current?)");
  // Creating an instance would have added a second line, so this one line shows that the probe was
  // not asked to.
  EXPECT_TRUE(plugin->Log().Lines() == std::vector<std::string>{"Probe: initialised."});
}

}  // namespace
