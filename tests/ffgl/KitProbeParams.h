// What the kit's test plug-in declares, shared by the plug-in and the tests that query it.
#pragma once

#include <cstdint>

enum KitProbeParam : uint32_t {
  kProbeSwitch,
  kProbeFire,
  kProbeCount,
  kProbeMode,
  kProbeDocument,
  kProbeCaption,
  kProbeLevel,
  kProbeParamCount
};

// The colour ProcessOpenGL clears to, in 8-bit components.
constexpr uint8_t kProbeClearRed = 64;
constexpr uint8_t kProbeClearGreen = 128;
constexpr uint8_t kProbeClearBlue = 191;

constexpr uint32_t kProbeThumbnailWidth = 3;
constexpr uint32_t kProbeThumbnailHeight = 2;
constexpr uint32_t kProbeThumbnail[6] = {0x11223344u, 0x55667788u, 0x99AABBCCu,
                                         0xDDEEFF00u, 0x01020304u, 0xF0E0D0C0u};
