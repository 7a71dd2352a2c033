// The test engine's variants for the plug-in's error tests, and its counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "stand-ins/test-engine/TestEngines.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/stand-ins/EngineLibrary.h"

namespace {

TEST(TestEngineVariants, MissingEntryEngineLacksOnlyGetStride) {
  EngineLibrary library(test_engines::kMissingEntry);
  ASSERT_TRUE(library.IsLoaded());
  for (const char* name : kEntryPointNames) {
    const bool expected = std::strcmp(name, "FPDFBitmap_GetStride") != 0;
    EXPECT_EQ(library.Symbol(name) != nullptr, expected) << name;
  }
  EngineApi api;
  EXPECT_FALSE(library.Resolve(api));
}

TEST(TestEngineVariants, PaddedStrideEngineKeepsPixelsAtTheStride) {
  EngineLibrary library(test_engines::kPaddedStride);
  EngineApi api;
  ASSERT_TRUE(library.Resolve(api));
  api.InitLibrary();
  FPDF_DOCUMENT document = api.LoadDocument(fixtures::kRects.path, nullptr);
  FPDF_PAGE page = api.LoadPage(document, 0);
  FPDF_BITMAP bitmap = api.BitmapCreate(200, 100, 1);
  ASSERT_NE(bitmap, nullptr);
  api.BitmapFillRect(bitmap, 0, 0, 200, 100, 0xFFFFFFFFu);
  api.RenderPageBitmap(bitmap, page, 0, 0, 200, 100, 0, 0);

  const int stride = api.BitmapGetStride(bitmap);
  EXPECT_EQ(stride, 200 * 4 + test_engines::kRowPadding);
  const auto* bytes = static_cast<const std::uint8_t*>(api.BitmapGetBuffer(bitmap));
  const std::uint8_t red[4] = {0x00, 0x00, 0xFF, 0xFF};
  const std::uint8_t blue[4] = {0xFF, 0x00, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(bytes + 49 * stride + 99 * 4, red, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 50 * stride + 100 * 4, blue, 4), 0);
  EXPECT_EQ(bytes[200 * 4], 0xA5);  // first padding byte of the top row
  api.BitmapDestroy(bitmap);
  api.ClosePage(page);
  api.CloseDocument(document);
  api.DestroyLibrary();
}

TEST(TestEngineVariants, CountersFollowLibraryCallsAndOpenHandles) {
  EngineLibrary library(test_engines::kTestEngine);
  EngineApi api;
  ASSERT_TRUE(library.Resolve(api));
  using Counter = int (*)();
  const auto counter = [&](const char* name) {
    return reinterpret_cast<Counter>(library.Symbol(name));
  };
  const Counter inits = counter("TestEngine_InitLibraryCalls");
  const Counter destroys = counter("TestEngine_DestroyLibraryCalls");
  const Counter documents = counter("TestEngine_LiveDocuments");
  const Counter pages = counter("TestEngine_LivePages");
  const Counter bitmaps = counter("TestEngine_LiveBitmaps");
  ASSERT_TRUE(inits && destroys && documents && pages && bitmaps);

  const int initsBefore = inits();
  const int destroysBefore = destroys();
  api.InitLibrary();
  api.InitLibrary();
  api.DestroyLibrary();
  EXPECT_EQ(inits() - initsBefore, 2);
  EXPECT_EQ(destroys() - destroysBefore, 1);

  FPDF_DOCUMENT document = api.LoadDocument(fixtures::kRects.path, nullptr);
  FPDF_PAGE page = api.LoadPage(document, 0);
  FPDF_BITMAP bitmap = api.BitmapCreate(2, 2, 1);
  EXPECT_EQ(documents(), 1);
  EXPECT_EQ(pages(), 1);
  EXPECT_EQ(bitmaps(), 1);
  api.BitmapDestroy(bitmap);
  api.ClosePage(page);
  api.CloseDocument(document);
  EXPECT_EQ(documents(), 0);
  EXPECT_EQ(pages(), 0);
  EXPECT_EQ(bitmaps(), 0);
  api.DestroyLibrary();
}

}  // namespace
