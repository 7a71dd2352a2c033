// The receiver with a fake library object on a real GL context: binding at InitGL and its
// failures, following the sender through updates and sizes, waiting and failed receives, the
// host's GL state around the library, and the teardown order.
#include <regex>

#include "tests/slide_source/SlidraGlTest.h"

namespace slidra_test {
namespace {

using SlidraReceiver = SlidraGlTest;

TEST_F(SlidraReceiver, InitGLBindsTheLibraryAndWaitsForTheExactSender) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  const std::string sender = slidra->SenderName();
  EXPECT_EQ(environment.loadedPaths, std::vector<std::string>{folder.Path() + "SpoutLibrary.dll"});
  EXPECT_EQ(spout.calls, (std::vector<std::string>{"SetReceiverName", "InitTexture 1920x1080"}));
  EXPECT_EQ(spout.receiverName, sender);
  EXPECT_EQ(Log(), (std::vector<std::string>{"SpoutLibrary loaded. Receiver target: " + sender,
                                             "Receiver initialized; waiting for exact sender: " +
                                                 sender + "; texture=1920x1080; format=GL_RGBA"}));
  EXPECT_EQ(hostLog.Count("Slidra: Spout runtime loaded; receiver target will be set after "
                          "texture initialization: " +
                          sender),
            1u);
  EXPECT_EQ(hostLog.Count("Slidra: receiver waiting for sender: " + sender), 1u);
}

constexpr char kSpoutUnavailable[] =
    "Slidra: Spout runtime is unavailable; source will wait. Put SpoutLibrary.dll, Spout.dll and "
    "SpoutDX.dll from the release archive back beside the plugin and press Browse PPT: the source "
    "then loads them again.";

TEST_F(SlidraReceiver, ALibraryThatCannotBeBoundLeavesAnEmptySourceThatRunsOn) {
  struct Case {
    SpoutLoading loading;
    bool folderKnown;
    const char* message;
  };
  const Case cases[] = {
      {SpoutLoading::FileMissing, true, "Slidra: SpoutLibrary.dll is missing beside the plugin."},
      {SpoutLoading::Object, false, "Slidra: SpoutLibrary.dll is missing beside the plugin."},
      {SpoutLoading::ExportMissing, true, "Slidra: GetSpout export was not found."},
      {SpoutLoading::NullObject, true, "Slidra: Spout receiver initialization failed."},
  };
  for (const Case& c : cases) {
    WorkFolder caseFolder("receiver-unbound");
    FakeEnvironment caseEnvironment(c.folderKnown ? caseFolder.Path() : "");
    caseEnvironment.loading = c.loading;
    caseEnvironment.spout = &spout;
    HostLogCapture log;
    ASSERT_TRUE(target.Create(kWidth, kHeight));
    Slidra unbound(caseEnvironment);
    EXPECT_EQ(unbound.InitGL(&viewport), FF_SUCCESS) << c.message;
    EXPECT_EQ(log.Count(c.message), 1u) << c.message;
    EXPECT_EQ(log.Count(kSpoutUnavailable), 1u);
    // With no folder the library is not looked for at all.
    EXPECT_EQ(caseEnvironment.loadedPaths.size(), c.folderKnown ? 1u : 0u) << c.message;

    target.Prepare();
    const FFFrame frame = target.Frame();
    EXPECT_EQ(unbound.ProcessOpenGL(&frame), FF_SUCCESS);
    EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kTransparent) << c.message;
    EXPECT_EQ(spout.receives, 0);
    if (c.folderKnown) {
      EXPECT_EQ(ReceiverLogMessages(caseFolder.Path()),
                (std::vector<std::string>{
                    "WARNING: Spout runtime unavailable during InitGL; allocated fallback texture.",
                    "ProcessOpenGL active. Spout=not-loaded; target=" + unbound.SenderName()}))
          << c.message;
    }
    unbound.DeInitGL();
    EXPECT_TRUE(spout.calls.empty()) << c.message;
  }
}

TEST_F(SlidraReceiver, ALibraryPutBackIsLoadedAtTheFrameAfterBrowsePpt) {
  environment.loading = SpoutLoading::FileMissing;
  ASSERT_EQ(Start(), FF_SUCCESS);
  EXPECT_EQ(hostLog.Count(kSpoutUnavailable), 1u);

  // Still missing: tried again, and the source stays empty and sound.
  slidra->SetFloatParameter(kBrowsePpt, 1.0f);
  Pass();
  EXPECT_EQ(hostLog.Count(kSpoutUnavailable), 2u);
  EXPECT_EQ(CountEqual(Log(),
                       "WARNING: Spout runtime unavailable during Browse PPT; allocated "
                       "fallback texture."),
            1u);
  EXPECT_EQ(spout.receives, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Put back: the next press binds the receiver and the slides show.
  environment.loading = SpoutLoading::Object;
  slidra->SetFloatParameter(kBrowsePpt, 0.0f);
  slidra->SetFloatParameter(kBrowsePpt, 1.0f);
  Pass();
  EXPECT_EQ(hostLog.Count("Slidra: receiver waiting for sender: " + slidra->SenderName()), 1u)
      << ::testing::PrintToString(hostLog.Messages());
  Publish(1280, 720);
  Pass();
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kRed);
  // Once bound, a press loads nothing again.
  const size_t loads = environment.loadedPaths.size();
  slidra->SetFloatParameter(kBrowsePpt, 0.0f);
  slidra->SetFloatParameter(kBrowsePpt, 1.0f);
  Pass();
  EXPECT_EQ(environment.loadedPaths.size(), loads);
  EXPECT_EQ(hostLog.Count(kSpoutUnavailable), 2u);
}

TEST_F(SlidraReceiver, ATextureTheLibraryCannotMakeFailsInitGL) {
  struct Case {
    bool givesNone;
    const char* line;
  };
  const Case cases[] = {
      {true, "ERROR: Spout InitTexture failed; texture=0 GLerror=0"},
      {false, "ERROR: Spout InitTexture failed; texture=[1-9][0-9]* GLerror=1280"},
  };
  for (const Case& c : cases) {
    FakeSpout failing;
    failing.initTextureGivesNone = c.givesNone;
    failing.initTextureLeavesError = !c.givesNone;
    environment.spout = &failing;
    HostLogCapture log;
    const size_t mark = Log().size();
    EXPECT_EQ(Start(), FF_FAIL);
    const std::vector<std::string> lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(c.line))) << lines[1];
    EXPECT_EQ(log.Count("Slidra: Spout receiver texture initialization failed."), 1u);
    slidra->DeInitGL();
    initialised = false;
    EXPECT_EQ(failing.calls.back(), "Release");
    if (!c.givesNone) {
      EXPECT_FALSE(glIsTexture(failing.lastTexture));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(SlidraReceiver, FollowsTheSenderThroughUpdatesAndSizes) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  const std::string sender = slidra->SenderName();
  size_t mark = Log().size();
  Publish(1280, 720);
  Pass();
  EXPECT_EQ(spout.calls.back(), "InitTexture 1280x720");
  const std::vector<std::string> first = LogSince(mark);
  EXPECT_EQ(
      CountEqual(first,
                 "SENDER-UPDATED: name=fake sender; sender=1280x720; receiver texture=1280x720"),
      1u);
  EXPECT_EQ(CountEqual(first, "RECEIVING: fake sender"), 1u);
  // BGRA bytes of a red frame: red again on the output.
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kRed);

  // An update of the same size keeps the texture; the picture waits for the next new frame.
  mark = Log().size();
  const size_t calls = spout.calls.size();
  spout.updatePending = true;
  spout.frameNew = false;
  Pass();
  EXPECT_EQ(spout.calls.size(), calls);
  EXPECT_EQ(LogSince(mark), std::vector<std::string>{"SENDER-UPDATED: name=fake sender; "
                                                     "sender=1280x720; receiver texture=1280x720"});
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kTransparent);
  spout.frameNew = true;
  Pass();
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kRed);
  EXPECT_EQ(CountStartingWith(Log(), "RECEIVING: "), 1u);  // once per stretch of receiving
}

TEST_F(SlidraReceiver, AnUpdateWithoutASizeKeepsTheTextureAndAMissingNameIsReported) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  const size_t mark = Log().size();
  Publish(0, 0);
  spout.hasSenderName = false;
  Pass();
  EXPECT_EQ(spout.calls.back(), "InitTexture 1920x1080");
  const std::vector<std::string> lines = LogSince(mark);
  EXPECT_EQ(CountEqual(lines,
                       "SENDER-UPDATED: name=(unknown); sender=0x0; receiver "
                       "texture=1920x1080"),
            1u);
  // Without the library's name the line gives the one followed.
  EXPECT_EQ(CountEqual(lines, "RECEIVING: " + slidra->SenderName()), 1u);
}

TEST_F(SlidraReceiver, WithoutASenderItWaitsAndListsTheVisibleSendersEveryThreeSeconds) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  const std::string waiting =
      "WAITING: requested sender=" + slidra->SenderName() + "; visible senders=";
  struct Step {
    uint64_t tick;
    std::vector<std::string> senders;
    bool listFails;
    const char* listed;  // null: no line in this frame
  };
  const Step steps[] = {
      {1000000, {}, false, "(none)"},
      {1002999, {"A", "B"}, false, nullptr},
      {1003000, {"A", "B"}, false, "A | B"},
      {1004000, {}, true, nullptr},
      {1006000, {}, true, "(sender list query failed)"},
      {1009000, {"only one"}, false, "only one"},
  };
  for (const Step& step : steps) {
    environment.tick = step.tick;
    spout.senders = step.senders;
    spout.senderListFails = step.listFails;
    const size_t before = CountStartingWith(Log(), "WAITING: ");
    Pass();
    const std::vector<std::string> log = Log();
    if (step.listed == nullptr) {
      EXPECT_EQ(CountStartingWith(log, "WAITING: "), before) << step.tick;
    } else {
      EXPECT_EQ(log.back(), waiting + step.listed) << step.tick;
    }
  }
  EXPECT_EQ(CountStartingWith(Log(), "RECEIVE-FAILED: "), 0u);  // never received, never connected
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kTransparent);
}

TEST_F(SlidraReceiver, ASenderThatClosesTakesThePictureAwayInTheSameFrame) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Publish(320, 180);
  Pass();
  ASSERT_EQ(target.At(kWidth / 2, kHeight / 2), kRed);

  environment.tick += 10;
  spout.receiveResult = false;
  spout.connected = false;
  const size_t mark = Log().size();
  Pass();
  const std::vector<std::string> lines = LogSince(mark);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "RECEIVE-FAILED: ReceiveTexture=false; IsConnected=false; requested=" +
                          slidra->SenderName());
  EXPECT_EQ(lines[1].rfind("WAITING: requested sender=" + slidra->SenderName(), 0), 0u);
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kTransparent);

  environment.tick += 10;
  Pass();
  EXPECT_EQ(CountStartingWith(Log(), "RECEIVE-FAILED: "), 1u);
}

TEST_F(SlidraReceiver, AConnectedSenderWithoutATextureIsReportedEveryFrame) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  spout.connected = true;
  for (int frame = 0; frame < 3; ++frame) {
    environment.tick += 10;
    Pass();
  }
  EXPECT_EQ(CountEqual(Log(), "RECEIVE-FAILED: ReceiveTexture=false; IsConnected=true; requested=" +
                                  slidra->SenderName()),
            3u);
}

TEST_F(SlidraReceiver, AReceiveWithoutANewFrameKeepsDrawingTheLastOne) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Publish(320, 180);
  Pass();
  spout.frameNew = false;
  spout.frame[0] = 0;
  spout.frame[1] = 255;  // a green frame would show if it were copied
  spout.frame[2] = 0;
  Pass();
  Pass();
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kRed);
}

TEST_F(SlidraReceiver, LeavesTheHostsFramebufferViewportAndTexturesAsItFoundThem) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  GLuint hostTextures[2] = {0, 0};
  glGenTextures(2, hostTextures);
  for (bool publishing : {false, true}) {
    if (publishing) Publish(320, 180);
    target.Prepare();
    glViewport(3, 4, 50, 20);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostTextures[0]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, hostTextures[1]);
    const FFFrame frame = target.Frame();
    slidra->ProcessOpenGL(&frame);

    GLint value[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, value);
    EXPECT_EQ(static_cast<GLuint>(value[0]), target.Framebuffer());
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, value);
    EXPECT_EQ(static_cast<GLuint>(value[0]), target.Framebuffer());
    glGetIntegerv(GL_VIEWPORT, value);
    EXPECT_EQ(std::vector<GLint>(value, value + 4), (std::vector<GLint>{3, 4, 50, 20}));
    glGetIntegerv(GL_ACTIVE_TEXTURE, value);
    EXPECT_EQ(value[0], GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, value);
    EXPECT_EQ(static_cast<GLuint>(value[0]), hostTextures[1]);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, value);
    EXPECT_EQ(static_cast<GLuint>(value[0]), hostTextures[0]) << publishing;
  }
  EXPECT_EQ(spout.receives, 2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, hostTextures);
}

TEST_F(SlidraReceiver, TeardownLogsFirstReleasesTheObjectThenTheTextureAndCanStartAgain) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Publish(320, 180);
  Pass();
  const GLuint texture = spout.lastTexture;
  ASSERT_TRUE(glIsTexture(texture));
  const size_t mark = Log().size();
  EXPECT_EQ(slidra->DeInitGL(), FF_SUCCESS);
  initialised = false;
  EXPECT_EQ(LogSince(mark), std::vector<std::string>{"DeInitGL called by host; stopping "
                                                     "controller and releasing Spout."});
  const std::vector<std::string> last(spout.calls.end() - 2, spout.calls.end());
  EXPECT_EQ(last, (std::vector<std::string>{"ReleaseReceiver", "Release"}));
  EXPECT_FALSE(glIsTexture(texture));

  // A later InitGL binds the library again.
  EXPECT_EQ(slidra->InitGL(&viewport), FF_SUCCESS);
  initialised = true;
  EXPECT_EQ(environment.loadedPaths.size(), 2u);
}

}  // namespace
}  // namespace slidra_test
