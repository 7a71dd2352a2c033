// Binary interface between an FFGL 2.x host and a plug-in DLL: function codes, result
// values, kinds and the records that cross the plugMain boundary. Plain C layout only.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define FF_CALL __stdcall
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Every argument and result of plugMain travels in this one word, and nothing in it says which
// member is live; the function code decides. UIntValue covers four bytes, so where pointers have
// eight, the rest keeps its old content unless PointerValue is cleared first.
union FFMixed {
  uint32_t UIntValue;
  void* PointerValue;
};

using FFResult = uint32_t;
constexpr FFResult FF_SUCCESS = 0;
// Shares its channel with ordinary results, so a count or a float whose bits are all ones would
// read as a failure.
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t FF_TRUE = 1;
constexpr uint32_t FF_FALSE = 0;

// The numbers are the binary contract with the host: a new call needs an unused value, and
// existing ones must not be renumbered.
enum FFFunctionCode : uint32_t {
  FF_GET_INFO = 0,
  FF_DEINITIALISE = 2,
  FF_GET_NUM_PARAMETERS = 4,
  FF_GET_PARAMETER_NAME = 5,
  FF_GET_PARAMETER_DEFAULT = 6,
  FF_GET_PARAMETER_DISPLAY = 7,
  FF_SET_PARAMETER = 8,
  FF_GET_PARAMETER = 9,
  FF_GET_PLUGIN_CAPS = 10,
  FF_GET_EXTENDED_INFO = 13,
  FF_GET_PARAMETER_TYPE = 15,
  FF_GET_INPUT_STATUS = 16,
  FF_PROCESS_OPENGL = 17,
  FF_INSTANTIATE_GL = 18,
  FF_DEINSTANTIATE_GL = 19,
  FF_SET_TIME = 20,
  FF_CONNECT = 21,
  FF_DISCONNECT = 22,
  FF_RESIZE = 23,
  FF_GET_NUM_PARAMETER_ELEMENTS = 31,
  FF_GET_PARAMETER_USAGE = 32,
  FF_GET_PLUGIN_SHORT_NAME = 33,
  FF_INITIALISE_V2 = 34,
  FF_GET_PARAM_ELEMENT_NAME = 35,
  FF_GET_PARAM_ELEMENT_DEFAULT = 36,
  FF_SET_PARAM_ELEMENT_VALUE = 37,
  FF_SET_BEAT_INFO = 38,
  FF_SET_HOST_INFO = 39,
  FF_SET_SAMPLE_RATE = 40,
  FF_GET_RANGE = 41,
  FF_GET_THUMBNAIL = 42,
  FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
  FF_GET_FILE_PARAMETER_EXTENSION = 44,
  FF_GET_PARAM_VISIBILITY = 45,
  FF_GET_PARAMETER_EVENTS = 46,
  FF_GET_NUM_ELEMENT_SEPARATORS = 47,
  FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
  FF_ENABLE_PLUGIN_CAP = 49,
  FF_GET_PARAMETER_GROUP = 50,
  FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Retired FreeFrame 1 calls: always answered with failure.
constexpr uint32_t FF_RETIRED_CODES[] = {1, 3, 11, 12, 14};

enum FFPluginCap : uint32_t {
  FF_CAP_SET_TIME = 5,
  FF_CAP_MIN_INPUTS = 10,
  FF_CAP_MAX_INPUTS = 11,
  FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum FFPluginType : uint32_t { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

enum FFParamType : uint32_t {
  FF_TYPE_BOOLEAN = 0,
  FF_TYPE_EVENT = 1,
  FF_TYPE_RED = 2,
  FF_TYPE_GREEN = 3,
  FF_TYPE_BLUE = 4,
  FF_TYPE_XPOS = 5,
  FF_TYPE_YPOS = 6,
  FF_TYPE_STANDARD = 10,
  FF_TYPE_OPTION = 11,
  FF_TYPE_BUFFER = 12,
  FF_TYPE_INTEGER = 13,
  FF_TYPE_FILE = 14,
  FF_TYPE_TEXT = 100,
  FF_TYPE_HUE = 200,
  FF_TYPE_SATURATION = 201,
  FF_TYPE_BRIGHTNESS = 202,
  FF_TYPE_ALPHA = 203,
};

// Single bits, so one event can carry several reasons: visibility plus value is 0x01 | 0x04 =
// 0x05.
enum FFParamEventFlag : uint64_t {
  FF_EVENT_FLAG_VISIBILITY = 0x01,
  FF_EVENT_FLAG_DISPLAY_NAME = 0x02,
  FF_EVENT_FLAG_VALUE = 0x04,
};

// A name of 16 characters fills the array and leaves no NUL, so readers must limit themselves to
// the array size.
struct FFPluginInfo {
  uint32_t apiMajor;
  uint32_t apiMinor;
  char id[4];     // not NUL-terminated
  char name[16];  // not NUL-terminated, padded with NULs
  uint32_t type;
};

struct FFExtendedInfo {
  uint32_t pluginMajor;
  uint32_t pluginMinor;
  const char* description;
  const char* about;
  uint32_t extendedDataSize;
  void* extendedData;
};

struct FFViewport {
  uint32_t x, y, width, height;
};

struct FFTexture {
  uint32_t width, height, hardwareWidth, hardwareHeight;
  uint32_t handle;
};

struct FFFrame {
  uint32_t numInputTextures;
  FFTexture** inputTextures;
  uint32_t hostFbo;
};

// The parameter's kind selects the member of `value`: a char pointer for file and text kinds, a
// float's bit pattern in UIntValue for the others.
struct FFSetParameter {
  uint32_t index;
  FFMixed value;
};

struct FFElementQuery {
  uint32_t param;
  uint32_t element;
};

struct FFSetElementValue {
  uint32_t param;
  uint32_t element;
  FFMixed value;
};

// The caller fills `param`; the call writes `min` and `max`.
struct FFRangeQuery {
  uint32_t param;
  float min;
  float max;
};

// Width and height are results. With null `pixels` only the size is reported; otherwise the buffer
// must hold width * height * 4 bytes.
struct FFThumbnailQuery {
  uint32_t width;
  uint32_t height;
  void* pixels;
};

struct FFExtensionQuery {
  uint32_t param;
  uint32_t extension;
};

struct FFParamEvent {
  uint32_t param;
  uint64_t flags;
};

// `numEvents` goes in as the capacity of `events` and comes back as the number written, or as the
// number pending when `events` is null.
struct FFParamEventsQuery {
  uint32_t numEvents;
  FFParamEvent* events;
};

// `maxToWrite` counts bytes including any terminator, and a text that fills the buffer arrives
// without one.
struct FFTextBuffer {
  char* address;
  uint32_t maxToWrite;
};

struct FFParamTextQuery {
  uint32_t param;
  FFTextBuffer text;
};

struct FFBeatInfo {
  float bpm;
  float barPhase;
};

struct FFHostInfo {
  const char* name;
  const char* version;
};

using FFLogCallback = void(FF_CALL*)(char* text);
using FFPlugMainFunc = FFMixed(FF_CALL*)(uint32_t code, FFMixed input, void* instance);
using FFSetLogCallbackFunc = void(FF_CALL*)(FFLogCallback callback);
