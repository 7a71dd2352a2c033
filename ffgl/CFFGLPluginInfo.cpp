// The module's registered plug-in information and thumbnail.
#include "CFFGLPluginInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// Constant-initialised, so a registration made during static initialisation is never lost.
const CFFGLPluginInfo* registeredInfo = nullptr;
const CFFGLThumbnailInfo* registeredThumbnail = nullptr;

// Copies at most `size` bytes of `text` and pads the rest with NULs (no terminator needed).
void CopyPadded(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text) std::memcpy(field, text, std::min(size, std::strlen(text)));
}

}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FFPluginFactory factory, const char* id, const char* name,
                                 uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                                 uint32_t pluginMinor, FFPluginType type, const char* description,
                                 const char* about)
    : factory(factory),
      info{},
      extendedInfo{},
      description(description ? description : ""),
      about(about ? about : "") {
  info.apiMajor = apiMajor;
  info.apiMinor = apiMinor;
  CopyPadded(info.id, sizeof info.id, id);
  CopyPadded(info.name, sizeof info.name, name);
  info.type = type;
  extendedInfo.pluginMajor = pluginMajor;
  extendedInfo.pluginMinor = pluginMinor;
  extendedInfo.description = this->description.c_str();
  extendedInfo.about = this->about.c_str();
  extendedInfo.extendedDataSize = 0;
  extendedInfo.extendedData = nullptr;
  registeredInfo = this;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() {
  return registeredInfo;
}

CFFGLThumbnailInfo::CFFGLThumbnailInfo(uint32_t width, uint32_t height,
                                       std::vector<uint32_t> pixels)
    : width(width), height(height), pixels(std::move(pixels)) {
  registeredThumbnail = this;
}

const CFFGLThumbnailInfo* CFFGLThumbnailInfo::Registered() {
  return registeredThumbnail;
}
