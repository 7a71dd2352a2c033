// The library object in one process: binding, what the sender refuses, names, the sender
// list, and what a receive leaves in the texture and in the caller's GL state.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/spout/SpoutGlFixture.h"

namespace spout_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ListedWith(LoadedSpout& spout, const std::string& prefix) {
  std::vector<std::string> names;
  const int count = spout->GetSenderCount();
  for (int index = 0; index < count; ++index) {
    char name[256];
    if (spout->GetSender(index, name, sizeof name) && std::string(name).rfind(prefix, 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

std::vector<uint8_t> RowsReversed(const std::vector<uint8_t>& bytes, uint32_t width,
                                  uint32_t height) {
  std::vector<uint8_t> reversed(bytes.size());
  const size_t row = size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y) {
    std::copy_n(bytes.begin() + y * row, row, reversed.begin() + (height - 1 - y) * row);
  }
  return reversed;
}

TEST(SpoutBinding, LoadsItsTwoModulesFromItsOwnFolderAndFailsWithoutEither) {
  struct Case {
    const char* folder;
    std::vector<const char*> files;
    bool bound;
  };
  const Case cases[] = {
      {"complete", {"SpoutLibrary.dll", "SpoutDX.dll", "Spout.dll"}, true},
      {"no-transport", {"SpoutLibrary.dll", "Spout.dll"}, false},
      {"no-gl", {"SpoutLibrary.dll", "SpoutDX.dll"}, false},
  };
  const fs::path root = fs::u8path(platform::ExecutableFile()).parent_path() / "spout-binding" /
                        UniqueName("copies").substr(11);
  for (const Case& item : cases) {
    const fs::path folder = root / item.folder;
    fs::create_directories(folder);
    for (const char* file : item.files) {
      fs::copy_file(fs::u8path(DeliveryFolder() + file), folder / file);
    }
    LoadedSpout spout;
    EXPECT_EQ(spout.Load((folder / "").u8string()), item.bound) << item.folder;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

TEST(SpoutSender, RefusesFramesItCannotPublish) {
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(UniqueName("refusals").c_str());
  const std::vector<uint8_t> pixels(64 * 4, 0x5A);
  struct Case {
    const char* what;
    const unsigned char* pixels;
    unsigned int width, height, format;
    bool accepted;
  };
  const Case cases[] = {
      {"a BGRA frame", pixels.data(), 8, 8, kGlBgra, true},
      {"RGBA", pixels.data(), 8, 8, GL_RGBA, false},
      {"no pixels", nullptr, 8, 8, kGlBgra, false},
      {"no width", pixels.data(), 0, 8, kGlBgra, false},
      {"no height", pixels.data(), 8, 0, kGlBgra, false},
      {"wider than 16384", pixels.data(), 16385, 1, kGlBgra, false},
      {"more than 256 MiB", pixels.data(), 16384, 16384, kGlBgra, false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(sender->SendImage(item.pixels, item.width, item.height, item.format, false),
              item.accepted)
        << item.what;
  }
}

TEST(SpoutSender, ALiveNameIsRefusedToASecondSenderUntilTheFirstLeaves) {
  const std::string name = UniqueName("taken");
  const std::vector<uint8_t> picture = TestPicture(4, 4, 1);
  LoadedSpout first, second;
  ASSERT_TRUE(first.Load());
  ASSERT_TRUE(second.Load());
  first->SetSenderName(name.c_str());
  second->SetSenderName(name.c_str());
  EXPECT_TRUE(first->SendImage(picture.data(), 4, 4, kGlBgra, false));
  EXPECT_FALSE(second->SendImage(picture.data(), 4, 4, kGlBgra, false));
  first->ReleaseSender(0);
  EXPECT_TRUE(second->SendImage(picture.data(), 4, 4, kGlBgra, false));
  EXPECT_FALSE(first->SendImage(picture.data(), 4, 4, kGlBgra, false))
      << "a released sender has no name until it is given one again";
}

TEST(SpoutSenderList, GivesLiveSendersInTheOrderTheyRegistered) {
  const std::string prefix = UniqueName("list");
  LoadedSpout a, b, c, lister;
  for (LoadedSpout* spout : {&a, &b, &c, &lister}) ASSERT_TRUE(spout->Load());
  a->SetSenderName((prefix + " A").c_str());
  b->SetSenderName((prefix + " B").c_str());
  c->SetSenderName((prefix + " C").c_str());
  EXPECT_EQ(ListedWith(lister, prefix),
            (std::vector<std::string>{prefix + " A", prefix + " B", prefix + " C"}));

  b->ReleaseSender(0);
  b->SetSenderName((prefix + " B").c_str());
  EXPECT_EQ(ListedWith(lister, prefix),
            (std::vector<std::string>{prefix + " A", prefix + " C", prefix + " B"}));

  ASSERT_GE(lister->GetSenderCount(), 3);
  char tooSmall[4];
  EXPECT_FALSE(lister->GetSender(0, tooSmall, sizeof tooSmall));
  EXPECT_FALSE(lister->GetSender(-1, tooSmall, sizeof tooSmall));
  EXPECT_FALSE(lister->GetSender(lister->GetSenderCount(), tooSmall, sizeof tooSmall));
}

using SpoutReceiver = SpoutGlTest;

TEST_F(SpoutReceiver, ANameOfAnyBytesReachesOnlyTheReceiverOfExactlyThatName) {
  const std::string base = UniqueName("");
  const std::string names[] = {
      base + "slashes/\\and:colons*?\"<>|",
      base + "100% %2F escapes",
      base + "bytes \xFF\xFE\x01\x7F",
      base + "\xC3\xA9t\xC3\xA9 UTF-8",
      base + std::string(255 - base.size(), 'n'),
  };
  const std::vector<uint8_t> picture = TestPicture(3, 2, 9);
  for (const std::string& name : names) {
    LoadedSpout sender;
    ASSERT_TRUE(sender.Load());
    sender->SetSenderName(name.c_str());
    ASSERT_TRUE(sender->SendImage(picture.data(), 3, 2, kGlBgra, false)) << name;
    EXPECT_EQ(ListedWith(receiver, name), std::vector<std::string>{name});

    receiver->SetReceiverName((name.substr(0, name.size() - 1)).c_str());
    EXPECT_FALSE(receiver->IsUpdated()) << "a prefix of the name is another name";
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ConnectTo(name, &width, &height)) << name;
    EXPECT_EQ(receiver->GetSenderName(), name);
    ASSERT_TRUE(ReceiveNewFrame()) << name;
    EXPECT_EQ(TextureBytes(texture, 3, 2), picture) << name;
  }

  LoadedSpout tooLong;
  ASSERT_TRUE(tooLong.Load());
  tooLong->SetSenderName((base + std::string(256 - base.size(), 'n')).c_str());
  EXPECT_FALSE(tooLong->SendImage(picture.data(), 3, 2, kGlBgra, false));
}

TEST_F(SpoutReceiver, ReportsANewFrameOnlyWhenTheTextureGotOne) {
  const std::string name = UniqueName("new frames");
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  const std::vector<uint8_t> first = TestPicture(16, 9, 1), second = TestPicture(16, 9, 2);
  ASSERT_TRUE(sender->SendImage(first.data(), 16, 9, kGlBgra, false));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ConnectTo(name, &width, &height));
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 9u);

  EXPECT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_TRUE(receiver->IsFrameNew());
  EXPECT_TRUE(receiver->IsConnected());
  EXPECT_EQ(receiver->GetSenderFrame(), 1);
  EXPECT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_FALSE(receiver->IsFrameNew()) << "nothing was sent since";
  EXPECT_FALSE(receiver->IsUpdated()) << "same sender, same size";

  ASSERT_TRUE(sender->SendImage(second.data(), 16, 9, kGlBgra, false));
  EXPECT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_TRUE(receiver->IsFrameNew());
  EXPECT_EQ(receiver->GetSenderFrame(), 2);
  EXPECT_EQ(TextureBytes(texture, 16, 9), second);

  // New storage holds nothing, so the same frame is new to it.
  ASSERT_TRUE(receiver->InitTexture(&texture, GL_RGBA, 16, 9));
  EXPECT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_TRUE(receiver->IsFrameNew());
  EXPECT_EQ(TextureBytes(texture, 16, 9), second);
}

TEST_F(SpoutReceiver, RefusesATextureOfAnotherSizeOrTarget) {
  const std::string name = UniqueName("sizes");
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  const std::vector<uint8_t> picture = TestPicture(8, 8, 3);
  ASSERT_TRUE(sender->SendImage(picture.data(), 8, 8, kGlBgra, false));
  receiver->SetReceiverName(name.c_str());
  ASSERT_TRUE(receiver->InitTexture(&texture, GL_RGBA, 4, 4));
  EXPECT_FALSE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_FALSE(receiver->ReceiveTexture(texture, GL_TEXTURE_3D, false, 0));
  EXPECT_FALSE(receiver->InitTexture(&texture, GL_RED, 8, 8));
  ASSERT_TRUE(receiver->InitTexture(&texture, GL_RGBA, 8, 8));
  EXPECT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_EQ(TextureBytes(texture, 8, 8), picture);
}

TEST_F(SpoutReceiver, InvertOnEitherSideReversesTheRows) {
  struct Case {
    bool senderInverts, receiverInverts, reversed;
  };
  const Case cases[] = {{true, false, true}, {false, true, true}, {true, true, false}};
  const std::vector<uint8_t> picture = TestPicture(5, 4, 4);
  for (const Case& item : cases) {
    const std::string name = UniqueName("invert");
    LoadedSpout sender;
    ASSERT_TRUE(sender.Load());
    sender->SetSenderName(name.c_str());
    ASSERT_TRUE(sender->SendImage(picture.data(), 5, 4, kGlBgra, item.senderInverts));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ConnectTo(name, &width, &height));
    ASSERT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, item.receiverInverts, 0));
    EXPECT_EQ(TextureBytes(texture, 5, 4), item.reversed ? RowsReversed(picture, 5, 4) : picture)
        << item.senderInverts << item.receiverInverts;
  }
}

TEST_F(SpoutReceiver, LeavesTheCallersUnpackStateAndTextureBindingAsTheyWere) {
  const std::string name = UniqueName("gl state");
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  const std::vector<uint8_t> picture = TestPicture(7, 3, 5);
  ASSERT_TRUE(sender->SendImage(picture.data(), 7, 3, kGlBgra, false));
  receiver->SetReceiverName(name.c_str());

  GLuint callerTexture = 0, unpackBuffer = 0;
  glGenTextures(1, &callerTexture);
  glBindTexture(GL_TEXTURE_2D, callerTexture);
  glGenBuffers(1, &unpackBuffer);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
  const std::pair<GLenum, GLint> unpack[] = {{GL_UNPACK_ALIGNMENT, 8},
                                             {GL_UNPACK_ROW_LENGTH, 11},
                                             {GL_UNPACK_SKIP_ROWS, 1},
                                             {GL_UNPACK_SKIP_PIXELS, 2}};
  for (const auto& [setting, value] : unpack) glPixelStorei(setting, value);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  ASSERT_TRUE(receiver->InitTexture(&texture, GL_RGBA, 7, 3));
  ASSERT_TRUE(receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  GLint value = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, static_cast<GLint>(callerTexture));
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &value);
  EXPECT_EQ(value, static_cast<GLint>(unpackBuffer));
  for (const auto& [setting, expected] : unpack) {
    glGetIntegerv(setting, &value);
    EXPECT_EQ(value, expected) << setting;
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(TextureBytes(texture, 7, 3), picture);
  glDeleteBuffers(1, &unpackBuffer);
  glDeleteTextures(1, &callerTexture);
}

}  // namespace
}  // namespace spout_test
