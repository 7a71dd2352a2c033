// A minimal FFGL source plug-in written straight against the ABI, for the host's own tests:
// six parameters of the kinds the host treats differently, a 3 x 2 thumbnail, log lines at
// each step, a clamped parameter that raises a value event, and switches that make process
// OpenGL fail or crash.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ffgl/FFGLAbi.h"
#include "ffgl/FFMixedValues.h"

namespace {

enum Parameter : uint32_t {
  kRed,
  kMode,
  kClip,
  kCount,
  kFailProcess,
  kCrashProcess,
  kParameterCount
};

struct Declaration {
  const char* name;
  uint32_t type;
  float defaultValue;
};

constexpr Declaration kParameters[kParameterCount] = {
    {"Red", FF_TYPE_STANDARD, 0.25f},     {"Mode", FF_TYPE_OPTION, 1.0f},
    {"Clip", FF_TYPE_FILE, 0.0f},         {"Count", FF_TYPE_INTEGER, 3.0f},
    {"Fail Process", FF_TYPE_BOOLEAN, 0}, {"Crash Process", FF_TYPE_BOOLEAN, 0},
};
constexpr char kDefaultClip[] = "none.txt";
const char* const kModeNames[] = {"Low", "High"};
const char* const kClipExtensions[] = {"txt", "pdf"};
constexpr float kCountMax = 10.0f;

FFPluginInfo info = {2, 1, {'P', 'R', 'B', '1'}, "Host Probe", FF_SOURCE};
FFExtendedInfo extendedInfo = {1, 0, "Probe for the host tests", "Test fixture", 0, nullptr};
// 0xRRGGBBAA values, row 0 at the top.
const uint32_t kThumbnail[6] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu,
                                0x10203040u, 0xFFFFFFFFu, 0x00000000u};

FFLogCallback logCallback = nullptr;

void Log(const std::string& text) {
  if (logCallback == nullptr) return;
  std::string line = text;
  logCallback(&line[0]);
}

struct Instance {
  float values[kParameterCount] = {};
  std::string clip = kDefaultClip;
  uint64_t pendingFlags[kParameterCount] = {};
  FFViewport viewport{};
  uint64_t frames = 0;
  char display[64] = {};
};

const FFMixed kFail = FFMixedFromUInt(FF_FAIL);
const FFMixed kSuccess = FFMixedFromUInt(FF_SUCCESS);

FFMixed Set(Instance* instance, const FFSetParameter* set) {
  if (set->index >= kParameterCount) return kFail;
  if (set->index == kClip) {
    instance->clip = static_cast<const char*>(set->value.PointerValue);
    Log("Probe: Clip set to " + instance->clip + ".");
    return kSuccess;
  }
  float value = FloatFromFFMixed(set->value);
  if (set->index == kCount && value > kCountMax) {
    value = kCountMax;
    instance->pendingFlags[kCount] |= FF_EVENT_FLAG_VALUE;
  }
  instance->values[set->index] = value;
  return kSuccess;
}

FFMixed Process(Instance* instance, const FFFrame* frame) {
  if (instance->values[kFailProcess] > 0.5f) return kFail;
  if (instance->values[kCrashProcess] > 0.5f) {
    // A store to an unmapped page: a real access violation, which the sanitizers let happen.
    volatile uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
  }
  if (frame == nullptr || frame->hostFbo == 0) return kFail;
  if (instance->frames++ == 0) Log("Probe: first frame.");
  const FFViewport& viewport = instance->viewport;
  glClearColor(instance->values[kRed], 0.5f, instance->values[kMode], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A white band over the top quarter shows which way up the host reads the picture.
  const GLsizei band = static_cast<GLsizei>(viewport.height / 4);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, static_cast<GLint>(viewport.height) - band, static_cast<GLsizei>(viewport.width),
            band);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  return kSuccess;
}

FFMixed TakeEvents(Instance* instance, FFParamEventsQuery* query) {
  uint32_t pending = 0;
  for (uint64_t flags : instance->pendingFlags) pending += flags != 0 ? 1 : 0;
  if (query->events == nullptr) {
    query->numEvents = pending;
    return kSuccess;
  }
  uint32_t written = 0;
  for (uint32_t index = 0; index < kParameterCount && written < query->numEvents; ++index) {
    if (instance->pendingFlags[index] == 0) continue;
    query->events[written++] = {index, instance->pendingFlags[index]};
    instance->pendingFlags[index] = 0;
  }
  query->numEvents = written;
  return kSuccess;
}

FFMixed Dispatch(uint32_t code, FFMixed input, Instance* instance) {
  const uint32_t index = input.UIntValue;
  switch (code) {
    case FF_GET_INFO:
      return FFMixedFromPointer(&info);
    case FF_GET_EXTENDED_INFO:
      return FFMixedFromPointer(&extendedInfo);
    case FF_INITIALISE_V2:
      Log("Probe: initialised.");
      return kSuccess;
    case FF_DEINITIALISE:
      return kSuccess;
    case FF_GET_NUM_PARAMETERS:
      return FFMixedFromUInt(kParameterCount);
    case FF_GET_PARAMETER_NAME:
      return index < kParameterCount ? FFMixedFromPointer(kParameters[index].name) : kFail;
    case FF_GET_PARAMETER_TYPE:
      return index < kParameterCount ? FFMixedFromUInt(kParameters[index].type) : kFail;
    case FF_GET_PARAMETER_DEFAULT:
      if (index == kClip) return FFMixedFromPointer(kDefaultClip);
      return index < kParameterCount ? FFMixedFromFloat(kParameters[index].defaultValue) : kFail;
    case FF_GET_RANGE: {
      auto* range = static_cast<FFRangeQuery*>(input.PointerValue);
      if (range->param == kRed) {
        range->min = 0;
        range->max = 1;
      } else if (range->param == kCount) {
        range->min = 1;
        range->max = kCountMax;
      } else {
        return kFail;
      }
      return kSuccess;
    }
    case FF_GET_NUM_PARAMETER_ELEMENTS:
      return FFMixedFromUInt(index == kMode ? 2 : 0);
    case FF_GET_PARAM_ELEMENT_NAME:
    case FF_GET_PARAM_ELEMENT_DEFAULT: {
      const auto* query = static_cast<const FFElementQuery*>(input.PointerValue);
      if (query->param != kMode || query->element >= 2) return kFail;
      return code == FF_GET_PARAM_ELEMENT_NAME
                 ? FFMixedFromPointer(kModeNames[query->element])
                 : FFMixedFromFloat(static_cast<float>(query->element));
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
      return FFMixedFromUInt(index == kClip ? 2 : 0);
    case FF_GET_FILE_PARAMETER_EXTENSION: {
      const auto* query = static_cast<const FFExtensionQuery*>(input.PointerValue);
      if (query->param != kClip || query->extension >= 2) return kFail;
      return FFMixedFromPointer(kClipExtensions[query->extension]);
    }
    case FF_GET_THUMBNAIL: {
      auto* query = static_cast<FFThumbnailQuery*>(input.PointerValue);
      query->width = 3;
      query->height = 2;
      if (query->pixels != nullptr) std::memcpy(query->pixels, kThumbnail, sizeof(kThumbnail));
      return kSuccess;
    }
    case FF_INSTANTIATE_GL: {
      auto* created = new Instance;
      created->viewport = *static_cast<const FFViewport*>(input.PointerValue);
      for (uint32_t i = 0; i < kParameterCount; ++i)
        created->values[i] = kParameters[i].defaultValue;
      Log("Probe: instance created at " + std::to_string(created->viewport.width) + "x" +
          std::to_string(created->viewport.height) + ".");
      return FFMixedFromPointer(created);
    }
    default:
      break;
  }
  if (instance == nullptr) return kFail;
  switch (code) {
    case FF_DEINSTANTIATE_GL:
      delete instance;
      Log("Probe: instance gone.");
      return kSuccess;
    case FF_SET_PARAMETER:
      return Set(instance, static_cast<const FFSetParameter*>(input.PointerValue));
    case FF_GET_PARAMETER:
      if (index == kClip) return FFMixedFromPointer(instance->clip.c_str());
      return index < kParameterCount ? FFMixedFromFloat(instance->values[index]) : kFail;
    case FF_GET_PARAMETER_DISPLAY:
      if (index == kClip) return FFMixedFromPointer(instance->clip.c_str());
      if (index >= kParameterCount) return kFail;
      std::snprintf(instance->display, sizeof(instance->display), "%g",
                    static_cast<double>(instance->values[index]));
      return FFMixedFromPointer(instance->display);
    case FF_RESIZE:
      instance->viewport = *static_cast<const FFViewport*>(input.PointerValue);
      return kSuccess;
    case FF_PROCESS_OPENGL:
      return Process(instance, static_cast<const FFFrame*>(input.PointerValue));
    case FF_GET_PARAMETER_EVENTS:
      return TakeEvents(instance, static_cast<FFParamEventsQuery*>(input.PointerValue));
    default:
      return kFail;
  }
}

}  // namespace

FF_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, void* instance) {
  return Dispatch(code, input, static_cast<Instance*>(instance));
}

FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) {
  logCallback = callback;
}
