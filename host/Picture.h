// A picture as the host hands it out: RGBA8 bytes, tightly packed, row 0 at the top.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

}  // namespace host
