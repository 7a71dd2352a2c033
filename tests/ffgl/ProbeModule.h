// One of the kit's test plug-ins loaded from the tests folder, called the way a host calls it,
// and the lines it logs through the log slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "ffgl/FFMixedValues.h"
#include "platform/Module.h"

class ProbeModule {
 public:
  explicit ProbeModule(const char* fileName) {
    const std::string executable = platform::ExecutableFile();
    path = executable.substr(0, executable.find_last_of("\\/") + 1) + fileName;
    module = platform::Module::LoadByPath(path, &loadError);
    plugMain = reinterpret_cast<FFPlugMainFunc>(module.Symbol("plugMain"));
    setLogCallback = reinterpret_cast<FFSetLogCallbackFunc>(module.Symbol("SetLogCallback"));
  }

  bool IsReady() const { return plugMain && setLogCallback; }
  std::string Describe() const { return path + ": " + loadError; }

  FFMixed Call(uint32_t code, uint32_t value = 0, void* instance = nullptr) const {
    return plugMain(code, FFMixedFromUInt(value), instance);
  }
  FFMixed CallWith(uint32_t code, const void* record, void* instance = nullptr) const {
    return plugMain(code, FFMixedFromPointer(record), instance);
  }

  // Starts collecting the module's log lines into Lines().
  void CollectLog() const {
    Lines().clear();
    setLogCallback(&Collect);
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

  FFSetLogCallbackFunc setLogCallback = nullptr;

 private:
  static void FF_CALL Collect(char* text) { Lines().push_back(text); }

  std::string path;
  std::string loadError;
  platform::Module module;
  FFPlugMainFunc plugMain = nullptr;
};

inline uint32_t FloatBits(float value) {
  return FFMixedFromFloat(value).UIntValue;
}

inline bool IsFail(FFMixed result) {
  return result.UIntValue == FF_FAIL;
}
