// The PNG writer's output read back: by a small reader of our own (chunk CRCs, zlib stored
// blocks, Adler-32) on both builds, and by libpng where the system has it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/PngWriter.h"

#ifndef _WIN32
#include <png.h>
#endif

namespace {

host::Picture Gradient(uint32_t width, uint32_t height) {
  host::Picture picture{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>(i * 7);
  return picture;
}

uint32_t BigEndian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Reads back what the writer produces (stored blocks only), checking every checksum.
host::Picture ReadStoredPng(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_GE(png.size(), 8u);
  EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
  host::Picture picture;
  std::vector<uint8_t> zlib;
  bool ended = false;
  for (size_t at = 8; at + 12 <= png.size() && !ended;) {
    const uint32_t length = BigEndian(&png[at]);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const uint8_t* data = &png[at + 8];
    EXPECT_EQ(host::Crc32(&png[at + 4], length + 4), BigEndian(data + length)) << type;
    if (type == "IHDR") {
      picture.width = BigEndian(data);
      picture.height = BigEndian(data + 4);
      EXPECT_EQ(data[8], 8);  // bit depth
      EXPECT_EQ(data[9], 6);  // RGBA
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
      EXPECT_EQ(at + 12, png.size());
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  if (zlib.size() < 6) {
    ADD_FAILURE() << "no zlib stream";
    return picture;
  }

  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
  std::vector<uint8_t> raw;
  size_t at = 2;
  for (bool last = false; !last;) {
    if (at + 5 > zlib.size()) {
      ADD_FAILURE() << "zlib stream ends inside a block";
      return picture;
    }
    last = zlib[at] & 1;
    EXPECT_EQ(zlib[at] >> 1, 0) << "stored block expected";
    const size_t length = zlib[at + 1] | zlib[at + 2] << 8;
    const size_t inverse = zlib[at + 3] | zlib[at + 4] << 8;
    EXPECT_EQ(length ^ 0xFFFF, inverse);
    raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + length);
    at += 5 + length;
  }
  EXPECT_EQ(host::Adler32(raw.data(), raw.size()), BigEndian(&zlib[at]));
  EXPECT_EQ(at + 4, zlib.size());

  const size_t rowBytes = size_t{picture.width} * 4;
  EXPECT_EQ(raw.size(), (rowBytes + 1) * picture.height);
  for (uint32_t row = 0; row < picture.height; ++row) {
    EXPECT_EQ(raw[row * (rowBytes + 1)], 0) << "filter None expected";
    const auto start = raw.begin() + row * (rowBytes + 1) + 1;
    picture.rgba.insert(picture.rgba.end(), start, start + rowBytes);
  }
  return picture;
}

TEST(PngWriter, ChecksumsMatchTheirKnownValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(host::Crc32(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()),
            0xCBF43926u);
  const std::string word = "Wikipedia";
  EXPECT_EQ(host::Adler32(reinterpret_cast<const uint8_t*>(word.data()), word.size()), 0x11E60398u);
}

// 1 x 1, a small odd size, and one whose rows need several stored blocks.
class PngRoundTrip : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(PngRoundTrip, ReadsBackTheSamePixelsTopRowFirst) {
  const host::Picture picture = Gradient(GetParam().first, GetParam().second);
  const host::Picture read = ReadStoredPng(host::EncodePng(picture));
  EXPECT_EQ(read.width, picture.width);
  EXPECT_EQ(read.height, picture.height);
  EXPECT_EQ(read.rgba, picture.rgba);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         testing::Values(std::make_pair(1u, 1u), std::make_pair(3u, 2u),
                                         std::make_pair(300u, 120u)));

TEST(PngWriter, RefusesAPictureWhoseBytesDoNotMatchItsSize) {
  host::Picture picture = Gradient(4, 4);
  picture.rgba.pop_back();
  EXPECT_TRUE(host::EncodePng(picture).empty());
  EXPECT_TRUE(host::EncodePng(host::Picture{}).empty());
  std::string error;
  EXPECT_FALSE(host::WritePng(TEST_OUTPUT_DIR "/png_never_written.png", picture, &error));
  EXPECT_NE(error.find("4x4"), std::string::npos) << error;
}

TEST(PngWriter, WritesTheFileAndReportsAnUnwritablePath) {
  const host::Picture picture = Gradient(5, 3);
  const std::string path = TEST_OUTPUT_DIR "/png_writer_test.png";
  std::string error;
  ASSERT_TRUE(host::WritePng(path, picture, &error)) << error;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, host::EncodePng(picture));

  const std::string unwritable = TEST_OUTPUT_DIR "/no-such-folder/out.png";
  EXPECT_FALSE(host::WritePng(unwritable, picture, &error));
  EXPECT_EQ(error, "cannot write " + unwritable);
}

#ifndef _WIN32
TEST(PngWriter, LibpngDecodesTheOutput) {
  const host::Picture picture = Gradient(300, 120);
  const std::vector<uint8_t> png = host::EncodePng(picture);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, picture.width);
  EXPECT_EQ(image.height, picture.height);
  EXPECT_EQ(pixels, picture.rgba);
}
#endif

}  // namespace
