// PNG output of pictures (RGBA8, row 0 at the top). Our own small encoder writes zlib stored
// blocks, so both builds write the same files without an image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Picture.h"

namespace host {

// The PNG file's bytes; empty when the picture's size and bytes do not agree.
std::vector<uint8_t> EncodePng(const Picture& picture);

// Writes the PNG to the UTF-8 path; false with `error` set on failure.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// The checksums PNG and zlib use, for the encoder and for tests that read its output.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* bytes, size_t count);

}  // namespace host
