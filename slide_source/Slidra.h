// Slidra, the plug-in class of slideshow-source: shows a live slide show that runs outside the
// host. "Browse PPT" starts the controller, which runs the show and has it published under
// this instance's sender name; every frame pass receives that sender into a texture, draws it
// fitted to the host's output and turns remote keys into the controller's next and previous
// events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/FFGLGl.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "shared/Presentation.h"
#include "shared/SpoutInterface.h"
#include "slide_source/SlidraEnvironment.h"

enum SlidraParameter : uint32_t {
  kBrowsePpt = 0,
  kDisplayMode = 1,
  kRemoteControl = 2,
  kFlipVertical = 3,
};

// The receive texture's size until a sender reports its own.
constexpr uint32_t kInitialFrameWidth = 1920;
constexpr uint32_t kInitialFrameHeight = 1080;

// What the host log says when `file` is missing from the plug-in's folder `folder`.
std::string MissingRuntimeFileMessage(const std::string& file, const std::string& folder);

class Slidra final : public CFFGLPlugin {
 public:
  explicit Slidra(SlidraEnvironment& environment);
  ~Slidra() override;

  FFResult InitGL(const FFViewport* viewport) override;
  FFResult DeInitGL() override;
  char* GetParameterDisplay(uint32_t index) override;
  FFResult SetFloatParameter(uint32_t index, float value) override;
  FFResult SetTextParameter(uint32_t index, const char* value) override;
  float GetFloatParameter(uint32_t index) override;
  char* GetTextParameter(uint32_t index) override;
  FFResult ProcessOpenGL(const FFFrame* frame) override;

  // The names this instance derived for itself; they never change.
  const std::string& SenderName() const { return senderName; }
  const std::string& StopEventName() const { return stopEventName; }
  const std::string& NextEventName() const { return nextEventName; }
  const std::string& PreviousEventName() const { return previousEventName; }

 private:
  // Controller lifecycle (ControllerLifecycle.cpp).
  bool LaunchController();
  void StartPendingReplacement();
  void ReportControllerEnd();
  void StopController();

  // Receiver (SpoutReceiver.cpp).
  bool LoadSpout();
  // Loads the library and makes the receive texture, or a fallback texture when the library
  // cannot be loaded; false when the library cannot make its texture. `when` names the
  // occasion in the receiver log.
  bool BindReceiver(const char* when);
  // At a frame pass after "Browse PPT": a source without its library tries to load it again.
  void RetryReceiver();
  void ReleaseSpout();
  void CreateFallbackTexture();
  void ReceiveStep(GLuint hostFramebuffer, uint64_t now);
  void LogSenderUpdate(unsigned int senderWidth, unsigned int senderHeight);
  void LogWaiting();

  // Frame pass (FramePass.cpp).
  void ForwardRemoteKeys();
  void LogHeartbeat();
  void DrawFrame();

  void WriteReceiverLog(const std::string& message);

  SlidraEnvironment& environment;

  std::string senderName;
  std::string stopEventName;
  platform::NamedEvent stopEvent;      // manual reset
  platform::NamedEvent nextEvent;      // auto reset
  platform::NamedEvent previousEvent;  // auto reset
  platform::Process controllerProcess;
  std::string nextEventName;
  std::string previousEventName;
  std::unique_ptr<LoadedLibrary> spoutModule;
  SpoutObject* spout = nullptr;  // made by spoutModule, released before it
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;
  bool hasFrame = false;
  bool receivingLogged = false;
  uint64_t lastWaitingLog = 0;
  bool spoutLoadAttempted = false;
  // "Browse PPT" came while the library was missing: the next frame pass loads it again.
  bool spoutRetryPending = false;
  GLuint frameTexture = 0;
  float flipVertical = 1.0f;
  uint64_t callCount = 0;
  uint64_t receiveTrueCount = 0;
  uint64_t receiveFalseCount = 0;
  uint64_t framesCopiedCount = 0;
  uint64_t updateCount = 0;
  uint64_t lastHeartbeat = 0;
  uint64_t lastProcessCall = 0;
  float displayMode = 0.0f;
  float remoteControl = 0.0f;
  bool nextKeyDown = false;
  bool previousKeyDown = false;
  bool browseArmed = true;
  bool replacementPending = false;
  // "Browse PPT" came while an earlier controller of this process was still ending.
  bool launchAfterEnding = false;
  // The end of the current controller has been reported to the host.
  bool controllerEndReported = false;
  // Program, quad and the five uniform locations of the live presentation pass.
  Presentation presentation{PresentationVariant::Live};
};
