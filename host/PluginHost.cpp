// The headless host's plug-in and instance calls: each goes through one plugMain wrapper that
// names the call for crash reports, and each failure becomes a message naming the call.
#include "host/PluginHost.h"

#include <utility>

#include "ffgl/FFMixedValues.h"
#include "host/CrashReport.h"
#include "platform/Module.h"

namespace host {

namespace {

// Failure travels in the same result as the data, as one reserved integer value, so test a result
// before using its content.
bool Failed(FFMixed result) {
  return result.UIntValue == FF_FAIL;
}

// A pointer result: null and the failure value both mean there is none.
const char* AsText(FFMixed result) {
  if (result.PointerValue == nullptr || Failed(result)) return nullptr;
  return static_cast<const char*>(result.PointerValue);
}

// "plugMain(<call>) <what>": how a plug-in call that failed is reported.
std::string Report(uint32_t code, const char* what) {
  return std::string(PluginCallName(code)) + " " + what;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Reads a fixed-size field that has no terminator when it is full: the four bytes A, B, 0, x give
// "AB", while four non-zero bytes give all four.
std::string FixedText(const char* bytes, size_t size) {
  size_t length = 0;
  while (length < size && bytes[length] != '\0') ++length;
  return std::string(bytes, length);
}

}  // namespace

namespace detail {

// Everything that belongs to one loaded module. Plugin and each Instance hold it through a
// shared_ptr, so the module stays loaded until the last of them is gone, even if the Plugin is
// destroyed before its instances.
struct PluginState {
  std::string path;
  platform::Module module;
  FFPlugMainFunc plugMain = nullptr;
  // Stays null when the module exports no SetLogCallback; then there is no slot to give back.
  FFLogCallback logCallback = nullptr;
  // Its address is handed to BindLogCallback, so the state must not move while the callback is
  // bound.
  PluginLog log;
  // True from a successful FF_INITIALISE_V2 until just before FF_DEINITIALISE is sent, which keeps
  // the two calls paired.
  bool initialised = false;
  // Raised by Instantiate and lowered by Deinstantiate; Deinitialise refuses to run while it is
  // above 0.
  int liveInstances = 0;
  PluginIdentity identity;
  // Filled in one step at the end of Initialise. FindParameter returns pointers into it, so they
  // go stale if the plug-in is de-initialised and then initialised again.
  std::vector<ParameterInfo> parameters;

  // The route for every plugMain call: the scope names the call for the crash handlers until
  // plugMain returns. Load guarantees that plugMain is set before a Plugin exists.
  FFMixed Call(uint32_t code, FFMixed input, void* instance) {
    PluginCallScope scope(PluginCallName(code));
    return plugMain(code, input, instance);
  }

  // Runs when the last owner lets go. Each Instance de-instantiates itself before dropping its
  // share, so no live handle remains when the plug-in is de-initialised here. The result is
  // ignored, since there is nobody left to report it to.
  ~PluginState() {
    if (initialised) Call(FF_DEINITIALISE, FFMixedFromUInt(0), nullptr);
    // The module goes before its log callback, so no late line reaches a reused slot.
    module.Release();
    if (logCallback != nullptr) UnbindLogCallback(logCallback);
  }
};

}  // namespace detail

// The words appear both in the info listing and in the messages of Instance::Find. A type without
// a case is shown with its number rather than treated as an error.
std::string ParameterKindName(uint32_t type) {
  switch (type) {
    case FF_TYPE_BOOLEAN:
      return "boolean";
    case FF_TYPE_EVENT:
      return "event";
    case FF_TYPE_RED:
      return "red";
    case FF_TYPE_GREEN:
      return "green";
    case FF_TYPE_BLUE:
      return "blue";
    case FF_TYPE_XPOS:
      return "x";
    case FF_TYPE_YPOS:
      return "y";
    case FF_TYPE_STANDARD:
      return "standard";
    case FF_TYPE_OPTION:
      return "option";
    case FF_TYPE_BUFFER:
      return "buffer";
    case FF_TYPE_INTEGER:
      return "integer";
    case FF_TYPE_FILE:
      return "file";
    case FF_TYPE_TEXT:
      return "text";
    case FF_TYPE_HUE:
      return "hue";
    case FF_TYPE_SATURATION:
      return "saturation";
    case FF_TYPE_BRIGHTNESS:
      return "brightness";
    case FF_TYPE_ALPHA:
      return "alpha";
  }
  return "unknown (" + std::to_string(type) + ")";
}

std::string PluginTypeName(uint32_t type) {
  switch (type) {
    case FF_EFFECT:
      return "effect";
    case FF_SOURCE:
      return "source";
    case FF_MIXER:
      return "mixer";
  }
  return "unknown (" + std::to_string(type) + ")";
}

// Must return string literals: PluginCallScope keeps only the pointer, and a crash handler reads
// it later. A std::string built here would be gone by then, and building one in the handler would
// not be allowed.
const char* PluginCallName(uint32_t code) {
  switch (code) {
    case FF_GET_INFO:
      return "plugMain(get info)";
    case FF_DEINITIALISE:
      return "plugMain(de-initialise)";
    case FF_GET_NUM_PARAMETERS:
      return "plugMain(number of parameters)";
    case FF_GET_PARAMETER_NAME:
      return "plugMain(parameter name)";
    case FF_GET_PARAMETER_DEFAULT:
      return "plugMain(parameter default)";
    case FF_GET_PARAMETER_DISPLAY:
      return "plugMain(parameter display)";
    case FF_SET_PARAMETER:
      return "plugMain(set parameter)";
    case FF_GET_PARAMETER:
      return "plugMain(get parameter)";
    case FF_GET_PLUGIN_CAPS:
      return "plugMain(plug-in caps)";
    case FF_GET_EXTENDED_INFO:
      return "plugMain(extended info)";
    case FF_GET_PARAMETER_TYPE:
      return "plugMain(parameter type)";
    case FF_GET_INPUT_STATUS:
      return "plugMain(input status)";
    case FF_PROCESS_OPENGL:
      return "plugMain(process OpenGL)";
    case FF_INSTANTIATE_GL:
      return "plugMain(instantiate GL)";
    case FF_DEINSTANTIATE_GL:
      return "plugMain(de-instantiate GL)";
    case FF_SET_TIME:
      return "plugMain(set time)";
    case FF_CONNECT:
      return "plugMain(connect)";
    case FF_DISCONNECT:
      return "plugMain(disconnect)";
    case FF_RESIZE:
      return "plugMain(resize)";
    case FF_GET_NUM_PARAMETER_ELEMENTS:
      return "plugMain(number of option elements)";
    case FF_GET_PARAMETER_USAGE:
      return "plugMain(parameter usage)";
    case FF_GET_PLUGIN_SHORT_NAME:
      return "plugMain(short name)";
    case FF_INITIALISE_V2:
      return "plugMain(initialise)";
    case FF_GET_PARAM_ELEMENT_NAME:
      return "plugMain(option element name)";
    case FF_GET_PARAM_ELEMENT_DEFAULT:
      return "plugMain(option element value)";
    case FF_SET_PARAM_ELEMENT_VALUE:
      return "plugMain(set option element value)";
    case FF_SET_BEAT_INFO:
      return "plugMain(beat info)";
    case FF_SET_HOST_INFO:
      return "plugMain(host info)";
    case FF_SET_SAMPLE_RATE:
      return "plugMain(sample rate)";
    case FF_GET_RANGE:
      return "plugMain(range)";
    case FF_GET_THUMBNAIL:
      return "plugMain(thumbnail)";
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
      return "plugMain(number of file extensions)";
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return "plugMain(file extension)";
    case FF_GET_PARAM_VISIBILITY:
      return "plugMain(parameter visibility)";
    case FF_GET_PARAMETER_EVENTS:
      return "plugMain(parameter events)";
    case FF_GET_NUM_ELEMENT_SEPARATORS:
      return "plugMain(number of element separators)";
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
      return "plugMain(separator element index)";
    case FF_ENABLE_PLUGIN_CAP:
      return "plugMain(enable plug-in cap)";
    case FF_GET_PARAMETER_GROUP:
      return "plugMain(parameter group)";
    case FF_GET_PARAMETER_DISPLAY_NAME:
      return "plugMain(dynamic display name)";
  }
  // The number is left out because a text containing it would have to be built at run time and
  // kept alive.
  return "plugMain(unknown code)";
}

// ---- Plugin -------------------------------------------------------------------------------

Plugin::Plugin(std::shared_ptr<detail::PluginState> state) : state(std::move(state)) {}

// Drops only this object's share of the state; the module is unloaded once the remaining instances
// have dropped theirs.
Plugin::~Plugin() = default;

// Loads the module and connects its log but makes no plugMain call; that starts with Initialise.
// On each failure return the local state is destroyed, which unloads the module and gives back
// what was taken so far.
std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error) {
  auto state = std::make_shared<detail::PluginState>();
  state->path = path;
  std::string reason;
  {
    // Loading a module runs its static initialisers, so a plug-in can already crash here. The
    // inner block ends the scope as soon as loading is over.
    PluginCallScope scope("loading the module");
    state->module = platform::Module::LoadByPath(path, &reason);
  }
  if (!state->module.IsLoaded()) {
    if (error != nullptr) *error = "cannot load plug-in " + path + ": " + reason;
    return nullptr;
  }
  state->plugMain = reinterpret_cast<FFPlugMainFunc>(state->module.Symbol("plugMain"));
  if (state->plugMain == nullptr) {
    if (error != nullptr) *error = path + " does not export plugMain: it is not an FFGL plug-in";
    return nullptr;
  }
  // This export is optional: a plug-in without it loads normally and its log stays unconnected.
  const auto setLogCallback =
      reinterpret_cast<FFSetLogCallbackFunc>(state->module.Symbol("SetLogCallback"));
  if (setLogCallback != nullptr) {
    // A plain function pointer carries no context, so each loaded plug-in needs a callback of its
    // own to find its log. Null means that none is left.
    state->logCallback = BindLogCallback(&state->log);
    if (state->logCallback == nullptr) {
      if (error != nullptr) *error = "too many plug-ins loaded at once to route their logs";
      return nullptr;
    }
    // This call does not go through plugMain, so it needs its own name for the crash report.
    PluginCallScope scope("SetLogCallback");
    setLogCallback(state->logCallback);
  }
  return std::unique_ptr<Plugin>(new Plugin(std::move(state)));
}

// Returns false so that bool methods can write `return Fail(...)`; methods returning a pointer or
// an optional call it and then return their own empty value. Success does not clear the message,
// so read it only after a failure.
bool Plugin::Fail(const std::string& message) {
  lastError = message;
  return false;
}

FFMixed Plugin::Call(uint32_t code, FFMixed input, void* instance) {
  return state->Call(code, input, instance);
}

const std::string& Plugin::Path() const {
  return state->path;
}
const PluginIdentity& Plugin::Identity() const {
  return state->identity;
}
const std::vector<ParameterInfo>& Plugin::Parameters() const {
  return state->parameters;
}
PluginLog& Plugin::Log() {
  return state->log;
}

// Compares names exactly. If two parameters share a name the first one is found, as in
// Instance::Find.
const ParameterInfo* Plugin::FindParameter(const std::string& name) const {
  for (const ParameterInfo& parameter : state->parameters) {
    if (parameter.name == name) return &parameter;
  }
  return nullptr;
}

// Initialises the plug-in, then reads its identity and its whole parameter list, so that later
// lookups by name need no plug-in call. A failing query stops the reading with a message that
// names the call.
bool Plugin::Initialise() {
  if (state->initialised) return true;
  if (Failed(Call(FF_INITIALISE_V2, FFMixedFromUInt(0)))) {
    return Fail(Report(FF_INITIALISE_V2, "returned failure"));
  }
  // Set before the queries below: if one of them fails, the state's destructor still sends the
  // matching de-initialise call.
  state->initialised = true;

  const FFMixed infoResult = Call(FF_GET_INFO, FFMixedFromUInt(0));
  const auto* info = static_cast<const FFPluginInfo*>(infoResult.PointerValue);
  if (info == nullptr || Failed(infoResult)) {
    return Fail(Report(FF_GET_INFO, "returned no info record"));
  }
  const FFMixed extendedResult = Call(FF_GET_EXTENDED_INFO, FFMixedFromUInt(0));
  const auto* extended = static_cast<const FFExtendedInfo*>(extendedResult.PointerValue);
  if (extended == nullptr || Failed(extendedResult)) {
    return Fail(Report(FF_GET_EXTENDED_INFO, "returned no extended info record"));
  }
  PluginIdentity& identity = state->identity;
  // These two are fixed-size fields rather than C strings, so their size bounds the copy.
  identity.id = FixedText(info->id, sizeof(info->id));
  identity.name = FixedText(info->name, sizeof(info->name));
  identity.type = info->type;
  identity.apiMajor = info->apiMajor;
  identity.apiMinor = info->apiMinor;
  identity.pluginMajor = extended->pluginMajor;
  identity.pluginMinor = extended->pluginMinor;
  // A null text is accepted and becomes an empty string; constructing a std::string from null
  // would be undefined behaviour.
  identity.description = extended->description != nullptr ? extended->description : "";
  identity.about = extended->about != nullptr ? extended->about : "";

  const FFMixed countResult = Call(FF_GET_NUM_PARAMETERS, FFMixedFromUInt(0));
  if (Failed(countResult)) {
    return Fail(Report(FF_GET_NUM_PARAMETERS, "returned failure"));
  }
  // Built in a local list and moved into the state only when complete, so a failure halfway never
  // exposes a partial list.
  std::vector<ParameterInfo> parameters(countResult.UIntValue);
  for (uint32_t index = 0; index < parameters.size(); ++index) {
    ParameterInfo& parameter = parameters[index];
    const std::string which = " for parameter " + std::to_string(index);
    parameter.index = index;
    const char* name = AsText(Call(FF_GET_PARAMETER_NAME, FFMixedFromUInt(index)));
    if (name == nullptr) {
      return Fail(Report(FF_GET_PARAMETER_NAME, "returned no name") + which);
    }
    // Copied at once, so the name no longer depends on the plug-in's memory when the next calls
    // are made.
    parameter.name = name;
    const FFMixed typeResult = Call(FF_GET_PARAMETER_TYPE, FFMixedFromUInt(index));
    if (Failed(typeResult)) {
      return Fail(Report(FF_GET_PARAMETER_TYPE, "returned failure") + which);
    }
    // Needed before the default is read: the type decides whether that result is a text pointer or
    // a float.
    parameter.type = typeResult.UIntValue;

    const FFMixed defaultResult = Call(FF_GET_PARAMETER_DEFAULT, FFMixedFromUInt(index));
    if (parameter.IsText()) {
      const char* text = AsText(defaultResult);
      if (text == nullptr) {
        return Fail(Report(FF_GET_PARAMETER_DEFAULT, "returned no text") + which);
      }
      parameter.defaultText = text;
    } else {
      parameter.defaultValue = FloatFromFFMixed(defaultResult);
      // The plug-in writes the limits into this record. A failure is not an error here: it means
      // the parameter declares no range, and rangeMin and rangeMax are left alone.
      FFRangeQuery range{index, 0, 0};
      parameter.hasRange = !Failed(Call(FF_GET_RANGE, FFMixedFromPointer(&range)));
      if (parameter.hasRange) {
        parameter.rangeMin = range.min;
        parameter.rangeMax = range.max;
      }
    }

    // Only option parameters are asked for elements. An element's value is a float of its own and
    // need not equal its position: element 2 may stand for 0.5.
    if (parameter.type == FF_TYPE_OPTION) {
      const FFMixed elementCount = Call(FF_GET_NUM_PARAMETER_ELEMENTS, FFMixedFromUInt(index));
      if (Failed(elementCount)) {
        return Fail(Report(FF_GET_NUM_PARAMETER_ELEMENTS, "returned failure") + which);
      }
      for (uint32_t element = 0; element < elementCount.UIntValue; ++element) {
        // The same query record serves for both the name and the value of the element.
        FFElementQuery query{index, element};
        const char* elementName =
            AsText(Call(FF_GET_PARAM_ELEMENT_NAME, FFMixedFromPointer(&query)));
        if (elementName == nullptr) {
          // Gives, for example, "plugMain(option element name) returned no name for element 2 for
          // parameter 5".
          return Fail(Report(FF_GET_PARAM_ELEMENT_NAME, "returned no name for element ") +
                      std::to_string(element) + which);
        }
        const FFMixed value = Call(FF_GET_PARAM_ELEMENT_DEFAULT, FFMixedFromPointer(&query));
        parameter.elements.push_back({elementName, FloatFromFFMixed(value)});
      }
    }

    // Only file parameters are asked for extensions; a count of 0 leaves the list empty.
    if (parameter.type == FF_TYPE_FILE) {
      const FFMixed extensionCount =
          Call(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, FFMixedFromUInt(index));
      if (Failed(extensionCount)) {
        return Fail(Report(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, "returned failure") + which);
      }
      for (uint32_t extension = 0; extension < extensionCount.UIntValue; ++extension) {
        FFExtensionQuery query{index, extension};
        const char* text =
            AsText(Call(FF_GET_FILE_PARAMETER_EXTENSION, FFMixedFromPointer(&query)));
        if (text == nullptr) {
          return Fail(Report(FF_GET_FILE_PARAMETER_EXTENSION, "returned no text for extension ") +
                      std::to_string(extension) + which);
        }
        parameter.fileExtensions.push_back(text);
      }
    }
  }
  state->parameters = std::move(parameters);
  return true;
}

bool Plugin::Deinitialise() {
  if (!state->initialised) return true;
  // Instances hold handles made by the plug-in, which must be given back before it is
  // de-initialised.
  if (state->liveInstances > 0) {
    return Fail("cannot de-initialise while " + std::to_string(state->liveInstances) +
                " instance(s) live");
  }
  // Cleared before the call, so that the state's destructor does not de-initialise a second time
  // even when this call reports failure.
  state->initialised = false;
  if (Failed(Call(FF_DEINITIALISE, FFMixedFromUInt(0)))) {
    return Fail(Report(FF_DEINITIALISE, "returned failure"));
  }
  return true;
}

// Asks twice: with a null pixel pointer the plug-in only fills in the size, then with a buffer of
// that size it copies the pixels. Needs no instance.
std::optional<Picture> Plugin::Thumbnail() {
  FFThumbnailQuery query{0, 0, nullptr};
  if (Failed(Call(FF_GET_THUMBNAIL, FFMixedFromPointer(&query)))) {
    Fail(Report(FF_GET_THUMBNAIL, "returned failure: no thumbnail"));
    return std::nullopt;
  }
  // Checked before allocating, since the size comes from the plug-in. At the limit, 16384 x 16384
  // values of 4 bytes already take 1 GiB.
  if (query.width == 0 || query.height == 0 || query.width > 16384 || query.height > 16384) {
    Fail(Report(FF_GET_THUMBNAIL, "gave an unusable size ") + std::to_string(query.width) + "x" +
         std::to_string(query.height));
    return std::nullopt;
  }
  // Kept apart from the query, which the plug-in can write to again during the second call.
  const uint32_t width = query.width;
  const uint32_t height = query.height;
  std::vector<uint32_t> values(static_cast<size_t>(width) * height);
  query.pixels = values.data();
  // The buffer was sized for the first answer, so a different size the second time makes the
  // pixels unusable.
  if (Failed(Call(FF_GET_THUMBNAIL, FFMixedFromPointer(&query))) || query.width != width ||
      query.height != height) {
    Fail(Report(FF_GET_THUMBNAIL, "failed to copy the pixels"));
    return std::nullopt;
  }
  // Each pixel is one value packed 0xRRGGBBAA, whatever the byte order of the machine.
  Picture picture{width, height, std::vector<uint8_t>(values.size() * 4)};
  // Shifting, unlike copying memory, does not depend on byte order: 0x11223344 gives the bytes 11,
  // 22, 33, 44 on every machine.
  for (size_t i = 0; i < values.size(); ++i) {
    picture.rgba[i * 4 + 0] = static_cast<uint8_t>(values[i] >> 24);
    picture.rgba[i * 4 + 1] = static_cast<uint8_t>(values[i] >> 16);
    picture.rgba[i * 4 + 2] = static_cast<uint8_t>(values[i] >> 8);
    picture.rgba[i * 4 + 3] = static_cast<uint8_t>(values[i]);
  }
  return picture;
}

// Makes the offscreen target first and then the plug-in's instance. A GL context must be current,
// and the plug-in initialised.
std::unique_ptr<Instance> Plugin::Instantiate(uint32_t width, uint32_t height) {
  if (!state->initialised) {
    Fail("the plug-in is not initialised");
    return nullptr;
  }
  // Starts with a null handle, so on the failure returns below its destructor frees the target
  // without sending a de-instantiate call for something that was never created.
  std::unique_ptr<Instance> instance(new Instance(state, nullptr));
  if (!instance->target.Create(width, height)) {
    Fail("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
         " offscreen target (is the host's GL context current?)");
    return nullptr;
  }
  // The plug-in finds the instance's own framebuffer and viewport in place while it sets up its GL
  // objects.
  instance->target.Bind();
  FFViewport viewport{0, 0, width, height};
  const FFMixed result = Call(FF_INSTANTIATE_GL, FFMixedFromPointer(&viewport));
  if (result.PointerValue == nullptr || Failed(result)) {
    Fail(Report(FF_INSTANTIATE_GL, "returned failure"));
    return nullptr;
  }
  // Set together with the live count: a non-null handle means this instance is counted, and
  // Deinstantiate undoes both.
  instance->handle = result.PointerValue;
  ++state->liveInstances;
  return instance;
}

// ---- Instance -----------------------------------------------------------------------------

Instance::Instance(std::shared_ptr<detail::PluginState> state, void* handle)
    : state(std::move(state)), handle(handle) {}

// Covers instances that were not de-instantiated explicitly; after an explicit call this does
// nothing. A failure cannot be reported from here, and the GL context must still be current.
Instance::~Instance() {
  Deinstantiate();
}

bool Instance::Fail(const std::string& message) {
  lastError = message;
  return false;
}

bool Instance::Deinstantiate() {
  if (handle == nullptr) return true;
  // The plug-in frees its GL objects with this instance's framebuffer bound, not that of another
  // instance used in between.
  target.Bind();
  void* const gone = handle;
  // Handle and count are given up before the call, so a plug-in that reports failure is not called
  // again by the destructor and does not block Deinitialise.
  handle = nullptr;
  --state->liveInstances;
  if (Failed(state->Call(FF_DEINSTANTIATE_GL, FFMixedFromUInt(0), gone))) {
    return Fail(Report(FF_DEINSTANTIATE_GL, "returned failure"));
  }
  return true;
}

// Shared gate of the parameter methods: checks that the instance is live, finds the name and
// matches the kind. Travel::Value refuses text kinds, Travel::Text refuses all others, and
// Travel::Any accepts both. On null the reason is already in lastError.
const ParameterInfo* Instance::Find(const std::string& name, Travel travel) {
  if (handle == nullptr) {
    Fail("the instance is de-instantiated");
    return nullptr;
  }
  for (const ParameterInfo& parameter : state->parameters) {
    if (parameter.name != name) continue;
    if (travel == Travel::Value && parameter.IsText()) {
      Fail(Quoted(name) + " is a " + ParameterKindName(parameter.type) +
           " parameter: it takes a text, not a value");
      return nullptr;
    }
    if (travel == Travel::Text && !parameter.IsText()) {
      Fail(Quoted(name) + " is a " + ParameterKindName(parameter.type) +
           " parameter: it takes a value, not a text");
      return nullptr;
    }
    return &parameter;
  }
  Fail("the plug-in has no parameter named " + Quoted(name));
  return nullptr;
}

bool Instance::SetValue(const std::string& name, float value) {
  return Set(name, Travel::Value, FFMixedFromFloat(value));
}

bool Instance::SetText(const std::string& name, const std::string& text) {
  // The pointer is the caller's string and is promised only for the duration of the call; a
  // plug-in that wants to keep the text has to copy it.
  return Set(name, Travel::Text, FFMixedFromPointer(text.c_str()));
}

bool Instance::Set(const std::string& name, Travel travel, FFMixed value) {
  const ParameterInfo* parameter = Find(name, travel);
  if (parameter == nullptr) return false;
  // Lives on the stack, so the plug-in may read it only while the call runs.
  FFSetParameter set{parameter->index, value};
  if (Failed(state->Call(FF_SET_PARAMETER, FFMixedFromPointer(&set), handle))) {
    return Fail(Report(FF_SET_PARAMETER, "returned failure for ") + Quoted(name));
  }
  return true;
}

std::optional<float> Instance::Value(const std::string& name) {
  const ParameterInfo* parameter = Find(name, Travel::Value);
  if (parameter == nullptr) return std::nullopt;
  return FloatFromFFMixed(state->Call(FF_GET_PARAMETER, FFMixedFromUInt(parameter->index), handle));
}

std::optional<std::string> Instance::Text(const std::string& name) {
  const ParameterInfo* parameter = Find(name, Travel::Text);
  if (parameter == nullptr) return std::nullopt;
  const char* text =
      AsText(state->Call(FF_GET_PARAMETER, FFMixedFromUInt(parameter->index), handle));
  if (text == nullptr) {
    Fail(Report(FF_GET_PARAMETER, "returned no text for ") + Quoted(name));
    return std::nullopt;
  }
  // The copy lets the caller keep the text after later calls to the plug-in.
  return std::string(text);
}

std::optional<std::string> Instance::DisplayText(const std::string& name) {
  // Both kinds are accepted: a display text is asked for in the same way for numbers and for
  // texts.
  const ParameterInfo* parameter = Find(name, Travel::Any);
  if (parameter == nullptr) return std::nullopt;
  const char* text =
      AsText(state->Call(FF_GET_PARAMETER_DISPLAY, FFMixedFromUInt(parameter->index), handle));
  if (text == nullptr) {
    Fail(Report(FF_GET_PARAMETER_DISPLAY, "returned no text for ") + Quoted(name));
    return std::nullopt;
  }
  return std::string(text);
}

// Replaces the target and then tells the plug-in the new size. The earlier picture is lost, and
// the framebuffer name may change, which is why ProcessFrame passes the current one each time.
bool Instance::Resize(uint32_t width, uint32_t height) {
  if (handle == nullptr) return Fail("the instance is de-instantiated");
  if (!target.Create(width, height)) {
    return Fail("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                " offscreen target");
  }
  // The new framebuffer and its viewport are in place before the plug-in reacts to the size.
  target.Bind();
  FFViewport viewport{0, 0, width, height};
  if (Failed(state->Call(FF_RESIZE, FFMixedFromPointer(&viewport), handle))) {
    return Fail(Report(FF_RESIZE, "returned failure"));
  }
  return true;
}

bool Instance::ProcessFrame() {
  if (handle == nullptr) return Fail("the instance is de-instantiated");
  // Bound again for every frame, because the previous frame or another instance may have left a
  // different framebuffer or viewport.
  target.Bind();
  // No input textures are passed: the count is 0 and the list null.
  FFFrame frame{0, nullptr, target.Framebuffer()};
  if (Failed(state->Call(FF_PROCESS_OPENGL, FFMixedFromPointer(&frame), handle))) {
    return Fail(Report(FF_PROCESS_OPENGL, "returned failure"));
  }
  return true;
}

// Asks twice, like Thumbnail: a null array gets the number of events, then an array of that length
// is filled.
std::optional<std::vector<FFParamEvent>> Instance::TakeParameterEvents() {
  if (handle == nullptr) {
    Fail("the instance is de-instantiated");
    return std::nullopt;
  }
  FFParamEventsQuery query{0, nullptr};
  if (Failed(state->Call(FF_GET_PARAMETER_EVENTS, FFMixedFromPointer(&query), handle))) {
    Fail(Report(FF_GET_PARAMETER_EVENTS, "returned failure"));
    return std::nullopt;
  }
  std::vector<FFParamEvent> events(query.numEvents);
  // With nothing pending the second call is skipped.
  if (events.empty()) return events;
  query.events = events.data();
  if (Failed(state->Call(FF_GET_PARAMETER_EVENTS, FFMixedFromPointer(&query), handle))) {
    Fail(Report(FF_GET_PARAMETER_EVENTS, "returned failure"));
    return std::nullopt;
  }
  // The second call may deliver fewer events than announced: 3 announced and 2 delivered leaves 2.
  // A larger number is ignored, since the array holds only the announced count.
  if (query.numEvents < events.size()) events.resize(query.numEvents);
  return events;
}

// Reads the host's own target without calling the plug-in, so it shows what the last frame left
// there, with the top row first.
Picture Instance::ReadOutput() const {
  return Picture{target.Width(), target.Height(), target.ReadTopDown()};
}

}  // namespace host
