// Parameter records and their pending host events.
#include "CFFGLPluginManager.h"

#include <algorithm>
#include <utility>

const FFParamRecord* CFFGLPluginManager::FindParam(uint32_t index) const {
  auto found = std::find_if(params.begin(), params.end(),
                            [index](const FFParamRecord& record) { return record.index == index; });
  return found == params.end() ? nullptr : &*found;
}

FFParamRecord* CFFGLPluginManager::FindParam(uint32_t index) {
  return const_cast<FFParamRecord*>(std::as_const(*this).FindParam(index));
}

FFParamRecord& CFFGLPluginManager::Declare(uint32_t index, const char* name, FFParamType type) {
  auto place = std::lower_bound(
      params.begin(), params.end(), index,
      [](const FFParamRecord& record, uint32_t wanted) { return record.index < wanted; });
  if (place == params.end() || place->index != index) {
    place = params.insert(place, FFParamRecord{});
  }
  *place = FFParamRecord{};
  place->index = index;
  place->name = name ? name : "";
  place->type = type;
  return *place;
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, FFParamType type,
                                      float defaultValue) {
  SetParamInfo(index, name, type, defaultValue, 0.0f, 1.0f);
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, FFParamType type,
                                      float defaultValue, float minValue, float maxValue) {
  FFParamRecord& record = Declare(index, name, type);
  record.defaultValue = defaultValue;
  record.value = defaultValue;
  record.minValue = minValue;
  record.maxValue = maxValue;
}

void CFFGLPluginManager::SetOptionParamInfo(uint32_t index, const char* name, uint32_t elementCount,
                                            uint32_t defaultElement) {
  FFParamRecord& record = Declare(index, name, FF_TYPE_OPTION);
  for (uint32_t element = 0; element < elementCount; ++element) {
    record.elements.push_back({"", static_cast<float>(element)});
  }
  record.defaultElement = defaultElement;
  record.defaultValue = static_cast<float>(defaultElement);
  record.value = record.defaultValue;
  record.minValue = 0.0f;
  record.maxValue = elementCount > 0 ? static_cast<float>(elementCount - 1) : 0.0f;
}

void CFFGLPluginManager::SetParamElementInfo(uint32_t index, uint32_t element, const char* name,
                                             float value) {
  FFParamRecord* record = FindParam(index);
  if (!record || element >= record->elements.size()) return;
  record->elements[element] = {name ? name : "", value};
  if (element == record->defaultElement) {
    record->defaultValue = value;
    record->value = value;
  }
}

void CFFGLPluginManager::SetFileParamInfo(uint32_t index, const char* name,
                                          std::vector<std::string> extensions,
                                          const char* defaultPath) {
  FFParamRecord& record = Declare(index, name, FF_TYPE_FILE);
  record.extensions = std::move(extensions);
  record.defaultText = defaultPath ? defaultPath : "";
  record.text = record.defaultText;
}

void CFFGLPluginManager::SetTextParamInfo(uint32_t index, const char* name,
                                          const char* defaultText) {
  FFParamRecord& record = Declare(index, name, FF_TYPE_TEXT);
  record.defaultText = defaultText ? defaultText : "";
  record.text = record.defaultText;
}

void CFFGLPluginManager::RaiseParamEvent(uint32_t index, uint64_t flags) {
  if (FFParamRecord* record = FindParam(index)) record->pendingEventFlags |= flags;
}

uint32_t CFFGLPluginManager::PendingEventCount() const {
  return static_cast<uint32_t>(
      std::count_if(params.begin(), params.end(),
                    [](const FFParamRecord& record) { return record.pendingEventFlags != 0; }));
}

uint32_t CFFGLPluginManager::TakeParamEvents(FFParamEvent* out, uint32_t capacity) {
  if (out == nullptr) return 0;
  uint32_t written = 0;
  for (FFParamRecord& record : params) {
    if (written == capacity) break;
    if (record.pendingEventFlags == 0) continue;
    out[written++] = {record.index, record.pendingEventFlags};
    record.pendingEventFlags = 0;
  }
  return written;
}
