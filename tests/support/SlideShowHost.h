// The slide show source as the host runs it: the real plug-in from the delivery folder in the
// headless host (the test program, named arena.exe as the host program is), one instance of
// kHostWidth x kHostHeight, and the test controller as the controller it starts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/PluginHost.h"
#include "platform/NamedEvent.h"
#include "tests/support/SlidePictures.h"
#include "tests/support/SlidraGlSupport.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {

class SlideShowHostTest : public ::testing::Test {
 protected:
#ifdef _WIN32
  static constexpr char kPluginFile[] = "slideshow-source.dll";
#else
  static constexpr char kPluginFile[] = "slideshow-source.so";
#endif
  static constexpr char kSenderPrefix[] = "Pagora PPT ";
  static constexpr char kWaitingHostMessage[] = "Slidra: receiver waiting for sender: ";

  void SetUp() override {
    std::string error;
    ASSERT_NE(SharedGlContext(&error), nullptr) << error;
    UseTestController();
    plugin = host::Plugin::Load(PluginFolder() + kPluginFile, &error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
    logBytesBefore = ReadFile(LogPath()).size();
    instance = plugin->Instantiate(kHostWidth, kHostHeight);
    ASSERT_NE(instance, nullptr) << plugin->LastError();
    for (const std::string& line : plugin->Log().Lines()) {
      if (line.rfind(kWaitingHostMessage, 0) == 0)
        sender = line.substr(strlen(kWaitingHostMessage));
    }
    ASSERT_EQ(sender.rfind(kSenderPrefix, 0), 0u)
        << ::testing::PrintToString(plugin->Log().Lines());
    suffix = sender.substr(strlen(kSenderPrefix));
  }
  void TearDown() override {
    instance.reset();
    plugin.reset();
  }

  // Where the plug-in is loaded from, with the run-time files beside it.
  virtual std::string PluginFolder() const {
    return PluginUnderTestFolder();
  }

  std::string LogPath() const {
    return PluginFolder() + "Slidra-Receiver.log";
  }

  // Receiver-log messages of this test that name its sender (other test programs write to the
  // same file meanwhile).
  std::vector<std::string> SenderLog() const {
    std::vector<std::string> messages;
    std::istringstream text(ReadFile(LogPath()).substr(logBytesBefore));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(sender) == std::string::npos) continue;
      messages.push_back(line.substr(line.find("] ") + 2));
    }
    return messages;
  }

  // One host frame, read back; the target is cleared for the next one, as a host clears it.
  host::Picture Frame() {
    EXPECT_TRUE(instance->ProcessFrame()) << instance->LastError();
    host::Picture picture = instance->ReadOutput();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return picture;
  }

  bool FramesUntil(const std::function<bool(const host::Picture&)>& shown,
                   host::Picture* last = nullptr, std::chrono::milliseconds limit = kGenerousWait) {
    return Eventually(
        [&] {
          host::Picture picture = Frame();
          const bool done = shown(picture);
          if (last != nullptr) *last = std::move(picture);
          return done;
        },
        limit);
  }

  void Browse() {
    ASSERT_TRUE(instance->SetValue("Browse PPT", 1.0f));
    ASSERT_TRUE(instance->SetValue("Browse PPT", 0.0f));
  }

  platform::NamedEvent Event(const char* kind) const {
    return platform::NamedEvent::Open(std::string("Local\\Pagora_") + kind + "_" + suffix);
  }

  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::Instance> instance;
  std::string sender;
  std::string suffix;
  size_t logBytesBefore = 0;
};

}  // namespace slidra_test
