// Parameter declaration and bookkeeping shared by every plug-in: records of the declared
// parameters, their pending host events, the input counts and the kit's default texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFGLAbi.h"

struct FFParamElement {
  std::string name;
  float value;
};

struct FFParamRecord {
  uint32_t index = 0;
  std::string name;
  FFParamType type = FF_TYPE_STANDARD;
  float defaultValue = 0.0f;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::vector<FFParamElement> elements;  // option kind
  uint32_t defaultElement = 0;           // option kind
  std::vector<std::string> extensions;   // file kind
  std::string defaultText;               // file and text kinds
  // The kit's own storage, used by CFFGLPlugin's default parameter calls.
  float value = 0.0f;
  std::string text;
  uint64_t pendingEventFlags = 0;
};

// File and text kinds travel as byte strings, every other kind as a float.
inline bool IsTextKind(FFParamType type) {
  return type == FF_TYPE_FILE || type == FF_TYPE_TEXT;
}

class CFFGLPluginManager {
 public:
  virtual ~CFFGLPluginManager() = default;
  CFFGLPluginManager(const CFFGLPluginManager&) = delete;
  CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

  uint32_t GetMinInputs() const { return minInputs; }
  uint32_t GetMaxInputs() const { return maxInputs; }
  uint32_t GetNumParams() const { return static_cast<uint32_t>(params.size()); }
  // Declared parameter by index; null when none was declared with that index.
  const FFParamRecord* FindParam(uint32_t index) const;
  FFParamRecord* FindParam(uint32_t index);
  const std::vector<FFParamRecord>& Params() const { return params; }

  // Pending parameter events (the host collects them through plugMain).
  void RaiseParamEvent(uint32_t index, uint64_t flags);
  uint32_t PendingEventCount() const;
  // Writes at most `capacity` pending events into `out`, clears those written, returns their
  // number.
  uint32_t TakeParamEvents(FFParamEvent* out, uint32_t capacity);

 protected:
  CFFGLPluginManager() = default;

  void SetMinInputs(uint32_t count) { minInputs = count; }
  void SetMaxInputs(uint32_t count) { maxInputs = count; }

  // Declarations, called by plug-in constructors in index order; declaring an index again
  // replaces its record. An option's default is the value of its default element.
  void SetParamInfo(uint32_t index, const char* name, FFParamType type, float defaultValue);
  void SetParamInfo(uint32_t index, const char* name, FFParamType type, float defaultValue,
                    float minValue, float maxValue);
  void SetOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                          uint32_t defaultElement);
  void SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
  void SetFileParamInfo(uint32_t index, const char* name, std::vector<std::string> extensions,
                        const char* defaultPath);
  void SetTextParamInfo(uint32_t index, const char* name, const char* defaultText);

 private:
  // A fresh record for `index` at its place in index order.
  FFParamRecord& Declare(uint32_t index, const char* name, FFParamType type);

  uint32_t minInputs = 0;
  uint32_t maxInputs = 0;
  std::vector<FFParamRecord> params;
};
