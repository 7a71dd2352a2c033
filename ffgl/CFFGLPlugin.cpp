// The kit's default handling of the calls a plug-in does not override: values live in the
// parameter records, display texts are formatted here.
#include "CFFGLPlugin.h"

#include <cstdio>

FFResult CFFGLPlugin::InitGL(const FFViewport*) {
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() {
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetFloatParameter(uint32_t index, float value) {
  FFParamRecord* record = FindParam(index);
  if (!record || IsTextKind(record->type)) return FF_FAIL;
  record->value = value;
  return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetTextParameter(uint32_t index, const char* value) {
  FFParamRecord* record = FindParam(index);
  if (!record || !IsTextKind(record->type)) return FF_FAIL;
  record->text = value ? value : "";
  return FF_SUCCESS;
}

float CFFGLPlugin::GetFloatParameter(uint32_t index) {
  const FFParamRecord* record = FindParam(index);
  return record ? record->value : 0.0f;
}

char* CFFGLPlugin::GetTextParameter(uint32_t index) {
  FFParamRecord* record = FindParam(index);
  return record && IsTextKind(record->type) ? record->text.data() : nullptr;
}

char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
  const FFParamRecord* record = FindParam(index);
  if (!record) return nullptr;
  if (IsTextKind(record->type)) {
    if (char* text = GetTextParameter(index)) return text;
    displayText[0] = '\0';
    return displayText;
  }
  std::snprintf(displayText, sizeof displayText, "%f",
                static_cast<double>(GetFloatParameter(index)));
  return displayText;
}

FFResult CFFGLPlugin::SetTime(double seconds) {
  hostTime = seconds;
  return FF_SUCCESS;
}
