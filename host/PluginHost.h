// A headless FFGL host: loads a plug-in as a real host does (only through plugMain and
// SetLogCallback), reads what it declares and renders instances into an offscreen target of
// the host's own GL context. Every call that can fail returns false, an empty optional or
// null and leaves a message naming the plug-in call in LastError().
//
//   std::string error;
//   auto context = host::GlContext::Create(&error);
//   auto plugin = host::Plugin::Load(path, &error);
//   plugin->Initialise();
//   auto instance = plugin->Instantiate(640, 360);
//   instance->SetValue("Page", 2);
//   instance->ProcessFrame();
//   host::Picture output = instance->ReadOutput();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "host/OffscreenTarget.h"
#include "host/Picture.h"
#include "host/PluginLog.h"

namespace host {

struct PluginIdentity {
  std::string id;
  std::string name;
  uint32_t type = 0;
  uint32_t apiMajor = 0;
  uint32_t apiMinor = 0;
  uint32_t pluginMajor = 0;
  uint32_t pluginMinor = 0;
  std::string description;
  std::string about;
};

struct OptionElement {
  std::string name;
  float value = 0;
};

struct ParameterInfo {
  uint32_t index = 0;
  std::string name;
  uint32_t type = 0;
  float defaultValue = 0;   // value kinds
  std::string defaultText;  // file and text kinds
  bool hasRange = false;    // the plug-in answered the range call
  float rangeMin = 0;
  float rangeMax = 1;
  std::vector<OptionElement> elements;      // option kind
  std::vector<std::string> fileExtensions;  // file kind

  // File and text kinds travel as char*, every other kind as float bits.
  bool IsText() const { return type == FF_TYPE_FILE || type == FF_TYPE_TEXT; }
};

// "standard", "option", "file", ...; "unknown (N)" for a code the ABI does not name.
std::string ParameterKindName(uint32_t type);
// "effect", "source", "mixer"; "unknown (N)" otherwise.
std::string PluginTypeName(uint32_t type);
// "plugMain(process OpenGL)" and so on: how messages and crash reports name a call.
const char* PluginCallName(uint32_t code);

namespace detail {
struct PluginState;
}

class Instance;

// One loaded plug-in module. Instances keep the module loaded; the module is de-initialised
// and unloaded when the Plugin and all its instances are gone.
class Plugin {
 public:
  // Loads the module by full path, finds plugMain (required) and SetLogCallback (optional)
  // and gives the plug-in the host's log callback. Null with `error` set on failure.
  static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Initialise (34), then reads identity, extended info and every parameter's declaration.
  bool Initialise();
  // De-initialise (2). Done on destruction when not called; refused while instances live.
  bool Deinitialise();

  const std::string& Path() const;
  const PluginIdentity& Identity() const;
  const std::vector<ParameterInfo>& Parameters() const;
  // Null when no parameter has that name.
  const ParameterInfo* FindParameter(const std::string& name) const;
  // The thumbnail (42), its 0xRRGGBBAA values turned into RGBA bytes.
  std::optional<Picture> Thumbnail();

  // Instantiates GL (18) at a width x height viewport, rendering into a new offscreen target.
  // The host's GL context must be current on this thread, now and for every instance call,
  // and outlive the instance (its destruction de-instantiates and releases the target).
  std::unique_ptr<Instance> Instantiate(uint32_t width, uint32_t height);

  // Every line the plug-in logged, in order.
  PluginLog& Log();
  // A raw plugMain call, named for crash reports, for calls the host has no member for.
  FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr);

  const std::string& LastError() const { return lastError; }

 private:
  explicit Plugin(std::shared_ptr<detail::PluginState> state);
  bool Fail(const std::string& message);

  std::shared_ptr<detail::PluginState> state;
  std::string lastError;
};

// One instance of a plug-in and its offscreen target.
class Instance {
 public:
  // De-instantiates (19) when that was not done; needs the GL context current.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // De-instantiate GL (19); afterwards the instance takes no more calls.
  bool Deinstantiate();

  // The set-value call (value kinds) and the set-text call (file and text kinds), by name.
  bool SetValue(const std::string& name, float value);
  bool SetText(const std::string& name, const std::string& text);
  // The get-value, get-text and display-text calls.
  std::optional<float> Value(const std::string& name);
  std::optional<std::string> Text(const std::string& name);
  std::optional<std::string> DisplayText(const std::string& name);

  // Resizes the target and tells the plug-in (23).
  bool Resize(uint32_t width, uint32_t height);
  // Binds the target, sets the viewport and calls process OpenGL (17) with it as host FBO.
  bool ProcessFrame();
  // The parameter events pending since the last collection (46), which clears them.
  std::optional<std::vector<FFParamEvent>> TakeParameterEvents();
  // The target's pixels, row 0 at the top.
  Picture ReadOutput() const;

  void* Handle() const { return handle; }
  uint32_t Width() const { return target.Width(); }
  uint32_t Height() const { return target.Height(); }
  const std::string& LastError() const { return lastError; }

 private:
  friend class Plugin;
  Instance(std::shared_ptr<detail::PluginState> state, void* handle);
  bool Fail(const std::string& message);
  // How a call's value travels: as float bits, as char*, or either (the display text).
  enum class Travel { Value, Text, Any };
  // The named parameter when it exists, travels as the call needs and the instance is live.
  const ParameterInfo* Find(const std::string& name, Travel travel);
  // The set call for the named parameter with `value` as the plug-in receives it.
  bool Set(const std::string& name, Travel travel, FFMixed value);

  std::shared_ptr<detail::PluginState> state;
  void* handle = nullptr;
  OffscreenTarget target;
  std::string lastError;
};

}  // namespace host
