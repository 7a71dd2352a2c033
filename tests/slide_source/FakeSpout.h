// A library object whose receiver answers the test sets and which records the calls it gets.
// Its textures are real GL textures; a true receive with a new frame fills the texture with
// one BGRA pixel value, and every receive disturbs the bindings the way a library may (its
// own framebuffer, another viewport, another texture unit), so that the plug-in's restore
// shows.
#pragma once

#include <GL/glew.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/SpoutInterface.h"

namespace slidra_test {

class FakeSpout final : public SpoutObject {
 public:
  ~FakeSpout() {
    if (ownFramebuffer != 0) glDeleteFramebuffers(1, &ownFramebuffer);
  }

  // ---- What the test sets ----
  // Answered once by the next sender-updated query, then cleared.
  bool updatePending = false;
  unsigned int senderWidth = 0;
  unsigned int senderHeight = 0;
  bool hasSenderName = true;
  std::string senderName = "fake sender";
  bool receiveResult = false;
  bool frameNew = false;
  bool connected = false;
  int senderFrame = 0;
  std::vector<std::string> senders;
  bool senderListFails = false;
  bool initTextureGivesNone = false;
  bool initTextureLeavesError = false;
  // B, G, R, A bytes of every pixel of a new frame.
  unsigned char frame[4] = {0, 0, 255, 255};

  // ---- What it saw ----
  std::vector<std::string> calls;
  std::string receiverName;
  unsigned int textureWidth = 0;
  unsigned int textureHeight = 0;
  unsigned int lastTexture = 0;

  void SPOUT_CALL SetSenderName(const char*) override { calls.push_back("SetSenderName"); }
  bool SPOUT_CALL SendImage(const unsigned char*, unsigned int, unsigned int, unsigned int,
                            bool) override {
    return false;
  }
  void SPOUT_CALL ReleaseSender(unsigned long) override { calls.push_back("ReleaseSender"); }

  void SPOUT_CALL SetReceiverName(const char* name) override {
    calls.push_back("SetReceiverName");
    receiverName = name != nullptr ? name : "";
  }
  bool SPOUT_CALL InitTexture(unsigned int* textureId, unsigned int, unsigned int width,
                              unsigned int height) override {
    calls.push_back("InitTexture " + std::to_string(width) + "x" + std::to_string(height));
    if (initTextureGivesNone) return false;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (*textureId == 0) glGenTextures(1, textureId);
    glBindTexture(GL_TEXTURE_2D, *textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    textureWidth = width;
    textureHeight = height;
    lastTexture = *textureId;
    if (initTextureLeavesError) glEnable(0xFFFF);  // GL_INVALID_ENUM stays pending
    return true;
  }
  bool SPOUT_CALL IsUpdated() override {
    const bool answer = updatePending;
    updatePending = false;
    return answer;
  }
  unsigned int SPOUT_CALL GetSenderWidth() override { return senderWidth; }
  unsigned int SPOUT_CALL GetSenderHeight() override { return senderHeight; }
  const char* SPOUT_CALL GetSenderName() override {
    return hasSenderName ? senderName.c_str() : nullptr;
  }
  bool SPOUT_CALL ReceiveTexture(unsigned int textureId, unsigned int, bool,
                                 unsigned int) override {
    ++receives;
    if (receiveResult && frameNew) Fill(textureId);
    Disturb(textureId);
    return receiveResult;
  }
  bool SPOUT_CALL IsFrameNew() override { return frameNew; }
  bool SPOUT_CALL IsConnected() override { return connected; }
  int SPOUT_CALL GetSenderFrame() override { return senderFrame; }
  int SPOUT_CALL GetSenderCount() override {
    return senderListFails ? -1 : static_cast<int>(senders.size());
  }
  bool SPOUT_CALL GetSender(int index, char* name, int maxSize) override {
    if (index < 0 || index >= static_cast<int>(senders.size())) return false;
    const std::string& sender = senders[static_cast<size_t>(index)];
    if (static_cast<int>(sender.size()) + 1 > maxSize) return false;
    std::memcpy(name, sender.c_str(), sender.size() + 1);
    return true;
  }
  void SPOUT_CALL ReleaseReceiver() override { calls.push_back("ReleaseReceiver"); }
  // The test owns the object; the plug-in only gives it back.
  void SPOUT_CALL Release() override { calls.push_back("Release"); }

  int receives = 0;

 private:
  void Fill(unsigned int textureId) {
    std::vector<unsigned char> pixels(size_t{textureWidth} * textureHeight * 4);
    for (size_t at = 0; at < pixels.size(); at += 4) std::memcpy(&pixels[at], frame, 4);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(textureWidth),
                    static_cast<GLsizei>(textureHeight), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  void Disturb(unsigned int textureId) {
    if (ownFramebuffer == 0) glGenFramebuffers(1, &ownFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer);
    glViewport(1, 2, 3, 4);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, textureId);
  }

  GLuint ownFramebuffer = 0;
};

}  // namespace slidra_test
