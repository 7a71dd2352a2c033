// The host log goes through the module's slot: text unchanged, null dropped, empty slot silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffgl/LogSlot.h"
#include "shared/HostLog.h"

namespace {

std::vector<std::string> received;

void FF_CALL Capture(char* text) {
  received.emplace_back(text);
}

TEST(HostLog, ReachesTheHostOnlyWhileItsCallbackIsSet) {
  received.clear();
  ffgl::StoreLogCallback(nullptr);
  HostLog("Pagora: before the host set its callback.");

  ffgl::StoreLogCallback(&Capture);
  HostLog("Pagora: selected PDF has no readable pages.");
  HostLog(nullptr);
  HostLog("");

  ffgl::StoreLogCallback(nullptr);
  HostLog("Slidra: after the host cleared its callback.");

  EXPECT_EQ(received,
            (std::vector<std::string>{"Pagora: selected PDF has no readable pages.", ""}));
}

}  // namespace
