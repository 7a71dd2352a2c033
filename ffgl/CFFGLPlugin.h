// Base class of every plug-in instance: the host calls the kit routes to an instance, with
// the kit's default handling where a plug-in does not override a call.
#pragma once

#include <cstdint>

#include "CFFGLPluginManager.h"
#include "FFGLAbi.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  ~CFFGLPlugin() override = default;

  // GL lifecycle, with the host's context current.
  virtual FFResult InitGL(const FFViewport* viewport);
  virtual FFResult DeInitGL();
  virtual FFResult ProcessOpenGL(const FFFrame* frame) = 0;

  // Parameter calls. Text and file kinds use the text pair, every other kind the value pair.
  virtual FFResult SetFloatParameter(uint32_t index, float value);
  virtual FFResult SetTextParameter(uint32_t index, const char* value);
  virtual float GetFloatParameter(uint32_t index);
  virtual char* GetTextParameter(uint32_t index);
  // Display text: the text value for file and text kinds, "%f" of the value otherwise.
  virtual char* GetParameterDisplay(uint32_t index);

  virtual FFResult SetTime(double seconds);
  virtual FFResult Connect() { return FF_SUCCESS; }
  virtual FFResult Disconnect() { return FF_SUCCESS; }

  // The viewport of the last InitGL or resize.
  const FFViewport& CurrentViewport() const { return currentViewport; }
  void SetCurrentViewport(const FFViewport& viewport) { currentViewport = viewport; }

  bool IsConnected() const { return connected; }
  void SetConnected(bool value) { connected = value; }

 protected:
  CFFGLPlugin() = default;
  double hostTime = 0.0;

 private:
  FFViewport currentViewport{0, 0, 0, 0};
  bool connected = false;
  char displayText[64] = {};
};
