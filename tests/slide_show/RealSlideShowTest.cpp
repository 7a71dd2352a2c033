// The slide show source with a real presentation program: the real plug-in from the delivery
// folder in the headless host (this program, named arena.exe as the host program is), the
// Linux controller running a sample deck in LibreOffice Impress, the real relay capturing the
// show window and the real frame-sharing library. The host's pixels show each slide; every
// way the show can end leaves no process and no shared object behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "tests/slide_show/CloseByHand.h"
#include "tests/slide_show/DeckPictures.h"
#include "tests/spout/SharedObjects.h"
#include "tests/support/HostDesktop.h"
#include "tests/support/SlideShowHost.h"

namespace slidra_test {
namespace {

// Generous: LibreOffice shows a deck within a few seconds; a loaded machine is slower.
constexpr auto kShowLimit = std::chrono::seconds(90);

std::string Deck(const std::string& name) {
  return std::string(DECK_DIR) + "/" + name;
}

// The number after `start` in the first message that has it; 0 when none has.
uint32_t NumberAfter(const std::vector<std::string>& messages, const std::string& start) {
  for (const std::string& message : messages) {
    const size_t at = message.find(start);
    if (at != std::string::npos)
      return static_cast<uint32_t>(std::stoul(message.substr(at + start.size())));
  }
  return 0;
}

// The messages of controller `pid`, without stamp and process.
std::vector<std::string> ControllerMessages(uint32_t pid) {
  const std::string tag = "] [" + std::to_string(pid) + "] ";
  std::vector<std::string> messages;
  for (const std::string& line : ReadLines(DeliveryFolder() + "Start-ShowController.log")) {
    const size_t at = line.find(tag);
    if (pid != 0 && at != std::string::npos) messages.push_back(line.substr(at + tag.size()));
  }
  return messages;
}

// The controller whose first line names a sender of host process `host`; 0 when none has.
uint32_t ControllerOfHost(uint32_t host) {
  const std::string start =
      "Slide show controller starting. Sender: Pagora PPT " + std::to_string(host) + "-";
  for (const std::string& line : ReadLines(DeliveryFolder() + "Start-ShowController.log")) {
    const size_t tag = line.find("] [");
    if (tag != std::string::npos && line.find(start) != std::string::npos) {
      return static_cast<uint32_t>(std::stoul(line.substr(tag + 3)));
    }
  }
  return 0;
}

bool GroupAlive(uint32_t group) {
  return group != 0 && (kill(-static_cast<pid_t>(group), 0) == 0 || errno == EPERM);
}

class RealSlideShow : public SlideShowHostTest {
 protected:
  std::string PluginFolder() const override { return DeliveryFolder(); }

  // The messages of the controller this instance started last, without stamp and process.
  std::vector<std::string> ControllerLog() const {
    return ControllerMessages(LaunchedPid(SenderLog(), launches - 1));
  }

  void BrowseDeck(const std::string& deck) {
    // The variable is read by the controller as it starts (a replacement starts later).
    presentation.reset();
    presentation = std::make_unique<ScopedVariable>("SLIDRA_PRESENTATION", deck);
    Browse();
    ++launches;
  }

  bool SlideShown(int slide) {
    return FramesUntil(
        [slide](const host::Picture& picture) { return deck_test::ShowsDeckSlide(picture, slide); },
        nullptr, kShowLimit);
  }

  bool ControllerEnded() {
    const uint32_t pid = LaunchedPid(SenderLog(), launches - 1);
    return pid != 0 && Eventually(
                           [&] {
                             Frame();
                             return ProcessEnded(pid);
                           },
                           kShowLimit);
  }

  // The controller's LibreOffice and relay have ended, the sender is gone.
  void ExpectShowGone(const std::vector<std::string>& log) { ExpectShowGoneOf(log, sender); }

  void ExpectShowGoneOf(const std::vector<std::string>& log, const std::string& itsSender) {
    EXPECT_FALSE(GroupAlive(NumberAfter(log, "LibreOffice started (PID=")));
    const uint32_t relay = NumberAfter(log, "SlideRelay started (PID=");
    if (relay != 0) {
      EXPECT_TRUE(ProcessEnded(relay));
    }
    EXPECT_EQ(CountEqual(log, "Slide show controller ended."), 1u) << ::testing::PrintToString(log);
    spout_test::RegistryView registry;
    EXPECT_EQ(registry.SlotOf(itsSender), nullptr);
  }

  // Teardown as the host does it, then nothing of the show may be left.
  void TearDownAndExpectNothingLeft() {
    const uint32_t controller = LaunchedPid(SenderLog(), launches - 1);
    instance.reset();
    // The teardown returns at once; the controller ends the show meanwhile.
    EXPECT_TRUE(Eventually([&] { return ProcessEnded(controller) && !Event("Stop").IsValid(); },
                           kShowLimit));
    ExpectShowGone(ControllerLog());
    EXPECT_EQ(CountStartingWith(SenderLog(), "WARNING: "), 0u);
  }

  // The sender frame numbers of the heartbeats written after byte `mark` of the receiver log
  // (no other program writes beside the delivered plug-in while these tests run).
  std::vector<int64_t> HeartbeatSenderFrames(size_t mark) const {
    std::vector<int64_t> frames;
    std::istringstream text(ReadFile(LogPath()).substr(mark));
    const std::string field = " senderFrame=";
    for (std::string line; std::getline(text, line);) {
      const size_t at = line.find(field);
      if (line.find("HEARTBEAT: ") != std::string::npos && at != std::string::npos) {
        frames.push_back(std::stoll(line.substr(at + field.size())));
      }
    }
    return frames;
  }

  void PressRemoteKey(HostDesktop& desktop, int key) {
    ASSERT_TRUE(desktop.BringToFront()) << platform::ForegroundProcessImagePath();
    ASSERT_TRUE(desktop.SetKey(key, true));
    Frame();
    ASSERT_TRUE(desktop.SetKey(key, false));
  }

  std::unique_ptr<ScopedVariable> presentation;
  size_t launches = 0;
};

TEST_F(RealSlideShow, ADeckIsShownSlideBySlideUprightAndInColourAndEndsWithTheHost) {
  ASSERT_TRUE(instance->SetValue("Remote Control", 1.0f));
  BrowseDeck(Deck("slides.pptx"));
  ASSERT_TRUE(SlideShown(1)) << ::testing::PrintToString(ControllerLog());

  // Page Down and Page Up through the remote-control path.
  HostDesktop desktop;
  PressRemoteKey(desktop, kPageDown);
  ASSERT_TRUE(SlideShown(2));
  PressRemoteKey(desktop, kPageUp);
  ASSERT_TRUE(SlideShown(1));
  // The events themselves, one slide per signal: slide 3 is blue where slide 1 is red.
  platform::NamedEvent next = Event("Next");
  next.Set();
  ASSERT_TRUE(SlideShown(2));
  next.Set();
  ASSERT_TRUE(SlideShown(3));

  // A still slide: about one frame a second (the keep-alive) where a moving picture has 30;
  // the plug-in's heartbeats, 5 s apart, tell the sender's frame number.
  const size_t mark = ReadFile(LogPath()).size();
  std::vector<int64_t> senderFrames;
  ASSERT_TRUE(FramesUntil(
      [&](const host::Picture&) {
        senderFrames = HeartbeatSenderFrames(mark);
        return senderFrames.size() >= 2;
      },
      nullptr, kShowLimit));
  EXPECT_GE(senderFrames[1] - senderFrames[0], 2);
  EXPECT_LE(senderFrames[1] - senderFrames[0], 20);

  const std::vector<std::string> log = ControllerLog();
  EXPECT_EQ(CountStartingWith(log, "ERROR: "), 0u) << ::testing::PrintToString(log);
  TearDownAndExpectNothingLeft();
  EXPECT_EQ(CountEqual(ControllerLog(), "Stop requested; ending the slide show."), 1u);
}

TEST_F(RealSlideShow, QuickPressesEachStepOneSlideInOrder) {
  ASSERT_TRUE(instance->SetValue("Remote Control", 1.0f));
  BrowseDeck(Deck("many-slides.pptx"));
  ASSERT_TRUE(SlideShown(1)) << ::testing::PrintToString(ControllerLog());

  // Presses as fast as an operator clicks; each one is a step, however busy the show is.
  HostDesktop desktop;
  const auto pressAll = [&](int key, int count) {
    for (int press = 0; press < count; ++press) {
      PressRemoteKey(desktop, key);
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
      while (std::chrono::steady_clock::now() < next) Frame();
    }
  };
  pressAll(kPageDown, 10);
  ASSERT_TRUE(
      Eventually([&] { return CountEqual(ControllerLog(), "Slide 11 of 24.") == 1; }, kShowLimit))
      << ::testing::PrintToString(ControllerLog());
  // Slide 11 has slide 2's colour, unlike its neighbours.
  ASSERT_TRUE(SlideShown(2));
  pressAll(kPageUp, 4);
  // Slide 7 was passed on the way forward.
  ASSERT_TRUE(
      Eventually([&] { return CountEqual(ControllerLog(), "Slide 7 of 24.") == 2; }, kShowLimit))
      << ::testing::PrintToString(ControllerLog());
  ASSERT_TRUE(SlideShown(1));

  const std::vector<std::string> log = ControllerLog();
  EXPECT_EQ(CountEqual(log, "Next step."), 10u) << ::testing::PrintToString(log);
  EXPECT_EQ(CountEqual(log, "Previous step."), 4u);
  EXPECT_EQ(CountStartingWith(log, "Slide 12 of"), 0u);
  EXPECT_EQ(CountStartingWith(log, "ERROR: "), 0u);
  TearDownAndExpectNothingLeft();
}

TEST_F(RealSlideShow, TwoInstancesRunTwoShowsThatStepApart) {
  // A second layer of the same host, with a show of its own.
  std::unique_ptr<host::Instance> second = plugin->Instantiate(kHostWidth, kHostHeight);
  ASSERT_NE(second, nullptr);
  std::string secondSender;
  for (const std::string& line : plugin->Log().Lines()) {
    const size_t at = line.find(kWaitingHostMessage);
    if (at == 0 && line.substr(std::strlen(kWaitingHostMessage)) != sender) {
      secondSender = line.substr(std::strlen(kWaitingHostMessage));
    }
  }
  ASSERT_FALSE(secondSender.empty());
  const auto secondFrame = [&] {
    EXPECT_TRUE(second->ProcessFrame());
    host::Picture picture = second->ReadOutput();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return picture;
  };
  const auto bothShow = [&](int first, int other) {
    bool firstShown = false;
    bool otherShown = false;
    return Eventually(
        [&] {
          firstShown = deck_test::ShowsDeckSlide(Frame(), first);
          otherShown = deck_test::ShowsDeckSlide(secondFrame(), other);
          return firstShown && otherShown;
        },
        kShowLimit);
  };

  BrowseDeck(Deck("slides.pptx"));
  ASSERT_TRUE(second->SetValue("Browse PPT", 1.0f));
  ASSERT_TRUE(second->SetValue("Browse PPT", 0.0f));
  ASSERT_TRUE(bothShow(1, 1)) << ::testing::PrintToString(ControllerLog());

  // Each show follows its own layer's signals; neither takes the other's.
  Event("Next").Set();
  ASSERT_TRUE(bothShow(2, 1));
  const std::string secondSuffix = secondSender.substr(std::strlen(kSenderPrefix));
  platform::NamedEvent secondNext =
      platform::NamedEvent::Open("Local\\Pagora_Next_" + secondSuffix);
  // One signal at a time: an event set twice before the controller looks is one signal.
  secondNext.Set();
  ASSERT_TRUE(bothShow(2, 2));
  secondNext.Set();
  ASSERT_TRUE(bothShow(2, 3));

  uint32_t secondController = 0;
  for (const std::string& line : ReadLines(LogPath())) {
    const std::string start = "Controller launched. PID=";
    const size_t at = line.find(start);
    if (at != std::string::npos && line.find(secondSender) != std::string::npos) {
      secondController = static_cast<uint32_t>(std::stoul(line.substr(at + start.size())));
    }
  }
  ASSERT_NE(secondController, 0u);
  second.reset();
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(secondController); }, kShowLimit));
  ExpectShowGoneOf(ControllerMessages(secondController), secondSender);
  // The first show goes on.
  EXPECT_TRUE(SlideShown(2));
  TearDownAndExpectNothingLeft();
}

TEST_F(RealSlideShow, AHostKilledMidShowTakesTheShowWithIt) {
  // A host of its own (the demo's), killed as a crash or the task manager does it.
  const WorkFolder work("killed-host");
  platform::Process host = platform::Process::StartHidden(
      "\"" + std::string(SLIDE_SHOW_DEMO) + "\" \"" + DeliveryFolder() + kPluginFile + "\" \"" +
          Deck("slides.pptx") + "\" \"" + work.Path() + "\" 640x360",
      work.Path());
  ASSERT_TRUE(host.IsValid());
  uint32_t controller = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        controller = ControllerOfHost(host.Id());
        return CountStartingWith(ControllerMessages(controller), "SlideRelay started (PID=") == 1;
      },
      kShowLimit))
      << ::testing::PrintToString(ControllerMessages(controller));
  kill(static_cast<pid_t>(host.Id()), SIGKILL);
  ASSERT_TRUE(host.WaitForExit(10000));

  ASSERT_TRUE(Eventually([&] { return ProcessEnded(controller); }, kShowLimit));
  const std::vector<std::string> log = ControllerMessages(controller);
  EXPECT_EQ(CountEqual(log, "The plug-in's process has ended; ending the slide show."), 1u)
      << ::testing::PrintToString(log);
  const std::string start = "Slide show controller starting. Sender: ";
  ExpectShowGoneOf(log, log.front().substr(start.size()));
}

TEST_F(RealSlideShow, ADeckOfOneSlideSteppedPastItsEndEndsTheShowAndTheController) {
  BrowseDeck(Deck("one-slide.pptx"));
  ASSERT_TRUE(SlideShown(1));
  platform::NamedEvent next = Event("Next");
  // Past the last slide comes the end screen, then the show ends.
  next.Set();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return !deck_test::ShowsDeckSlide(p, 1); },
                          nullptr, kShowLimit));
  ASSERT_TRUE(Eventually(
      [&] {
        Frame();
        next.Set();
        return ProcessEnded(LaunchedPid(SenderLog()));
      },
      kShowLimit));
  EXPECT_TRUE(FramesUntil(ShowsNothing, nullptr, kShowLimit));
  EXPECT_EQ(CountEqual(ControllerLog(), "The slide show has ended."), 1u);
  ExpectShowGone(ControllerLog());
  TearDownAndExpectNothingLeft();
}

TEST_F(RealSlideShow, AShowClosedByHandEndsTheController) {
  BrowseDeck(Deck("slides.odp"));
  ASSERT_TRUE(SlideShown(1));
  // Escape on the show window, as an operator closes it.
  const uint32_t window = NumberAfter(ControllerLog(), "Slide show window ");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(PressEscapeOn(window));

  ASSERT_TRUE(ControllerEnded()) << ::testing::PrintToString(ControllerLog());
  EXPECT_EQ(CountEqual(ControllerLog(), "The slide show has ended."), 1u);
  ExpectShowGone(ControllerLog());
  TearDownAndExpectNothingLeft();
}

TEST_F(RealSlideShow, ARelayThatDiesEndsTheShowWithAMessage) {
  BrowseDeck(Deck("slides.pptx"));
  ASSERT_TRUE(SlideShown(1));
  const uint32_t relay = NumberAfter(ControllerLog(), "SlideRelay started (PID=");
  ASSERT_NE(relay, 0u);
  kill(static_cast<pid_t>(relay), SIGKILL);

  ASSERT_TRUE(ControllerEnded());
  EXPECT_EQ(CountStartingWith(ControllerLog(), "ERROR: SlideRelay ended while the show ran"), 1u)
      << ::testing::PrintToString(ControllerLog());
  EXPECT_TRUE(FramesUntil(ShowsNothing, nullptr, kShowLimit));
  ExpectShowGone(ControllerLog());
  TearDownAndExpectNothingLeft();
}

TEST_F(RealSlideShow, AStopWhileTheShowStartsLeavesNothing) {
  BrowseDeck(Deck("slides.pptx"));
  ASSERT_TRUE(Eventually(
      [&] { return CountStartingWith(ControllerLog(), "LibreOffice started (PID=") == 1; },
      kShowLimit));
  TearDownAndExpectNothingLeft();
  EXPECT_EQ(CountEqual(ControllerLog(), "Stop requested while the slide show was starting."), 1u)
      << ::testing::PrintToString(ControllerLog());
}

TEST_F(RealSlideShow, BrowsingAgainWhileAShowRunsReplacesIt) {
  BrowseDeck(Deck("slides.pptx"));
  ASSERT_TRUE(SlideShown(1));
  Event("Next").Set();
  ASSERT_TRUE(SlideShown(2));
  const std::vector<std::string> first = ControllerLog();

  BrowseDeck(Deck("slides.pptx"));
  // The replacement starts on slide 1 under the same sender.
  ASSERT_TRUE(SlideShown(1)) << ::testing::PrintToString(ControllerLog());
  EXPECT_EQ(CountStartingWith(SenderLog(), "Controller launched. PID="), 2u);
  EXPECT_FALSE(GroupAlive(NumberAfter(first, "LibreOffice started (PID=")));
  EXPECT_TRUE(ProcessEnded(NumberAfter(first, "SlideRelay started (PID=")));
  TearDownAndExpectNothingLeft();
}

struct BadStart {
  const char* what;
  std::string deck;
  bool withoutSearchPath;  // neither soffice nor zenity to be found
  std::string message;
};

TEST_F(RealSlideShow, EachBadStartGetsAClearMessageAndLeavesNothing) {
  const WorkFolder work("bad-decks");
  work.Write("notes.pptx", "These are my notes, not a presentation.\n");
  const std::string whole = ReadFile(Deck("slides.pptx"));
  work.Write("truncated.pptx", whole.substr(0, whole.size() / 4));
  const WorkFolder emptyPath("empty-path");

  const BadStart cases[] = {
      {"missing deck", work.Path() + "gone.pptx", false,
       "The presentation does not exist: " + work.Path() + "gone.pptx"},
      {"not a deck", work.Path() + "notes.pptx", false,
       "The file is not a presentation that LibreOffice Impress can open: " + work.Path() +
           "notes.pptx"},
      {"broken deck", work.Path() + "truncated.pptx", false,
       "LibreOffice could not open the presentation: " + work.Path() + "truncated.pptx"},
      {"no LibreOffice", Deck("slides.pptx"), true,
       "LibreOffice Impress is not installed (no soffice on the search path)."},
      {"no deck and no dialog", "", true,
       "No presentation: set SLIDRA_PRESENTATION to a deck, or install zenity to choose one."},
  };
  for (const BadStart& bad : cases) {
    SCOPED_TRACE(bad.what);
    std::unique_ptr<ScopedVariable> path;
    if (bad.withoutSearchPath) {
      path = std::make_unique<ScopedVariable>(
          "PATH", emptyPath.Path().substr(0, emptyPath.Path().size() - 1));
    }
    BrowseDeck(bad.deck);
    path.reset();
    ASSERT_TRUE(ControllerEnded());
    const std::vector<std::string> log = ControllerLog();
    EXPECT_EQ(CountEqual(log, "ERROR: " + bad.message), 1u) << ::testing::PrintToString(log);
    // The host hears why, from the frame pass that sees the controller's end.
    const std::string ended =
        "Slidra: the slide show controller ended (exit code 1): " + bad.message;
    EXPECT_TRUE(Eventually([&] {
      Frame();
      for (const std::string& line : plugin->Log().Lines()) {
        if (line == ended || line == ended + ".") return true;
      }
      return false;
    })) << ::testing::PrintToString(plugin->Log().Lines());
    EXPECT_TRUE(ShowsNothing(Frame()));
    ExpectShowGone(log);
  }
  TearDownAndExpectNothingLeft();
}

}  // namespace
}  // namespace slidra_test
