// The receiver: the frame-sharing library bound in InitGL, the texture that follows the
// sender's size, the per-frame receive with the host's GL state saved and restored around the
// library, and the teardown in DeInitGL.
#include <string>

#include "shared/HostLog.h"
#include "slide_source/Slidra.h"

namespace {

constexpr uint64_t kWaitingLogIntervalMilliseconds = 3000;
// Bounds the error drain: a lost context can keep reporting an error for ever.
constexpr int kMaxPendingErrors = 64;
constexpr size_t kSenderNameCapacity = 256;

void DiscardPendingGlErrors() {
  for (int count = 0; count < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++count) {
  }
}

std::string SizeText(unsigned int width, unsigned int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The bindings the library may change while it receives.
struct SavedGlState {
  GLint viewport[4] = {0, 0, 0, 0};
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint activeUnit = GL_TEXTURE0;
  GLint texture2d = 0;

  void Save() {
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
  }
  void RestoreTextureUnit() const {
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2d));
  }
  void RestoreAll() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    RestoreTextureUnit();
  }
};

}  // namespace

FFResult Slidra::InitGL(const FFViewport* viewport) {
  if (!CreatePresentation(presentation)) return FF_FAIL;
  if (!BindReceiver("InitGL")) return FF_FAIL;
  if (viewport != nullptr) SetCurrentViewport(*viewport);
  return FF_SUCCESS;
}

bool Slidra::BindReceiver(const char* when) {
  if (LoadSpout()) {
    spout->SetReceiverName(senderName.c_str());
    DiscardPendingGlErrors();
    spout->InitTexture(&frameTexture, GL_RGBA, kInitialFrameWidth, kInitialFrameHeight);
    const GLenum error = glGetError();
    if (frameTexture == 0 || error != GL_NO_ERROR) {
      WriteReceiverLog("ERROR: Spout InitTexture failed; texture=" + std::to_string(frameTexture) +
                       " GLerror=" + std::to_string(error));
      HostLog("Slidra: Spout receiver texture initialization failed.");
      return false;
    }
    imageWidth = kInitialFrameWidth;
    imageHeight = kInitialFrameHeight;
    hasFrame = false;
    WriteReceiverLog("Receiver initialized; waiting for exact sender: " + senderName +
                     "; texture=1920x1080; format=GL_RGBA");
    HostLog(("Slidra: receiver waiting for sender: " + senderName).c_str());
  } else {
    HostLog(
        "Slidra: Spout runtime is unavailable; source will wait. Put SpoutLibrary.dll, Spout.dll "
        "and SpoutDX.dll from the release archive back beside the plugin and press Browse PPT: "
        "the source then loads them again.");
    CreateFallbackTexture();
    imageWidth = kInitialFrameWidth;
    imageHeight = kInitialFrameHeight;
    WriteReceiverLog(std::string("WARNING: Spout runtime unavailable during ") + when +
                     "; allocated fallback texture.");
  }
  return true;
}

void Slidra::RetryReceiver() {
  if (!spoutRetryPending) return;
  spoutRetryPending = false;
  if (spout != nullptr || frameTexture == 0) return;
  // The fallback texture goes; the library makes its own, or a new fallback takes its place.
  glDeleteTextures(1, &frameTexture);
  frameTexture = 0;
  spoutLoadAttempted = false;
  if (!BindReceiver("Browse PPT")) {
    ReleaseSpout();
    if (frameTexture != 0) glDeleteTextures(1, &frameTexture);
    frameTexture = 0;
    CreateFallbackTexture();
  }
}

FFResult Slidra::DeInitGL() {
  WriteReceiverLog("DeInitGL called by host; stopping controller and releasing Spout.");
  StopController();
  ReleaseSpout();
  spoutLoadAttempted = false;
  spoutRetryPending = false;
  receivingLogged = false;
  lastWaitingLog = 0;
  // The texture is ours even when the library made it; it goes after the library object.
  if (frameTexture != 0) {
    glDeleteTextures(1, &frameTexture);
    frameTexture = 0;
  }
  hasFrame = false;
  imageWidth = 0;
  imageHeight = 0;
  ReleasePresentation(presentation);
  return FF_SUCCESS;
}

bool Slidra::LoadSpout() {
  if (spout != nullptr) return true;
  if (spoutLoadAttempted) return false;
  spoutLoadAttempted = true;

  // Only ever from the plug-in's own folder: without it, a bare name would let the system's
  // library search pick up any "SpoutLibrary.dll".
  const std::string folder = environment.PluginFolder();
  std::unique_ptr<LoadedLibrary> library =
      folder.empty() ? nullptr : environment.LoadLibrary(folder + "SpoutLibrary.dll");
  if (library == nullptr) {
    HostLog("Slidra: SpoutLibrary.dll is missing beside the plugin.");
    return false;
  }
  const auto getSpout = reinterpret_cast<GetSpoutFunc>(library->Symbol("GetSpout"));
  if (getSpout == nullptr) {
    HostLog("Slidra: GetSpout export was not found.");
    return false;
  }
  SpoutObject* object = getSpout();
  if (object == nullptr) {
    HostLog("Slidra: Spout receiver initialization failed.");
    return false;
  }
  spoutModule = std::move(library);
  spout = object;
  HostLog(("Slidra: Spout runtime loaded; receiver target will be set after texture "
           "initialization: " +
           senderName)
              .c_str());
  WriteReceiverLog("SpoutLibrary loaded. Receiver target: " + senderName);
  return true;
}

void Slidra::ReleaseSpout() {
  if (spout != nullptr) {
    spout->ReleaseReceiver();
    spout->Release();
    spout = nullptr;
  }
  spoutModule.reset();
}

void Slidra::CreateFallbackTexture() {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &frameTexture);
  glBindTexture(GL_TEXTURE_2D, frameTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kInitialFrameWidth, kInitialFrameHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void Slidra::ReceiveStep(GLuint hostFramebuffer, uint64_t now) {
  SavedGlState saved;
  saved.Save();

  if (spout->IsUpdated()) {
    ++updateCount;
    const unsigned int senderWidth = spout->GetSenderWidth();
    const unsigned int senderHeight = spout->GetSenderHeight();
    if (senderWidth != 0 && senderHeight != 0 &&
        (senderWidth != imageWidth || senderHeight != imageHeight)) {
      DiscardPendingGlErrors();
      spout->InitTexture(&frameTexture, GL_RGBA, senderWidth, senderHeight);
      imageWidth = senderWidth;
      imageHeight = senderHeight;
    }
    // The texture holds no frame of the updated sender yet.
    hasFrame = false;
    LogSenderUpdate(senderWidth, senderHeight);
  }

  saved.RestoreTextureUnit();
  const bool received = spout->ReceiveTexture(frameTexture, GL_TEXTURE_2D, false, hostFramebuffer);
  saved.RestoreAll();

  if (received) {
    ++receiveTrueCount;
    // Without a new frame the texture keeps the last one, which stays on screen.
    if (spout->IsFrameNew()) {
      ++framesCopiedCount;
      hasFrame = true;
      if (!receivingLogged) {
        const char* name = spout->GetSenderName();
        WriteReceiverLog("RECEIVING: " + std::string(name != nullptr ? name : senderName));
        receivingLogged = true;
      }
    }
    return;
  }

  ++receiveFalseCount;
  const bool connected = spout->IsConnected();
  if (receivingLogged || connected) {
    WriteReceiverLog(std::string("RECEIVE-FAILED: ReceiveTexture=false; IsConnected=") +
                     (connected ? "true" : "false") + "; requested=" + senderName);
  }
  hasFrame = false;
  receivingLogged = false;
  if (now - lastWaitingLog >= kWaitingLogIntervalMilliseconds) {
    LogWaiting();
    lastWaitingLog = now;
  }
}

void Slidra::LogSenderUpdate(unsigned int senderWidth, unsigned int senderHeight) {
  const char* name = spout->GetSenderName();
  WriteReceiverLog("SENDER-UPDATED: name=" + std::string(name != nullptr ? name : "(unknown)") +
                   "; sender=" + SizeText(senderWidth, senderHeight) +
                   "; receiver texture=" + SizeText(imageWidth, imageHeight));
}

void Slidra::LogWaiting() {
  std::string line = "WAITING: requested sender=" + senderName + "; visible senders=";
  // The library's list is a count and then each name; a negative count or a name that cannot
  // be read means the query failed.
  const int count = spout->GetSenderCount();
  std::string names;
  bool listed = count >= 0;
  for (int index = 0; listed && index < count; ++index) {
    char name[kSenderNameCapacity] = {};
    listed = spout->GetSender(index, name, static_cast<int>(sizeof name));
    if (index > 0) names += " | ";
    names += name;
  }
  if (!listed) {
    line += "(sender list query failed)";
  } else if (count == 0) {
    line += "(none)";
  } else {
    line += names;
  }
  WriteReceiverLog(line);
}
