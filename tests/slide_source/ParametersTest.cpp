// Slidra's identity and parameter calls: the names it derives, the greeting, the values it
// keeps and answers, and "Browse PPT" as an edge trigger.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <regex>

#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {
namespace {

class SlidraParameters : public ::testing::Test {
 protected:
  WorkFolder folder{"parameters"};  // no run-time files: every start stops at the file check
  FakeEnvironment environment{folder.Path()};
  HostLogCapture hostLog;
};

TEST_F(SlidraParameters, ConstructionGreetsDeclaresAndStartsNothing) {
  Slidra slidra(environment);
  EXPECT_EQ(
      hostLog.Messages(),
      std::vector<std::string>{"Slidra initialized. Browse PPT opens native PowerPoint Live."});
  ASSERT_EQ(slidra.GetNumParams(), 4u);
  const FFParamRecord* browse = slidra.FindParam(kBrowsePpt);
  const FFParamRecord* mode = slidra.FindParam(kDisplayMode);
  EXPECT_EQ(browse->name, "Browse PPT");
  EXPECT_EQ(browse->type, FF_TYPE_EVENT);
  EXPECT_EQ(mode->name, "Display Mode");
  EXPECT_EQ(mode->type, FF_TYPE_OPTION);
  ASSERT_EQ(mode->elements.size(), 3u);
  EXPECT_EQ(mode->elements[2].name, "STRETCH");
  EXPECT_EQ(mode->elements[2].value, 2.0f);
  EXPECT_EQ(slidra.FindParam(kRemoteControl)->type, FF_TYPE_BOOLEAN);
  EXPECT_EQ(slidra.FindParam(kFlipVertical)->defaultValue, 1.0f);
  EXPECT_EQ(slidra.GetMinInputs(), 0u);
  EXPECT_EQ(slidra.GetMaxInputs(), 0u);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::u8path(folder.Path() + "Slidra-Receiver.log")));
}

TEST_F(SlidraParameters, NamesShareOneSuffixAndDifferBetweenInstances) {
  Slidra first(environment);
  Slidra second(environment);
  const std::regex sender("Pagora PPT (\\d+-\\d+)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first.SenderName(), match, sender)) << first.SenderName();
  const std::string suffix = match[1];
  EXPECT_EQ(suffix.substr(0, suffix.find('-')), std::to_string(platform::CurrentProcessId()));
  EXPECT_EQ(suffix.substr(suffix.find('-') + 1),
            std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&first))));
  EXPECT_EQ(first.StopEventName(), "Local\\Pagora_Stop_" + suffix);
  EXPECT_EQ(first.NextEventName(), "Local\\Pagora_Next_" + suffix);
  EXPECT_EQ(first.PreviousEventName(), "Local\\Pagora_Previous_" + suffix);
  EXPECT_NE(first.SenderName(), second.SenderName());
  EXPECT_NE(first.StopEventName(), second.StopEventName());
}

TEST_F(SlidraParameters, ValuesAreStoredAsTheCallsDescribe) {
  Slidra slidra(environment);
  EXPECT_EQ(slidra.GetFloatParameter(kBrowsePpt), 0.0f);
  EXPECT_EQ(slidra.GetFloatParameter(kDisplayMode), 0.0f);
  EXPECT_EQ(slidra.GetFloatParameter(kRemoteControl), 0.0f);
  EXPECT_EQ(slidra.GetFloatParameter(kFlipVertical), 1.0f);

  struct Case {
    uint32_t index;
    float value;
    float stored;
  };
  const Case cases[] = {
      {kDisplayMode, 1.4f, 1.4f},   {kDisplayMode, -3.0f, -3.0f},  {kDisplayMode, 7.5f, 7.5f},
      {kRemoteControl, 0.5f, 0.0f}, {kRemoteControl, 0.51f, 1.0f}, {kRemoteControl, 9.0f, 1.0f},
      {kFlipVertical, 0.5f, 0.0f},  {kFlipVertical, 0.51f, 1.0f},  {kFlipVertical, -1.0f, 0.0f},
      {kBrowsePpt, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slidra.SetFloatParameter(c.index, c.value), FF_SUCCESS);
    EXPECT_EQ(slidra.GetFloatParameter(c.index), c.stored) << c.index << " " << c.value;
  }

  EXPECT_EQ(slidra.SetFloatParameter(4, 1.0f), FF_FAIL);
  EXPECT_EQ(slidra.GetFloatParameter(4), 0.0f);
  EXPECT_EQ(slidra.SetTextParameter(kDisplayMode, "FULL"), FF_FAIL);
  EXPECT_EQ(slidra.GetFloatParameter(kDisplayMode), 7.5f);
  EXPECT_STREQ(slidra.GetTextParameter(kBrowsePpt), "");
  EXPECT_STREQ(slidra.GetTextParameter(99), "");
  EXPECT_STREQ(slidra.GetParameterDisplay(kBrowsePpt), "Open PowerPoint");
  EXPECT_STREQ(slidra.GetParameterDisplay(kRemoteControl), "1.000000");
}

TEST_F(SlidraParameters, BrowseStartsOnARiseAboveHalfAfterAValueOfHalfOrLess) {
  struct Case {
    std::vector<float> values;
    size_t starts;
  };
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{1.0f, 1.0f, 0.0f, 1.0f}, 2},  // the fresh instance starts armed
      {{0.5f}, 0},
      {{0.5f, 0.6f}, 1},
      {{0.0f, 0.0f, 0.0f}, 0},
      {{1.0f, notANumber, 1.0f}, 1},
      {{0.7f, 0.2f, 0.9f, 0.4f, 0.8f}, 3},
  };
  for (const Case& c : cases) {
    HostLogCapture log;
    Slidra slidra(environment);
    for (float value : c.values) EXPECT_EQ(slidra.SetFloatParameter(kBrowsePpt, value), FF_SUCCESS);
    EXPECT_EQ(log.Count(MissingRuntimeFileMessage(kControllerFile, folder.Path())), c.starts)
        << ::testing::PrintToString(c.values);
    EXPECT_EQ(slidra.GetFloatParameter(kBrowsePpt), 0.0f);
  }
}

}  // namespace
}  // namespace slidra_test
