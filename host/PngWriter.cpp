// PNG encoding: signature, IHDR, one IDAT holding a zlib stream of stored (uncompressed)
// deflate blocks over the filter-0 rows, and IEND.
#include "host/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>

namespace host {
namespace {

// Turns an RGBA picture into PNG bytes in memory and writes them to disk. EncodePng checks the
// picture, puts a filter byte before each row, wraps the rows with ZlibStored and frames the
// result with AppendChunk. An empty vector is its only failure signal, which WritePng turns into
// an error message.
constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The most bytes one stored deflate block can hold.
constexpr size_t kStoredBlockLimit = 65535;
// PNG chunk lengths and sizes are at most 2^31 - 1.
constexpr uint64_t kPngLimit = 0x7FFFFFFFu;

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // One step of the reflected CRC, lowest bit first. For n = 128, seven shifts leave 1 and the
      // eighth step gives 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  return table;
}

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, hence the start offset taken
  // after the length was appended.
  AppendBigEndian(out, Crc32(out.data() + typeStart, out.size() - typeStart));
}

std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> stream;
  // Rounds up, so 65535 bytes take one block and 65536 take two, of 65535 and 1 bytes. Empty input
  // still needs one block to carry the final flag.
  const size_t blocks = raw.empty() ? 1 : (raw.size() + kStoredBlockLimit - 1) / kStoredBlockLimit;
  // Each block adds 5 bytes of header; the other 6 are the 2-byte zlib header and the 4-byte
  // Adler-32.
  stream.reserve(raw.size() + blocks * 5 + 6);
  // Deflate with a 32 KiB window, no dictionary; 0x7801 is divisible by 31 as required.
  stream.push_back(0x78);
  stream.push_back(0x01);
  size_t offset = 0;
  for (size_t block = 0; block < blocks; ++block) {
    const size_t length = std::min(kStoredBlockLimit, raw.size() - offset);
    const bool last = block + 1 == blocks;
    stream.push_back(last ? 0x01 : 0x00);
    stream.push_back(static_cast<uint8_t>(length));
    stream.push_back(static_cast<uint8_t>(length >> 8));
    // The length is followed by its complement, both low byte first: a length of 1 is stored as 01
    // 00 FE FF.
    stream.push_back(static_cast<uint8_t>(~length));
    stream.push_back(static_cast<uint8_t>(~length >> 8));
    stream.insert(stream.end(), raw.begin() + offset, raw.begin() + offset + length);
    offset += length;
  }
  AppendBigEndian(stream, Adler32(raw.data(), raw.size()));
  return stream;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc) {
  const auto& table = CrcTable();
  // Inverting on entry and exit lets a caller continue a checksum by passing the previous result
  // as crc.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* bytes, size_t count) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (size_t i = 0; i < count; ++i) {
    // Reducing at every byte keeps both sums below 65521, so neither overflows and each fits its
    // 16-bit half of the result.
    a = (a + bytes[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
  const uint64_t rowBytes = static_cast<uint64_t>(picture.width) * 4;
  const uint64_t rawBytes = (rowBytes + 1) * picture.height;
  // The last test bounds the IDAT length before it is cast to 32 bits. For 640x360, rawBytes is
  // 2561 * 360 = 921960 and the estimate 922046, just above the 922041 bytes ZlibStored produces.
  if (picture.width == 0 || picture.height == 0 || picture.width > kPngLimit ||
      picture.height > kPngLimit || picture.rgba.size() != rowBytes * picture.height ||
      rawBytes + rawBytes / kStoredBlockLimit * 5 + 16 > kPngLimit) {
    return {};
  }
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(rawBytes));
  for (uint32_t row = 0; row < picture.height; ++row) {
    raw.push_back(0);  // filter type None
    const auto start = picture.rgba.begin() + static_cast<ptrdiff_t>(row * rowBytes);
    raw.insert(raw.end(), start, start + static_cast<ptrdiff_t>(rowBytes));
  }

  std::vector<uint8_t> header;
  AppendBigEndian(header, picture.width);
  AppendBigEndian(header, picture.height);
  header.push_back(8);  // bits per channel
  header.push_back(6);  // colour type RGBA
  header.push_back(0);  // compression deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // no interlace

  std::vector<uint8_t> png(std::begin(kSignature), std::end(kSignature));
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", ZlibStored(raw));
  AppendChunk(png, "IEND", {});
  return png;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  // Encoding comes before opening, so a picture that cannot be encoded leaves an existing file
  // untouched.
  const std::vector<uint8_t> png = EncodePng(picture);
  if (png.empty()) {
    if (error != nullptr)
      *error = "cannot encode a " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + " picture as PNG";
    return false;
  }
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  if (file)
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffered bytes, so a write that fails only then is still caught by the
  // check below.
  if (file) file.close();
  if (!file) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
