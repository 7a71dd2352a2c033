// Host program recognition by image path, and the key sampler's edge detection on fake keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shared/RemoteKeys.h"

namespace {

constexpr int kPageDown = 0x22;
constexpr int kRightArrow = 0x27;
constexpr int kPageUp = 0x21;
constexpr int kLeftArrow = 0x25;

struct PathCase {
  const char* path;
  bool isHost;
};

TEST(IsHostImagePath, MatchesTheHostNamesAnywhereInTheLowerCasedPath) {
  const PathCase cases[] = {
      {"C:\\Program Files\\Resolume Arena\\Arena.exe", true},
      {"D:\\Apps\\Resolume Arena.exe", true},
      {"C:\\Tools\\myarena.exe", false},
      {"C:\\arena.exe.backup\\other.exe", true},
      {"C:\\Program Files\\Resolume Avenue\\AVENUE.EXE", true},
      {"/opt/host/arena.exe", true},
      {"/opt/host/Avenue.exe", true},
      {"C:\\Program Files\\Résolume Ärena\\ARENA.EXE", true},
      {"C:\\Программы\\RESOLUME ARENA.EXE", true},
      {"C:\\Programme\\Résolume\\Ärena.exe", false},
      {"C:\\Tools\\avenue.exe.", true},
      {"C:\\Tools\\arena.ex", false},
      {"C:\\Tools\\arena_exe", false},
      {"C:\\Windows\\explorer.exe", false},
      {"", false},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(IsHostImagePath(c.path), c.isHost) << c.path;
  }
}

TEST(IsHostForeground, TheTestProgramIsNotTheHost) {
  EXPECT_FALSE(IsHostForeground());
}

class FakeKeys final : public KeySource {
 public:
  bool IsDown(int virtualKey) const override {
    asked.push_back(virtualKey);
    return down.count(virtualKey) != 0;
  }
  std::set<int> down;
  mutable std::vector<int> asked;
};

struct Frame {
  bool gate;
  std::set<int> down;
  RemoteCommand expected;
};

struct Scenario {
  const char* name;
  std::vector<Frame> frames;
};

TEST(PollKeyboardRemote, GivesOneCommandPerNewPressOfOneGroup) {
  constexpr auto None = RemoteCommand::None;
  constexpr auto Next = RemoteCommand::Next;
  constexpr auto Previous = RemoteCommand::Previous;
  const Scenario scenarios[] = {
      {"Page Down held for many frames, released, pressed again",
       {{true, {kPageDown}, Next},
        {true, {kPageDown}, None},
        {true, {kPageDown}, None},
        {true, {}, None},
        {true, {kPageDown}, Next}}},
      {"arrows belong to the groups",
       {{true, {kRightArrow}, Next}, {true, {}, None}, {true, {kLeftArrow}, Previous}}},
      {"Page Up", {{true, {}, None}, {true, {kPageUp}, Previous}, {true, {kPageUp}, None}}},
      {"both groups in one frame, then each needs a release",
       {{true, {kPageDown, kPageUp}, None},
        {true, {kPageDown, kPageUp}, None},
        {true, {kPageDown}, None},
        {true, {kPageDown, kPageUp}, Previous},
        {true, {kPageUp}, None},
        {true, {kPageUp, kRightArrow}, Next}}},
      {"Right Arrow while Page Down is held",
       {{true, {kPageDown}, Next},
        {true, {kPageDown, kRightArrow}, None},
        {true, {kRightArrow}, None}}},
      {"holding one group and pressing the other",
       {{true, {kPageDown}, Next}, {true, {kPageDown, kLeftArrow}, Previous}}},
      {"closed gate clears the state: a held key counts again when it opens",
       {{true, {kPageDown}, Next},
        {false, {kPageDown}, None},
        {false, {kPageDown}, None},
        {true, {kPageDown}, Next}}},
      {"other keys are not read", {{true, {0x26, 0x28, 0x10, 0x01}, None}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    bool nextKeyDown = false;
    bool previousKeyDown = false;
    FakeKeys keys;
    for (size_t i = 0; i < scenario.frames.size(); ++i) {
      const Frame& frame = scenario.frames[i];
      keys.down = frame.down;
      EXPECT_EQ(PollKeyboardRemote(frame.gate, nextKeyDown, previousKeyDown, keys), frame.expected)
          << "frame " << i;
    }
  }
}

TEST(PollKeyboardRemote, AsksTheSecondKeyOfAGroupOnlyWhileTheFirstIsUp) {
  struct Case {
    std::set<int> down;
    std::vector<int> asked;
  };
  const Case cases[] = {
      {{}, {kPageDown, kRightArrow, kPageUp, kLeftArrow}},
      {{kPageDown, kPageUp}, {kPageDown, kPageUp}},
      {{kRightArrow, kPageUp}, {kPageDown, kRightArrow, kPageUp}},
  };
  for (const Case& c : cases) {
    bool nextKeyDown = false;
    bool previousKeyDown = false;
    FakeKeys keys;
    keys.down = c.down;
    PollKeyboardRemote(true, nextKeyDown, previousKeyDown, keys);
    EXPECT_EQ(keys.asked, c.asked);
  }
}

TEST(PollKeyboardRemote, ClosedGateAsksNoKeyAndClearsTheState) {
  bool nextKeyDown = true;
  bool previousKeyDown = true;
  FakeKeys keys;
  keys.down = {kPageDown, kPageUp};
  EXPECT_EQ(PollKeyboardRemote(false, nextKeyDown, previousKeyDown, keys), RemoteCommand::None);
  EXPECT_FALSE(nextKeyDown);
  EXPECT_FALSE(previousKeyDown);
  EXPECT_TRUE(keys.asked.empty());
}

}  // namespace
