// Registration of the module's one plug-in: factory, identity, versions, texts and the
// thumbnail. A plug-in defines one static CFFGLPluginInfo; the kit's plugMain reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFGLAbi.h"

class CFFGLPlugin;

// Constructs one instance; null when it cannot.
using FFPluginFactory = CFFGLPlugin* (*)();

class CFFGLPluginInfo {
 public:
  // Registers itself as the module's plug-in; id and name are cut to 4 and 16 bytes.
  CFFGLPluginInfo(FFPluginFactory factory, const char* id, const char* name, uint32_t apiMajor,
                  uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, FFPluginType type,
                  const char* description, const char* about);
  CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
  CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

  FFPluginFactory Factory() const { return factory; }
  const FFPluginInfo* Info() const { return &info; }
  const FFExtendedInfo* ExtendedInfo() const { return &extendedInfo; }

  // The registered info of this module; null when no plug-in registered one.
  static const CFFGLPluginInfo* Registered();

 private:
  FFPluginFactory factory;
  FFPluginInfo info;
  FFExtendedInfo extendedInfo;
  // Owned copies: the extended info record points into them.
  std::string description;
  std::string about;
};

// The module's thumbnail: width x height pixels packed 0xRRGGBBAA, row 0 at the top.
class CFFGLThumbnailInfo {
 public:
  // Registers itself as the module's thumbnail.
  CFFGLThumbnailInfo(uint32_t width, uint32_t height, std::vector<uint32_t> pixels);
  CFFGLThumbnailInfo(const CFFGLThumbnailInfo&) = delete;
  CFFGLThumbnailInfo& operator=(const CFFGLThumbnailInfo&) = delete;

  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  const std::vector<uint32_t>& Pixels() const { return pixels; }

  // The registered thumbnail of this module; null when none.
  static const CFFGLThumbnailInfo* Registered();

 private:
  uint32_t width;
  uint32_t height;
  std::vector<uint32_t> pixels;
};
