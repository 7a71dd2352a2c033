// Remote keys to the controller's events: a fake key source and foreground, a real controller
// that leaves the slide events alone ("hold"), and the test reading the events by name.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/NamedEvent.h"
#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {
namespace {

struct Signals {
  int next = 0;
  int previous = 0;
};

class RemoteKeys : public ::testing::Test {
 protected:
  RemoteKeys() {
    UseTestController();
    for (const std::string& file : RuntimeFiles()) PlaceRuntimeFile(folder, file);
    slidra = std::make_unique<Slidra>(environment);
  }
  ~RemoteKeys() override { slidra->DeInitGL(); }

  void StartController() {
    slidra->SetFloatParameter(kBrowsePpt, 1.0f);
    next = platform::NamedEvent::Open(slidra->NextEventName());
    previous = platform::NamedEvent::Open(slidra->PreviousEventName());
    ASSERT_TRUE(next.IsValid() && previous.IsValid());
  }

  // One frame pass per entry with those keys down; the signals the events took meanwhile.
  Signals Frames(const std::vector<std::set<int>>& keysPerFrame) {
    Signals signals;
    for (const std::set<int>& keys : keysPerFrame) {
      environment.keys.down = keys;
      slidra->ProcessOpenGL(nullptr);
      signals.next += next.Wait(0) == platform::WaitResult::Signalled ? 1 : 0;
      signals.previous += previous.Wait(0) == platform::WaitResult::Signalled ? 1 : 0;
    }
    return signals;
  }

  WorkFolder folder{"remote-keys"};
  FakeEnvironment environment{folder.Path()};
  ScopedVariable mode{"SLIDRA_TEST_CONTROLLER", "hold"};
  std::unique_ptr<Slidra> slidra;
  platform::NamedEvent next;
  platform::NamedEvent previous;
};

TEST_F(RemoteKeys, EachPressOfAGroupSignalsItsEventOnce) {
  struct Case {
    const char* what;
    std::vector<std::set<int>> frames;
    int next;
    int previous;
  };
  const std::vector<Case> cases = {
      {"Page Down held", {{kPageDown}, {kPageDown}, {kPageDown}, {kPageDown}}, 1, 0},
      {"Right Arrow", {{kRightArrow}, {}}, 1, 0},
      {"pressed, released, pressed", {{kPageDown}, {}, {kPageDown}, {kPageDown}}, 2, 0},
      {"Right Arrow while Page Down is held", {{kPageDown}, {kPageDown, kRightArrow}}, 1, 0},
      {"Page Up and Left Arrow", {{kPageUp}, {}, {kLeftArrow}}, 0, 2},
      {"Page Down and Left Arrow in one frame",
       {{kPageDown, kLeftArrow}, {kPageDown, kLeftArrow}},
       0,
       0},
      {"Page Up pressed while Page Down is held", {{kPageDown}, {kPageDown, kPageUp}}, 1, 1},
      {"no key", {{}, {}}, 0, 0},
  };
  slidra->SetFloatParameter(kRemoteControl, 1.0f);
  StartController();
  for (const Case& c : cases) {
    Frames({{}});  // every case starts with the keys up
    const Signals signals = Frames(c.frames);
    EXPECT_EQ(signals.next, c.next) << c.what;
    EXPECT_EQ(signals.previous, c.previous) << c.what;
  }
}

TEST_F(RemoteKeys, NothingIsForwardedWhileTheGateIsClosed) {
  StartController();
  EXPECT_EQ(Frames({{kPageDown}, {}, {kPageDown}}).next, 0) << "Remote Control off";
  EXPECT_EQ(environment.foregroundQueries, 0);

  slidra->SetFloatParameter(kRemoteControl, 1.0f);
  environment.hostInFront = false;
  EXPECT_EQ(Frames({{kPageDown}, {kPageDown}}).next, 0) << "host not in front";
  // A key held while the host comes to the front counts as a new press.
  environment.hostInFront = true;
  EXPECT_EQ(Frames({{kPageDown}, {kPageDown}}).next, 1);
}

TEST_F(RemoteKeys, NothingIsForwardedWhileAReplacementIsPending) {
  const std::string releaseName =
      "Local\\SlidraTestRelease_" + std::to_string(platform::CurrentProcessId()) + "_keys";
  platform::NamedEvent release = platform::NamedEvent::Create(releaseName, true);
  ScopedVariable holdWhileClosing("SLIDRA_TEST_CONTROLLER_RELEASE", releaseName);
  slidra->SetFloatParameter(kRemoteControl, 1.0f);
  StartController();
  slidra->SetFloatParameter(kBrowsePpt, 0.0f);
  slidra->SetFloatParameter(kBrowsePpt, 1.0f);  // closing: a replacement waits
  EXPECT_EQ(Frames({{kPageDown}, {}, {kPageUp}}).next, 0);
  release.Set();
}

TEST_F(RemoteKeys, NothingIsForwardedAfterTheControllerHasEnded) {
  ScopedVariable exitAtOnce("SLIDRA_TEST_CONTROLLER", "exit");
  slidra->SetFloatParameter(kRemoteControl, 1.0f);
  StartController();
  ASSERT_TRUE(
      Eventually([&] { return ProcessEnded(LaunchedPid(ReceiverLogMessages(folder.Path()))); }));
  const Signals signals = Frames({{kPageDown}, {}, {kPageUp}});
  EXPECT_EQ(signals.next + signals.previous, 0);
}

}  // namespace
}  // namespace slidra_test
