// plugMain: turns the host's function codes into calls on the module's registered plug-in.
// Nothing thrown inside a plug-in crosses this boundary; it becomes the failure result.
#include <cstring>
#include <memory>

#include "CFFGLPlugin.h"
#include "CFFGLPluginInfo.h"
#include "FFGLExports.h"
#include "FFGLGl.h"
#include "FFMixedValues.h"

namespace {

// ---- Results --------------------------------------------------------------------------------

FFMixed Fail() {
  return FFMixedFromUInt(FF_FAIL);
}

FFMixed Success() {
  return FFMixedFromUInt(FF_SUCCESS);
}

FFMixed BoolResult(bool value) {
  return FFMixedFromUInt(value ? FF_TRUE : FF_FALSE);
}

// A missing text is reported as the failure value, as for every other failed query.
FFMixed TextResult(const char* text) {
  return text ? FFMixedFromPointer(text) : Fail();
}

// An unchecked cast: the record type must be the one that belongs to the function code. Null
// passes through, so the receiving handler has to test for it.
template <typename Record>
Record* InputRecord(FFMixed input) {
  return static_cast<Record*>(input.PointerValue);
}

// ---- Module state ---------------------------------------------------------------------------

// A function-local static is built at the first host call, after every module-level object,
// so it is destroyed before them when the module unloads without a de-initialise.
std::unique_ptr<CFFGLPlugin>& PrototypeSlot() {
  // Handing out the slot itself, not the plug-in, lets FF_DEINITIALISE empty it and a later query
  // fill it again.
  static std::unique_ptr<CFFGLPlugin> prototype;
  return prototype;
}

// Gives null when no plug-in is registered or it has no factory. The caller owns the raw pointer
// and must wrap it at once.
CFFGLPlugin* CreatePlugin() {
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  return info && info->Factory() ? info->Factory()() : nullptr;
}

// The instance that answers parameter queries before (and besides) any host instance.
CFFGLPlugin* Prototype() {
  std::unique_ptr<CFFGLPlugin>& prototype = PrototypeSlot();
  // Built on first need, so a query works before FF_INITIALISE_V2, and one that follows
  // FF_DEINITIALISE builds a new prototype.
  if (!prototype) prototype.reset(CreatePlugin());
  return prototype.get();
}

// The record lives inside the prototype, so it and the text pointers taken from it are valid only
// until FF_DEINITIALISE destroys that object.
const FFParamRecord* PrototypeParam(uint32_t index) {
  CFFGLPlugin* prototype = Prototype();
  return prototype ? prototype->FindParam(index) : nullptr;
}

// GLEW loads the entry points once per process; a failure is remembered for every later call.
bool GlewReady() {
  // The initialiser runs once, and glewInit needs a current GL context. A first call without one
  // therefore makes every later instantiation fail too.
  static const bool ready = [] {
    // Must be set before glewInit, which reads it when deciding which entry points to load; core
    // profile contexts can otherwise miss some.
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
  }();
  return ready;
}

// ---- Instance lifecycle ---------------------------------------------------------------------

// Every parameter gets its declared default in index order, as the host expects.
bool ApplyDefaults(CFFGLPlugin& plugin) {
  // The loop holds a reference into the plug-in's own parameter vector, so a setter called here
  // must not declare parameters: growing the vector would invalidate it.
  for (const FFParamRecord& record : plugin.Params()) {
    const FFResult result = IsTextKind(record.type)
                                ? plugin.SetTextParameter(record.index, record.defaultText.c_str())
                                : plugin.SetFloatParameter(record.index, record.defaultValue);
    // The first refusal ends the loop and makes InstantiateGL fail, so a plug-in must accept its
    // own declared defaults.
    if (result != FF_SUCCESS) return false;
  }
  return true;
}

// Catching here rather than in plugMain lets InstantiateGL treat a throw like a returned failure
// and still call DeInitGL.
FFResult InitGLGuarded(CFFGLPlugin& plugin, const FFViewport* viewport) {
  try {
    return plugin.InitGL(viewport);
  } catch (...) {
    return FF_FAIL;
  }
}

// Builds an instance in a fixed order: construct, apply defaults, load GL, store the viewport,
// InitGL. The unique_ptr deletes the plug-in on each failing path, and the host gets a pointer
// only after InitGL succeeds.
FFMixed InstantiateGL(const FFViewport* viewport) {
  if (!viewport) return Fail();
  Prototype();
  std::unique_ptr<CFFGLPlugin> plugin(CreatePlugin());
  // Evaluated left to right, so the parameter setters run before GLEW is known to be ready and
  // must not rely on GL calls. A failure here skips DeInitGL, because InitGL has not run yet.
  if (!plugin || !ApplyDefaults(*plugin) || !GlewReady()) return Fail();
  // Stored ahead of InitGL so that the plug-in's current viewport is already set while it creates
  // its resources.
  plugin->SetCurrentViewport(*viewport);
  if (InitGLGuarded(*plugin, viewport) != FF_SUCCESS) {
    // Runs after a failed or throwing InitGL, so DeInitGL has to cope with resources that were
    // only partly created.
    plugin->DeInitGL();
    return Fail();
  }
  // Ownership passes to the host, which returns the pointer as `instance` and ends its life with
  // FF_DEINSTANTIATE_GL.
  return FFMixedFromPointer(plugin.release());
}

FFMixed DeInstantiateGL(CFFGLPlugin* plugin) {
  // Ownership is taken before DeInitGL so that the object is deleted even if that call throws. The
  // host's pointer is dead afterwards whatever the result.
  std::unique_ptr<CFFGLPlugin> owned(plugin);
  owned->DeInitGL();
  return Success();
}

FFMixed ProcessOpenGL(CFFGLPlugin& plugin, const FFFrame* frame) {
  if (!frame) return Fail();
  // A host that never sends FF_CONNECT is connected by its first frame. If Connect fails, the flag
  // stays false and the next frame tries again.
  if (!plugin.IsConnected()) {
    if (plugin.Connect() != FF_SUCCESS) return Fail();
    plugin.SetConnected(true);
  }
  return FFMixedFromUInt(plugin.ProcessOpenGL(frame));
}

// A repeated connect reports success without reaching the plug-in, so its Connect runs once per
// connected period, whether started here or by a frame.
FFMixed Connect(CFFGLPlugin& plugin) {
  if (plugin.IsConnected()) return Success();
  const FFResult result = plugin.Connect();
  if (result == FF_SUCCESS) plugin.SetConnected(true);
  return FFMixedFromUInt(result);
}

FFMixed Disconnect(CFFGLPlugin& plugin) {
  if (!plugin.IsConnected()) return Success();
  // Cleared before the call, so the instance counts as disconnected even if Disconnect fails or
  // throws, and the next frame connects it again.
  plugin.SetConnected(false);
  return FFMixedFromUInt(plugin.Disconnect());
}

// ---- Module calls ---------------------------------------------------------------------------

FFMixed PluginCaps(uint32_t cap) {
  switch (cap) {
    case FF_CAP_SET_TIME:
      return BoolResult(true);
    case FF_CAP_MIN_INPUTS:
    case FF_CAP_MAX_INPUTS: {
      // The input limits are set on a plug-in object, not in its registration, so answering takes
      // a prototype.
      CFFGLPlugin* prototype = Prototype();
      if (!prototype) return Fail();
      return FFMixedFromUInt(cap == FF_CAP_MIN_INPUTS ? prototype->GetMinInputs()
                                                      : prototype->GetMaxInputs());
    }
    default:
      return BoolResult(false);
  }
}

FFMixed Thumbnail(FFThumbnailQuery* query) {
  const CFFGLThumbnailInfo* thumbnail = CFFGLThumbnailInfo::Registered();
  if (!thumbnail || !query) return Fail();
  const size_t count = static_cast<size_t>(thumbnail->Width()) * thumbnail->Height();
  // The copy below reads `count` pixels of four bytes, so the stored image must match its stated
  // size: 160 x 120 needs 19200 pixels, or 76800 bytes.
  if (thumbnail->Pixels().size() != count) return Fail();
  query->width = thumbnail->Width();
  query->height = thumbnail->Height();
  // Null pixels make this a size query, which lets the host ask first, allocate, and then call
  // again for the image.
  if (query->pixels) std::memcpy(query->pixels, thumbnail->Pixels().data(), count * 4);
  return Success();
}

// ---- Parameter queries (answered by the prototype) ------------------------------------------

FFMixed ParameterDefault(uint32_t index) {
  const FFParamRecord* record = PrototypeParam(index);
  if (!record) return Fail();
  return IsTextKind(record->type) ? FFMixedFromPointer(record->defaultText.c_str())
                                  : FFMixedFromFloat(record->defaultValue);
}

// Elements are numbered from 0, so three elements accept 0 to 2. A record without elements refuses
// every number, which covers kinds that declare none.
const FFParamElement* PrototypeElement(const FFElementQuery* query) {
  if (!query) return nullptr;
  const FFParamRecord* record = PrototypeParam(query->param);
  if (!record || query->element >= record->elements.size()) return nullptr;
  return &record->elements[query->element];
}

FFMixed Range(FFRangeQuery* query) {
  // A null query and an unknown index both end as a null record, so the single test below handles
  // both.
  const FFParamRecord* record = query ? PrototypeParam(query->param) : nullptr;
  if (!record) return Fail();
  query->min = record->minValue;
  query->max = record->maxValue;
  return Success();
}

FFMixed FileExtension(const FFExtensionQuery* query) {
  const FFParamRecord* record = query ? PrototypeParam(query->param) : nullptr;
  if (!record || query->extension >= record->extensions.size()) return Fail();
  return FFMixedFromPointer(record->extensions[query->extension].c_str());
}

// Copies like strncpy: at most maxToWrite bytes, NUL-padded, no terminator when cut.
FFMixed CopyText(FFTextBuffer& buffer, const std::string& text) {
  // A null address is accepted when the capacity is 0, since nothing is written then.
  if (!buffer.address && buffer.maxToWrite > 0) return Fail();
  // "Glow" with a capacity of 16 gives four letters and twelve NULs; with a capacity of 3 it gives
  // "Glo" and no NUL.
  if (buffer.maxToWrite > 0) std::strncpy(buffer.address, text.c_str(), buffer.maxToWrite);
  return Success();
}

// Parameters are not grouped: every group name is empty.
FFMixed ParameterGroup(FFParamTextQuery* query) {
  if (!query || !PrototypeParam(query->param)) return Fail();
  return CopyText(query->text, std::string());
}

// ---- Instance calls -------------------------------------------------------------------------

FFMixed SetParameter(CFFGLPlugin& plugin, const FFSetParameter* set) {
  // The declared kind must be known before the value is read: it decides whether the union holds a
  // pointer or float bits, and a wrong choice would treat a number as an address.
  const FFParamRecord* record = set ? plugin.FindParam(set->index) : nullptr;
  if (!record) return Fail();
  if (IsTextKind(record->type)) {
    // A null text reaches the plug-in, which takes it as "".
    const char* text = static_cast<const char*>(set->value.PointerValue);
    return FFMixedFromUInt(plugin.SetTextParameter(set->index, text));
  }
  return FFMixedFromUInt(plugin.SetFloatParameter(set->index, FloatFromFFMixed(set->value)));
}

FFMixed GetParameter(CFFGLPlugin& plugin, uint32_t index) {
  const FFParamRecord* record = plugin.FindParam(index);
  if (!record) return Fail();
  return IsTextKind(record->type) ? TextResult(plugin.GetTextParameter(index))
                                  : FFMixedFromFloat(plugin.GetFloatParameter(index));
}

// Changes the element in this instance's record only. FF_GET_PARAM_ELEMENT_DEFAULT reads the
// prototype, so it keeps reporting the declared value.
FFMixed SetElementValue(CFFGLPlugin& plugin, const FFSetElementValue* set) {
  FFParamRecord* record = set ? plugin.FindParam(set->param) : nullptr;
  if (!record || set->element >= record->elements.size()) return Fail();
  record->elements[set->element].value = FloatFromFFMixed(set->value);
  return Success();
}

FFMixed ParameterEvents(CFFGLPlugin& plugin, FFParamEventsQuery* query) {
  if (!query) return Fail();
  // The old `numEvents` is read as the capacity before the result replaces it. With five events
  // pending and room for three, it becomes 3 and two stay for the next call.
  query->numEvents = query->events ? plugin.TakeParamEvents(query->events, query->numEvents)
                                   : plugin.PendingEventCount();
  return Success();
}

FFMixed DisplayName(CFFGLPlugin& plugin, FFParamTextQuery* query) {
  const FFParamRecord* record = query ? plugin.FindParam(query->param) : nullptr;
  if (!record) return Fail();
  return CopyText(query->text, record->name);
}

FFMixed InputStatus(CFFGLPlugin& plugin, uint32_t input) {
  // Tells whether the input number exists, not whether a texture is attached: with a maximum of 2,
  // inputs 0 and 1 give 1 and input 2 fails.
  return input < plugin.GetMaxInputs() ? FFMixedFromUInt(1) : Fail();
}

// Calls that need a host instance; `plugin` is never null here.
FFMixed DispatchInstance(uint32_t code, FFMixed input, CFFGLPlugin& plugin) {
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
      return TextResult(plugin.GetParameterDisplay(input.UIntValue));
    case FF_SET_PARAMETER:
      return SetParameter(plugin, InputRecord<const FFSetParameter>(input));
    case FF_GET_PARAMETER:
      return GetParameter(plugin, input.UIntValue);
    case FF_GET_INPUT_STATUS:
      return InputStatus(plugin, input.UIntValue);
    case FF_PROCESS_OPENGL:
      return ProcessOpenGL(plugin, InputRecord<const FFFrame>(input));
    case FF_DEINSTANTIATE_GL:
      // The reference is dangling once this returns, so nothing may use `plugin` afterwards.
      return DeInstantiateGL(&plugin);
    case FF_SET_TIME: {
      // The time is a double, so it arrives by address instead of in the 32-bit number.
      const double* seconds = InputRecord<const double>(input);
      return seconds ? FFMixedFromUInt(plugin.SetTime(*seconds)) : Fail();
    }
    case FF_CONNECT:
      return Connect(plugin);
    case FF_DISCONNECT:
      return Disconnect(plugin);
    case FF_RESIZE: {
      const FFViewport* viewport = InputRecord<const FFViewport>(input);
      if (!viewport) return Fail();
      plugin.SetCurrentViewport(*viewport);
      return Success();
    }
    case FF_SET_PARAM_ELEMENT_VALUE:
      return SetElementValue(plugin, InputRecord<const FFSetElementValue>(input));
    case FF_GET_PARAMETER_EVENTS:
      return ParameterEvents(plugin, InputRecord<FFParamEventsQuery>(input));
    case FF_GET_PARAMETER_DISPLAY_NAME:
      return DisplayName(plugin, InputRecord<FFParamTextQuery>(input));
    default:
      return Fail();
  }
}

// Must list the same codes as the switch in DispatchInstance. A code added only there would never
// reach it and would end in Dispatch's default failure.
bool NeedsInstance(uint32_t code) {
  switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_PARAM_ELEMENT_VALUE:
    case FF_GET_PARAMETER_EVENTS:
    case FF_GET_PARAMETER_DISPLAY_NAME:
      return true;
    default:
      return false;
  }
}

// Splits the calls in two: those on a host instance, refused when it is null, and those answered
// from the registration or the prototype. An instance must be a pointer that InstantiateGL
// returned, because the cast cannot check it.
FFMixed Dispatch(uint32_t code, FFMixed input, void* instance) {
  if (NeedsInstance(code)) {
    if (!instance) return Fail();
    return DispatchInstance(code, input, *static_cast<CFFGLPlugin*>(instance));
  }
  const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
  switch (code) {
    case FF_GET_INFO:
      return info ? FFMixedFromPointer(info->Info()) : Fail();
    case FF_GET_EXTENDED_INFO:
      return info ? FFMixedFromPointer(info->ExtendedInfo()) : Fail();
    case FF_INITIALISE_V2:
      return Prototype() ? Success() : Fail();
    case FF_DEINITIALISE:
      // Ends the validity of names, defaults and extensions handed out as pointers into the
      // prototype. Host instances are separate objects and stay alive.
      PrototypeSlot().reset();
      return Success();
    case FF_INSTANTIATE_GL:
      return InstantiateGL(InputRecord<const FFViewport>(input));
    case FF_GET_PLUGIN_CAPS:
      return PluginCaps(input.UIntValue);
    case FF_GET_THUMBNAIL:
      return Thumbnail(InputRecord<FFThumbnailQuery>(input));
    case FF_GET_NUM_PARAMETERS: {
      CFFGLPlugin* prototype = Prototype();
      return prototype ? FFMixedFromUInt(prototype->GetNumParams()) : Fail();
    }
    case FF_GET_PARAMETER_NAME: {
      const FFParamRecord* record = PrototypeParam(input.UIntValue);
      return record ? FFMixedFromPointer(record->name.c_str()) : Fail();
    }
    case FF_GET_PARAMETER_DEFAULT:
      return ParameterDefault(input.UIntValue);
    case FF_GET_PARAMETER_TYPE: {
      const FFParamRecord* record = PrototypeParam(input.UIntValue);
      return record ? FFMixedFromUInt(record->type) : Fail();
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
      const FFParamRecord* record = PrototypeParam(input.UIntValue);
      return record ? FFMixedFromUInt(static_cast<uint32_t>(record->elements.size())) : Fail();
    }
    case FF_GET_PARAM_ELEMENT_NAME: {
      const FFParamElement* element = PrototypeElement(InputRecord<const FFElementQuery>(input));
      return element ? FFMixedFromPointer(element->name.c_str()) : Fail();
    }
    case FF_GET_PARAM_ELEMENT_DEFAULT: {
      const FFParamElement* element = PrototypeElement(InputRecord<const FFElementQuery>(input));
      return element ? FFMixedFromFloat(element->value) : Fail();
    }
    case FF_GET_PARAMETER_USAGE:
      // Known parameters all report usage 0; the lookup serves only to make an unknown index fail.
      return PrototypeParam(input.UIntValue) ? FFMixedFromUInt(0) : Fail();
    case FF_GET_PLUGIN_SHORT_NAME:
      // A null pointer, not the failure value: the call is answered, but there is no short name.
      return FFMixedFromPointer(nullptr);
    case FF_SET_BEAT_INFO:
    // Acknowledged without reading the input, so the data does not reach the plug-in.
    case FF_SET_HOST_INFO:
    case FF_SET_SAMPLE_RATE:
      return Success();
    case FF_GET_RANGE:
      return Range(InputRecord<FFRangeQuery>(input));
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
      const FFParamRecord* record = PrototypeParam(input.UIntValue);
      return record ? FFMixedFromUInt(static_cast<uint32_t>(record->extensions.size())) : Fail();
    }
    case FF_GET_FILE_PARAMETER_EXTENSION:
      return FileExtension(InputRecord<const FFExtensionQuery>(input));
    case FF_GET_PARAM_VISIBILITY: {
      // Works with or without an instance, which is why NeedsInstance leaves this code out. Every
      // declared parameter is reported visible.
      CFFGLPlugin* plugin = instance ? static_cast<CFFGLPlugin*>(instance) : Prototype();
      return plugin && plugin->FindParam(input.UIntValue) ? BoolResult(true) : Fail();
    }
    case FF_GET_NUM_ELEMENT_SEPARATORS:
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
      return FFMixedFromUInt(0);
    case FF_GET_PARAMETER_GROUP:
      return ParameterGroup(InputRecord<FFParamTextQuery>(input));
    default:
      // Retired FreeFrame 1 calls, FF_ENABLE_PLUGIN_CAP (no cap can be enabled) and unknown codes.
      return Fail();
  }
}

}  // namespace

// The host's single entry point. The catch-all is needed because the host's side of this C
// interface cannot be expected to handle a C++ exception; a throw from a constructor, setter or
// frame therefore ends as FF_FAIL.
FF_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, void* instance) {
  try {
    return Dispatch(code, input, instance);
  } catch (...) {
    return Fail();
  }
}
