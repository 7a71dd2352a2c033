// plugMain of a kit-built module, called directly as a host does before any instance exists:
// the info records, the parameter prototype's answers, the fixed answers and the log slot.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "KitProbeParams.h"
#include "ProbeModule.h"

namespace {

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe.IsReady()) << probe.Describe();
    probe.Call(FF_DEINITIALISE);
    probe.CollectLog();
  }
  void TearDown() override {
    if (!probe.IsReady()) return;
    probe.Call(FF_DEINITIALISE);
    probe.setLogCallback(nullptr);
  }

  const char* Text(uint32_t code, uint32_t value) {
    return static_cast<const char*>(probe.Call(code, value).PointerValue);
  }

  ProbeModule probe{PROBE_FILE};
};

TEST_F(Dispatch, InfoRecordsHoldTheRegisteredIdentity) {
  const auto* info = static_cast<const FFPluginInfo*>(probe.Call(FF_GET_INFO).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  EXPECT_EQ(std::string(info->id, 4), "KPRB");
  EXPECT_EQ(std::string(info->name, 16), std::string("KitProbe\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(info->type, static_cast<uint32_t>(FF_SOURCE));

  const auto* extended =
      static_cast<const FFExtendedInfo*>(probe.Call(FF_GET_EXTENDED_INFO).PointerValue);
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->pluginMajor, 1u);
  EXPECT_EQ(extended->pluginMinor, 0u);
  EXPECT_STREQ(extended->description, "A plug-in that exercises the kit.");
  EXPECT_STREQ(extended->about, "Kit tests");
  EXPECT_EQ(extended->extendedDataSize, 0u);
}

TEST(DispatchName, ALongNameIsCutToSixteenBytes) {
  ProbeModule probe(PROBE_FAIL_INITGL_FILE);
  ASSERT_TRUE(probe.IsReady()) << probe.Describe();
  const auto* info = static_cast<const FFPluginInfo*>(probe.Call(FF_GET_INFO).PointerValue);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->name, 16), "KitProbeFailInit");
}

struct ParamCase {
  uint32_t index;
  const char* name;
  FFParamType type;
  float defaultValue;       // float kinds
  const char* defaultText;  // text and file kinds
  float min, max;
};

TEST_F(Dispatch, ParameterQueriesAnswerFromThePrototype) {
  const ParamCase cases[] = {
      {kProbeSwitch, "Switch", FF_TYPE_BOOLEAN, 1.0f, nullptr, 0.0f, 1.0f},
      {kProbeFire, "Fire", FF_TYPE_EVENT, 0.0f, nullptr, 0.0f, 1.0f},
      {kProbeCount, "Count", FF_TYPE_INTEGER, 3.0f, nullptr, 1.0f, 10.0f},
      {kProbeMode, "Mode", FF_TYPE_OPTION, 0.5f, nullptr, 0.0f, 2.0f},
      {kProbeDocument, "Document", FF_TYPE_FILE, 0.0f, "start.pdf", 0.0f, 1.0f},
      {kProbeCaption, "Caption", FF_TYPE_TEXT, 0.0f, "hello", 0.0f, 1.0f},
      {kProbeLevel, "Level", FF_TYPE_STANDARD, 0.25f, nullptr, 0.0f, 1.0f},
  };
  EXPECT_EQ(probe.Call(FF_GET_NUM_PARAMETERS).UIntValue, static_cast<uint32_t>(kProbeParamCount));
  for (const ParamCase& expected : cases) {
    SCOPED_TRACE(expected.name);
    EXPECT_STREQ(Text(FF_GET_PARAMETER_NAME, expected.index), expected.name);
    EXPECT_EQ(probe.Call(FF_GET_PARAMETER_TYPE, expected.index).UIntValue,
              static_cast<uint32_t>(expected.type));
    const FFMixed defaultValue = probe.Call(FF_GET_PARAMETER_DEFAULT, expected.index);
    if (expected.defaultText) {
      EXPECT_STREQ(static_cast<const char*>(defaultValue.PointerValue), expected.defaultText);
    } else {
      EXPECT_EQ(defaultValue.UIntValue, FloatBits(expected.defaultValue));
    }
    FFRangeQuery range{expected.index, -1.0f, -1.0f};
    EXPECT_EQ(probe.CallWith(FF_GET_RANGE, &range).UIntValue, FF_SUCCESS);
    EXPECT_EQ(range.min, expected.min);
    EXPECT_EQ(range.max, expected.max);
    EXPECT_EQ(probe.Call(FF_GET_PARAMETER_USAGE, expected.index).UIntValue, 0u);
    EXPECT_EQ(probe.Call(FF_GET_PARAM_VISIBILITY, expected.index).UIntValue, FF_TRUE);
  }
}

TEST_F(Dispatch, QueriesOfAnUndeclaredParameterFail) {
  FFRangeQuery range{kProbeParamCount, 0.0f, 0.0f};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_RANGE, &range)));
  for (uint32_t code : {FF_GET_PARAMETER_NAME, FF_GET_PARAMETER_DEFAULT, FF_GET_PARAMETER_TYPE,
                        FF_GET_NUM_PARAMETER_ELEMENTS, FF_GET_NUM_FILE_PARAMETER_EXTENSIONS,
                        FF_GET_PARAMETER_USAGE, FF_GET_PARAM_VISIBILITY}) {
    EXPECT_TRUE(IsFail(probe.Call(code, kProbeParamCount))) << "code " << code;
  }
}

TEST_F(Dispatch, OptionElementsHaveNamesAndValues) {
  EXPECT_EQ(probe.Call(FF_GET_NUM_PARAMETER_ELEMENTS, kProbeMode).UIntValue, 3u);
  EXPECT_EQ(probe.Call(FF_GET_NUM_PARAMETER_ELEMENTS, kProbeLevel).UIntValue, 0u);
  const std::array<const char*, 3> names = {"Low", "Mid", "High"};
  const std::array<float, 3> values = {0.0f, 0.5f, 1.0f};
  for (uint32_t element = 0; element < 3; ++element) {
    const FFElementQuery query{kProbeMode, element};
    EXPECT_STREQ(
        static_cast<const char*>(probe.CallWith(FF_GET_PARAM_ELEMENT_NAME, &query).PointerValue),
        names[element]);
    EXPECT_EQ(probe.CallWith(FF_GET_PARAM_ELEMENT_DEFAULT, &query).UIntValue,
              FloatBits(values[element]));
  }
  const FFElementQuery beyond{kProbeMode, 3};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_PARAM_ELEMENT_NAME, &beyond)));
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_PARAM_ELEMENT_DEFAULT, &beyond)));
}

TEST_F(Dispatch, FileParameterListsItsExtensions) {
  EXPECT_EQ(probe.Call(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, kProbeDocument).UIntValue, 2u);
  EXPECT_EQ(probe.Call(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, kProbeCaption).UIntValue, 0u);
  const FFExtensionQuery first{kProbeDocument, 0};
  const FFExtensionQuery second{kProbeDocument, 1};
  const FFExtensionQuery beyond{kProbeDocument, 2};
  EXPECT_STREQ(static_cast<const char*>(
                   probe.CallWith(FF_GET_FILE_PARAMETER_EXTENSION, &first).PointerValue),
               "pdf");
  EXPECT_STREQ(static_cast<const char*>(
                   probe.CallWith(FF_GET_FILE_PARAMETER_EXTENSION, &second).PointerValue),
               "txt");
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_FILE_PARAMETER_EXTENSION, &beyond)));
}

struct FixedAnswer {
  uint32_t code;
  uint32_t input;
  uint32_t result;
};

TEST_F(Dispatch, FixedAnswersAndRefusals) {
  const FixedAnswer answers[] = {
      {FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME, FF_TRUE},
      {FF_GET_PLUGIN_CAPS, FF_CAP_MIN_INPUTS, 0},
      {FF_GET_PLUGIN_CAPS, FF_CAP_MAX_INPUTS, 0},
      {FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_FALSE},
      {FF_GET_PLUGIN_CAPS, 99, FF_FALSE},
      {FF_GET_NUM_ELEMENT_SEPARATORS, 0, 0},
      {FF_GET_SEPARATOR_ELEMENT_INDEX, 0, 0},
      {FF_ENABLE_PLUGIN_CAP, FF_CAP_SET_TIME, FF_FAIL},
      {FF_SET_SAMPLE_RATE, 48000, FF_SUCCESS},
      // Retired FreeFrame 1 calls and codes the kit does not know.
      {1, 0, FF_FAIL},
      {3, 0, FF_FAIL},
      {11, 0, FF_FAIL},
      {12, 0, FF_FAIL},
      {14, 0, FF_FAIL},
      {52, 0, FF_FAIL},
      {0xFFFFu, 0, FF_FAIL},
      // Calls that need an instance, without one.
      {FF_GET_PARAMETER_DISPLAY, kProbeLevel, FF_FAIL},
      {FF_GET_PARAMETER, kProbeLevel, FF_FAIL},
      {FF_GET_INPUT_STATUS, 0, FF_FAIL},
      {FF_DEINSTANTIATE_GL, 0, FF_FAIL},
      {FF_CONNECT, 0, FF_FAIL},
      {FF_DISCONNECT, 0, FF_FAIL},
  };
  for (const FixedAnswer& answer : answers) {
    EXPECT_EQ(probe.Call(answer.code, answer.input).UIntValue, answer.result)
        << "code " << answer.code << " input " << answer.input;
  }
  EXPECT_EQ(probe.Call(FF_GET_PLUGIN_SHORT_NAME).PointerValue, nullptr);
  const FFBeatInfo beat{120.0f, 0.5f};
  EXPECT_EQ(probe.CallWith(FF_SET_BEAT_INFO, &beat).UIntValue, FF_SUCCESS);
  const FFHostInfo host{"test host", "1.0"};
  EXPECT_EQ(probe.CallWith(FF_SET_HOST_INFO, &host).UIntValue, FF_SUCCESS);
  FFParamEventsQuery events{0, nullptr};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_PARAMETER_EVENTS, &events)));
  // A null record with an instance-free call is refused, not dereferenced.
  EXPECT_TRUE(IsFail(probe.CallWith(FF_INSTANTIATE_GL, nullptr)));
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_RANGE, nullptr)));
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_THUMBNAIL, nullptr)));
}

TEST_F(Dispatch, ParameterGroupIsEmptyAndCopiedAsStrncpyWould) {
  char group[4] = {'x', 'x', 'x', 'x'};
  FFParamTextQuery query{kProbeLevel, {group, 3}};
  EXPECT_EQ(probe.CallWith(FF_GET_PARAMETER_GROUP, &query).UIntValue, FF_SUCCESS);
  EXPECT_EQ(std::string(group, 4), std::string("\0\0\0x", 4));
  FFParamTextQuery undeclared{kProbeParamCount, {group, 3}};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_PARAMETER_GROUP, &undeclared)));
}

TEST_F(Dispatch, ThumbnailIsSizedThenCopiedAsItLiesInMemory) {
  FFThumbnailQuery query{0, 0, nullptr};
  ASSERT_EQ(probe.CallWith(FF_GET_THUMBNAIL, &query).UIntValue, FF_SUCCESS);
  EXPECT_EQ(query.width, kProbeThumbnailWidth);
  EXPECT_EQ(query.height, kProbeThumbnailHeight);

  std::array<uint32_t, 8> pixels;
  pixels.fill(0xA5A5A5A5u);
  query.pixels = pixels.data();
  ASSERT_EQ(probe.CallWith(FF_GET_THUMBNAIL, &query).UIntValue, FF_SUCCESS);
  EXPECT_EQ(std::memcmp(pixels.data(), kProbeThumbnail, sizeof kProbeThumbnail), 0);
  EXPECT_EQ(pixels[6], 0xA5A5A5A5u) << "wrote past width x height x 4 bytes";
}

TEST(DispatchThumbnail, FailsWhenNoneIsRegistered) {
  ProbeModule probe(PROBE_FAIL_INITGL_FILE);
  ASSERT_TRUE(probe.IsReady()) << probe.Describe();
  FFThumbnailQuery query{0, 0, nullptr};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_GET_THUMBNAIL, &query)));
}

TEST_F(Dispatch, PrototypeIsBuiltOnceAndLogsItsGreeting) {
  ASSERT_EQ(probe.Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);
  EXPECT_EQ(probe.Call(FF_GET_NUM_PARAMETERS).UIntValue, static_cast<uint32_t>(kProbeParamCount));
  ASSERT_EQ(probe.Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);
  EXPECT_EQ(ProbeModule::Lines(), std::vector<std::string>{"KitProbe initialized."});

  EXPECT_EQ(probe.Call(FF_DEINITIALISE).UIntValue, FF_SUCCESS);
  EXPECT_EQ(ProbeModule::Lines(), (std::vector<std::string>{"KitProbe initialized.", "destroyed"}));
}

TEST_F(Dispatch, FirstParameterQueryBuildsThePrototype) {
  EXPECT_STREQ(Text(FF_GET_PARAMETER_NAME, kProbeCount), "Count");
  EXPECT_EQ(ProbeModule::Lines(), std::vector<std::string>{"KitProbe initialized."});
}

TEST_F(Dispatch, EmptyLogCallbackStopsLogging) {
  probe.setLogCallback(nullptr);
  ASSERT_EQ(probe.Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);
  ASSERT_EQ(probe.Call(FF_DEINITIALISE).UIntValue, FF_SUCCESS);
  EXPECT_TRUE(ProbeModule::Lines().empty());

  probe.CollectLog();
  ASSERT_EQ(probe.Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);
  EXPECT_EQ(ProbeModule::Lines(), std::vector<std::string>{"KitProbe initialized."});
}

}  // namespace
