// Instances of the kit's test plug-in under the headless host: the order of the calls the kit
// makes, its failure paths, the current viewport, parameter events and the default texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitProbeParams.h"
#include "ffgl/FFMixedValues.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"
#include "host/PluginHost.h"
#include "platform/Module.h"

namespace {

using Lines = std::vector<std::string>;

std::string TestsFolderFile(const char* name) {
  const std::string executable = platform::ExecutableFile();
  return executable.substr(0, executable.find_last_of("\\/") + 1) + name;
}

class KitInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
  }

  // Loads and initialises one of the probes; the prototype's greeting is then the first line.
  // Null (with the reason reported) when that fails.
  host::Plugin* Load(const char* fileName) {
    std::string error;
    plugin = host::Plugin::Load(TestsFolderFile(fileName), &error);
    if (!plugin) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    if (!plugin->Initialise()) {
      ADD_FAILURE() << plugin->LastError();
      return nullptr;
    }
    return plugin.get();
  }

  // The lines logged after the first `skip` ones.
  Lines LinesAfter(size_t skip) const {
    const Lines all = plugin->Log().Lines();
    return skip < all.size() ? Lines(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end())
                             : Lines();
  }

  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
};

const Lines kDefaultPass = {
    "SetFloatParameter 0 1",    "SetFloatParameter 1 0",        "SetFloatParameter 2 3",
    "SetFloatParameter 3 0.5",  "SetTextParameter 4 start.pdf", "SetTextParameter 5 hello",
    "SetFloatParameter 6 0.25",
};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines joined;
  for (const Lines& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST_F(KitInstance, InstantiationRunsTheDefaultPassInIndexOrderThenInitGL) {
  host::Plugin* loaded = Load(PROBE_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  auto first = probe.Instantiate(64, 48);
  ASSERT_NE(first, nullptr) << probe.LastError();
  auto second = probe.Instantiate(32, 16);
  ASSERT_NE(second, nullptr) << probe.LastError();
  EXPECT_TRUE(first->Deinstantiate());

  EXPECT_EQ(LinesAfter(0), Concat({{"KitProbe initialized.", "KitProbe initialized."},
                                   kDefaultPass,
                                   {"InitGL 0 0 64 48", "KitProbe initialized."},
                                   kDefaultPass,
                                   {"InitGL 0 0 32 16", "DeInitGL", "destroyed"}}));
}

TEST_F(KitInstance, FailingInitGLIsFollowedByDeInitGLAndDestruction) {
  host::Plugin* loaded = Load(PROBE_FAIL_INITGL_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  EXPECT_EQ(probe.Instantiate(64, 48), nullptr);
  EXPECT_EQ(LinesAfter(1), Concat({{"KitProbeFailInitGL initialized."},
                                   kDefaultPass,
                                   {"InitGL 0 0 64 48", "DeInitGL", "destroyed"}}));
}

TEST_F(KitInstance, FailingDefaultSetDestroysTheInstanceBeforeInitGL) {
  host::Plugin* loaded = Load(PROBE_FAIL_SET_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  EXPECT_EQ(probe.Instantiate(64, 48), nullptr);
  EXPECT_EQ(LinesAfter(1), (Lines{"KitProbe initialized.", "SetFloatParameter 0 1",
                                  "SetFloatParameter 1 0", "SetFloatParameter 2 3", "destroyed"}));
}

TEST_F(KitInstance, ProcessConnectsOnceAndDrawsIntoTheHostTarget) {
  host::Plugin* loaded = Load(PROBE_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  auto instance = probe.Instantiate(8, 4);
  ASSERT_NE(instance, nullptr) << probe.LastError();
  const size_t before = probe.Log().Lines().size();
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  ASSERT_TRUE(instance->ProcessFrame()) << instance->LastError();
  EXPECT_EQ(LinesAfter(before),
            (Lines{"Connect", "ProcessOpenGL 0 0 8 4", "ProcessOpenGL 0 0 8 4"}));

  const host::Picture output = instance->ReadOutput();
  ASSERT_EQ(output.rgba.size(), 8u * 4u * 4u);
  for (size_t pixel = 0; pixel < 8 * 4; ++pixel) {
    ASSERT_EQ(output.rgba[pixel * 4 + 0], kProbeClearRed) << "pixel " << pixel;
    ASSERT_EQ(output.rgba[pixel * 4 + 1], kProbeClearGreen) << "pixel " << pixel;
    ASSERT_EQ(output.rgba[pixel * 4 + 2], kProbeClearBlue) << "pixel " << pixel;
  }
}

TEST_F(KitInstance, CurrentViewportComesFromInstantiationAndEachResize) {
  host::Plugin* loaded = Load(PROBE_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  host::OffscreenTarget target;
  ASSERT_TRUE(target.Create(64, 48));
  target.Bind();
  const FFViewport initial{3, 5, 64, 48};
  void* handle = probe.Call(FF_INSTANTIATE_GL, FFMixedFromPointer(&initial)).PointerValue;
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(handle), uintptr_t{FF_FAIL});
  const FFFrame frame{0, nullptr, 0};
  const size_t before = probe.Log().Lines().size();
  EXPECT_EQ(probe.Call(FF_PROCESS_OPENGL, FFMixedFromPointer(&frame), handle).UIntValue,
            FF_SUCCESS);
  const FFViewport resized{1, 2, 30, 20};
  EXPECT_EQ(probe.Call(FF_RESIZE, FFMixedFromPointer(&resized), handle).UIntValue, FF_SUCCESS);
  EXPECT_EQ(probe.Call(FF_PROCESS_OPENGL, FFMixedFromPointer(&frame), handle).UIntValue,
            FF_SUCCESS);
  EXPECT_EQ(probe.Call(FF_DEINSTANTIATE_GL, FFMixedFromPointer(nullptr), handle).UIntValue,
            FF_SUCCESS);
  EXPECT_EQ(LinesAfter(before), (Lines{"Connect", "ProcessOpenGL 3 5 64 48",
                                       "ProcessOpenGL 1 2 30 20", "DeInitGL", "destroyed"}));
}

TEST_F(KitInstance, ValueChangeEventsAreCollectedOnceAndWithinTheHostsCapacity) {
  host::Plugin* loaded = Load(PROBE_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  auto instance = probe.Instantiate(8, 8);
  ASSERT_NE(instance, nullptr) << probe.LastError();
  EXPECT_EQ(instance->TakeParameterEvents()->size(), 0u);

  // Firing raises value and display-name on "Caption" (OR'ed) and visibility on "Level".
  ASSERT_TRUE(instance->SetValue("Fire", 1.0f));
  FFParamEvent events[4] = {};
  FFParamEventsQuery query{1, events};
  ASSERT_EQ(
      probe.Call(FF_GET_PARAMETER_EVENTS, FFMixedFromPointer(&query), instance->Handle()).UIntValue,
      FF_SUCCESS);
  ASSERT_EQ(query.numEvents, 1u);
  EXPECT_EQ(events[0].param, static_cast<uint32_t>(kProbeCaption));
  EXPECT_EQ(events[0].flags, uint64_t{FF_EVENT_FLAG_VALUE | FF_EVENT_FLAG_DISPLAY_NAME});

  const auto rest = instance->TakeParameterEvents();
  ASSERT_TRUE(rest.has_value()) << instance->LastError();
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ((*rest)[0].param, static_cast<uint32_t>(kProbeLevel));
  EXPECT_EQ((*rest)[0].flags, uint64_t{FF_EVENT_FLAG_VISIBILITY});
  EXPECT_EQ(instance->TakeParameterEvents()->size(), 0u);
}

TEST_F(KitInstance, ValuesAndDefaultDisplayTexts) {
  host::Plugin* loaded = Load(PROBE_FILE);
  ASSERT_NE(loaded, nullptr);
  host::Plugin& probe = *loaded;
  auto instance = probe.Instantiate(8, 8);
  ASSERT_NE(instance, nullptr) << probe.LastError();

  EXPECT_EQ(instance->DisplayText("Level"), "0.250000");
  EXPECT_EQ(instance->DisplayText("Count"), "3.000000");
  EXPECT_EQ(instance->DisplayText("Caption"), "hello");
  EXPECT_EQ(instance->DisplayText("Document"), "start.pdf");

  ASSERT_TRUE(instance->SetValue("Level", -1.5f));
  ASSERT_TRUE(instance->SetText("Document", "other.txt"));
  EXPECT_EQ(instance->Value("Level"), -1.5f);
  EXPECT_EQ(instance->DisplayText("Level"), "-1.500000");
  EXPECT_EQ(instance->Text("Document"), "other.txt");
  EXPECT_EQ(instance->DisplayText("Document"), "other.txt");

  // The set-text call with no text counts as an empty text.
  const FFSetParameter noText{kProbeCaption, FFMixedFromPointer(nullptr)};
  EXPECT_EQ(probe.Call(FF_SET_PARAMETER, FFMixedFromPointer(&noText), instance->Handle()).UIntValue,
            FF_SUCCESS);
  EXPECT_EQ(instance->Text("Caption"), "");

  char name[8];
  std::fill(std::begin(name), std::end(name), 'x');
  FFParamTextQuery displayName{kProbeCount, {name, 3}};
  EXPECT_EQ(
      probe
          .Call(FF_GET_PARAMETER_DISPLAY_NAME, FFMixedFromPointer(&displayName), instance->Handle())
          .UIntValue,
      FF_SUCCESS);
  EXPECT_EQ(std::string(name, 4), "Coux") << "at most maxToWrite bytes, no terminator";
}

}  // namespace
