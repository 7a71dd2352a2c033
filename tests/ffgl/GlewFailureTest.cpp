// GLEW is initialised once per module and process: when it fails (no GL context is current at
// the first instantiation) every later instantiation fails too. Its own executable, so that
// nothing has instantiated the probe in this process before.
#include <gtest/gtest.h>

#include <string>

#include "KitProbeParams.h"
#include "ProbeModule.h"
#include "host/GlContext.h"

namespace {

TEST(KitGlew, AFailedInitialisationFailsThisAndEveryLaterInstantiation) {
  ProbeModule probe(PROBE_FILE);
  ASSERT_TRUE(probe.IsReady()) << probe.Describe();
  probe.CollectLog();
  ASSERT_EQ(probe.Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);

  const FFViewport viewport{0, 0, 16, 16};
  EXPECT_TRUE(IsFail(probe.CallWith(FF_INSTANTIATE_GL, &viewport)));
  // The default pass ran, then the instance was destroyed without InitGL.
  const std::vector<std::string> lines = ProbeModule::Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "KitProbe initialized.");
  EXPECT_EQ(lines.back(), "destroyed");
  for (const std::string& line : lines) EXPECT_EQ(line.find("InitGL"), std::string::npos);

  std::string error;
  auto context = host::GlContext::Create(&error);
  ASSERT_NE(context, nullptr) << error;
  EXPECT_TRUE(IsFail(probe.CallWith(FF_INSTANTIATE_GL, &viewport)));

  probe.Call(FF_DEINITIALISE);
  probe.setLogCallback(nullptr);
}

}  // namespace
