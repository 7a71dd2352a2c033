// "Display Mode" values to fit modes.
#include <gtest/gtest.h>

#include <limits>

#include "shared/Presentation.h"

namespace {

TEST(FitModeFromValue, RoundsThenClamps) {
  struct Case {
    float value;
    FitMode mode;
  };
  const Case cases[] = {
      {0.0f, FitMode::FIT},
      {0.49f, FitMode::FIT},
      {0.5f, FitMode::FULL},
      {1.0f, FitMode::FULL},
      {1.4f, FitMode::FULL},
      {1.5f, FitMode::STRETCH},
      {2.0f, FitMode::STRETCH},
      {2.7f, FitMode::STRETCH},
      {1e30f, FitMode::STRETCH},
      {-0.4f, FitMode::FIT},
      {-3.0f, FitMode::FIT},
      {-1e30f, FitMode::FIT},
      {std::numeric_limits<float>::quiet_NaN(), FitMode::FIT},
      {std::numeric_limits<float>::infinity(), FitMode::STRETCH},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitModeFromValue(c.value), c.mode) << c.value;
  }
}

}  // namespace
