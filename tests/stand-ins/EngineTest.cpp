// What the PDF plug-in relies on from "pdfium.dll", checked against every engine we build, the
// poppler stand-in (Linux) and the test engine (both builds), and against real PDFium (Linux,
// when the bootstrap fetched it), whose behaviour the others stand in for.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "stand-ins/test-engine/TestEngines.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/PdfAssembly.h"
#include "tests/stand-ins/EngineLibrary.h"

namespace {

#if !defined(_WIN32)
constexpr const char* kStandInEngine = STAND_IN_ENGINE_DIR "/pdfium.dll";
#endif
constexpr const char* kRealEngine = REAL_ENGINE_DIR "/pdfium.dll";

bool HaveRealEngine() {
  return REAL_ENGINE_DIR[0] != '\0';
}

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
// Distinct channels, so that a fill in the wrong byte order shows.
constexpr std::uint32_t kTeal = 0xFF2080C0u;
constexpr std::uint32_t kClear = 0x00000000u;

// A pixel read back as 0xAARRGGBB from its four bytes blue, green, red, alpha.
std::uint32_t Argb(const std::uint8_t* bgra) {
  return std::uint32_t{bgra[3]} << 24 | std::uint32_t{bgra[2]} << 16 | std::uint32_t{bgra[1]} << 8 |
         bgra[0];
}

struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  std::uint32_t At(int x, int y) const {
    return Argb(&bytes[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4]);
  }
};

// Where a render lands: the page's top-left corner and size in bitmap pixels.
struct Placement {
  int x;
  int y;
  int width;
  int height;
};

class EngineTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library.IsLoaded()) << GetParam();
    ASSERT_TRUE(library.Resolve(api));
    api.InitLibrary();
  }

  void TearDown() override {
    if (api.DestroyLibrary) api.DestroyLibrary();
  }

  // Renders page 0 of `path` into a bitmap of width x height, filled first by `fill`.
  Image Render(const char* path, int width, int height, Placement placement,
               void (*fill)(const EngineApi&, FPDF_BITMAP, int, int)) {
    Image image;
    FPDF_DOCUMENT document = api.LoadDocument(path, nullptr);
    EXPECT_NE(document, nullptr) << path;
    if (!document) return image;
    FPDF_PAGE page = api.LoadPage(document, 0);
    FPDF_BITMAP bitmap = api.BitmapCreate(width, height, 1);
    EXPECT_NE(page, nullptr);
    EXPECT_NE(bitmap, nullptr);
    if (page && bitmap) {
      fill(api, bitmap, width, height);
      api.RenderPageBitmap(bitmap, page, placement.x, placement.y, placement.width,
                           placement.height, 0, 0);
      image.width = width;
      image.height = height;
      image.stride = api.BitmapGetStride(bitmap);
      const auto* buffer = static_cast<const std::uint8_t*>(api.BitmapGetBuffer(bitmap));
      image.bytes.assign(buffer, buffer + static_cast<std::size_t>(image.stride) * height);
    }
    api.BitmapDestroy(bitmap);
    api.ClosePage(page);
    api.CloseDocument(document);
    return image;
  }

  Image RenderOverWhite(const char* path, int width, int height) {
    return Render(path, width, height, {0, 0, width, height}, FillWhite);
  }

  static void FillWhite(const EngineApi& api, FPDF_BITMAP bitmap, int width, int height) {
    api.BitmapFillRect(bitmap, 0, 0, width, height, kOpaqueWhite);
  }

  EngineLibrary library{GetParam()};
  EngineApi api;
};

// Expects every pixel of `image` to be `expected(x, y)`; reports the first few that differ.
template <typename Expected>
void ExpectPixels(const Image& image, Expected expected) {
  int mismatches = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t want = expected(x, y);
      if (image.At(x, y) == want) continue;
      if (++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << image.At(x, y)
                      << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(EngineTest, ReportsPageSizesInPointsWithRotateApplied) {
  struct Case {
    const char* path;
    int pageCount;
    int pageIndex;
    fixtures::PageSize size;
  };
  std::vector<Case> cases;
  for (const fixtures::SizedFixture& fixture :
       {fixtures::kA4, fixtures::kLetter, fixtures::kA4Landscape, fixtures::kLarge,
        fixtures::kSliver, fixtures::kRects, fixtures::kRectsNonAscii, fixtures::kRotate90}) {
    cases.push_back({fixture.path, 1, 0, fixture.size});
  }
  // PDFium takes a media box without area for US Letter; the stand-ins report it as it is.
  const bool real = GetParam() == std::string(kRealEngine);
  cases.push_back(
      {fixtures::kZeroWidth.path, 1, 0, real ? fixtures::kLetter.size : fixtures::kZeroWidth.size});
  for (int i = 0; i < 4; ++i) cases.push_back({fixtures::kDemo, 4, i, fixtures::kDemoPages[i]});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " page " + std::to_string(c.pageIndex));
    FPDF_DOCUMENT document = api.LoadDocument(c.path, nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(api.GetPageCount(document), c.pageCount);
    FPDF_PAGE page = api.LoadPage(document, c.pageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(api.GetPageWidth(page), c.size.width, 0.01);
    EXPECT_NEAR(api.GetPageHeight(page), c.size.height, 0.01);
    api.ClosePage(page);
    api.CloseDocument(document);
  }
}

TEST_P(EngineTest, RendersRectanglesAtTheirPixelsInBgraOrderTopRowFirst) {
  // Two pixels per point, as the plug-in renders a page this small.
  const Image image = RenderOverWhite(fixtures::kRects.path, 400, 200);
  ASSERT_EQ(image.stride, 400 * 4);
  EXPECT_EQ(image.bytes[0], 0x00);  // blue, green, red, alpha of the top-left pixel
  EXPECT_EQ(image.bytes[1], 0x00);
  EXPECT_EQ(image.bytes[2], 0xFF);
  EXPECT_EQ(image.bytes[3], 0xFF);
  ExpectPixels(image, [](int x, int y) {
    if (x < 200 && y < 100) return kRed;
    if (x >= 200 && y >= 100) return kBlue;
    return kWhite;
  });
}

TEST_P(EngineTest, RendersRotatedPageTurnedClockwise) {
  const Image image = RenderOverWhite(fixtures::kRotate90.path, 200, 400);
  ExpectPixels(image, [](int x, int y) {
    if (x >= 100 && y < 200) return kRed;
    if (x < 100 && y >= 200) return kBlue;
    return kWhite;
  });
}

TEST_P(EngineTest, BlankPagesLeaveTheWhiteFill) {
  for (const char* path : {fixtures::kA4.path, fixtures::kZeroWidth.path}) {
    SCOPED_TRACE(path);
    ExpectPixels(RenderOverWhite(path, 60, 85), [](int, int) { return kWhite; });
  }
}

TEST_P(EngineTest, DrawsPageContentOverWhatTheBitmapHolds) {
  struct Case {
    const char* name;
    void (*fill)(const EngineApi&, FPDF_BITMAP, int, int);
    std::uint32_t (*blank)(int x, int y);
  };
  const Case cases[] = {
      {"uniform teal",
       [](const EngineApi& api, FPDF_BITMAP bitmap, int width, int height) {
         api.BitmapFillRect(bitmap, 0, 0, width, height, kTeal);
       },
       [](int, int) { return kTeal; }},
      {"teal left, transparent right",
       [](const EngineApi& api, FPDF_BITMAP bitmap, int width, int height) {
         api.BitmapFillRect(bitmap, 0, 0, width / 2, height, kTeal);
         api.BitmapFillRect(bitmap, width / 2, 0, width - width / 2, height, kClear);
       },
       [](int x, int) { return x < 100 ? kTeal : kClear; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = Render(fixtures::kRects.path, 200, 100, {0, 0, 200, 100}, c.fill);
    ExpectPixels(image, [&](int x, int y) {
      if (x < 100 && y < 50) return kRed;
      if (x >= 100 && y >= 50) return kBlue;
      return c.blank(x, y);
    });
  }
}

TEST_P(EngineTest, RendersIntoTheGivenAreaOnly) {
  struct Case {
    const char* name;
    int width;
    int height;
    Placement placement;
  };
  const Case cases[] = {
      {"inside the bitmap", 300, 150, {50, 20, 200, 100}},
      {"partly left of and above the bitmap", 100, 80, {-100, -20, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement& p = c.placement;
    const Image image = Render(fixtures::kRects.path, c.width, c.height, p, FillWhite);
    ExpectPixels(image, [&](int x, int y) {
      const int u = x - p.x;
      const int v = y - p.y;
      if (u < 0 || v < 0 || u >= p.width || v >= p.height) return kWhite;
      if (u < p.width / 2 && v < p.height / 2) return kRed;
      if (u >= p.width / 2 && v >= p.height / 2) return kBlue;
      return kWhite;
    });
  }
}

TEST_P(EngineTest, DocumentsThatCannotBeReadDoNotOpen) {
  for (const char* path :
       {fixtures::kBroken, fixtures::kTruncated, fixtures::kEmpty, fixtures::kMissing}) {
    EXPECT_EQ(api.LoadDocument(path, nullptr), nullptr) << path;
  }
  EXPECT_EQ(api.LoadDocument(nullptr, nullptr), nullptr);
}

TEST_P(EngineTest, DocumentWithoutPagesOpensWithCountZero) {
  FPDF_DOCUMENT document = api.LoadDocument(fixtures::kZeroPages, nullptr);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(api.GetPageCount(document), 0);
  EXPECT_EQ(api.LoadPage(document, 0), nullptr);
  api.CloseDocument(document);
}

TEST_P(EngineTest, NullHandlesAndBadArgumentsGiveEmptyResults) {
  EXPECT_EQ(api.GetPageCount(nullptr), 0);
  EXPECT_EQ(api.LoadPage(nullptr, 0), nullptr);
  EXPECT_EQ(api.GetPageWidth(nullptr), 0.0);
  EXPECT_EQ(api.GetPageHeight(nullptr), 0.0);
  EXPECT_EQ(api.BitmapGetBuffer(nullptr), nullptr);
  EXPECT_EQ(api.BitmapGetStride(nullptr), 0);
  EXPECT_FALSE(api.BitmapFillRect(nullptr, 0, 0, 1, 1, kOpaqueWhite));
  api.CloseDocument(nullptr);
  api.ClosePage(nullptr);
  api.BitmapDestroy(nullptr);
  for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {INT_MAX, INT_MAX}}) {
    EXPECT_EQ(api.BitmapCreate(width, height, 1), nullptr) << width << " x " << height;
  }

  FPDF_DOCUMENT document = api.LoadDocument(fixtures::kRects.path, nullptr);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(api.LoadPage(document, -1), nullptr);
  EXPECT_EQ(api.LoadPage(document, 1), nullptr);
  FPDF_PAGE page = api.LoadPage(document, 0);
  FPDF_BITMAP bitmap = api.BitmapCreate(4, 2, 1);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(bitmap, nullptr);
  api.RenderPageBitmap(nullptr, page, 0, 0, 4, 2, 0, 0);
  api.RenderPageBitmap(bitmap, nullptr, 0, 0, 4, 2, 0, 0);
  // A fill or render that lies partly or wholly off the bitmap touches only pixels on it.
  api.BitmapFillRect(bitmap, 0, 0, 4, 2, kTeal);
  api.BitmapFillRect(bitmap, -5, -5, 6, 6, kOpaqueWhite);
  api.BitmapFillRect(bitmap, INT_MAX - 1, 0, INT_MAX, 1, kOpaqueWhite);
  api.RenderPageBitmap(bitmap, page, 10, 10, 4, 2, 0, 0);
  api.RenderPageBitmap(bitmap, page, 0, 0, 0, 0, 0, 0);
  const auto* bytes = static_cast<const std::uint8_t*>(api.BitmapGetBuffer(bitmap));
  EXPECT_EQ(Argb(bytes), kWhite);
  EXPECT_EQ(Argb(bytes + 4), kTeal);
  EXPECT_EQ(Argb(bytes + api.BitmapGetStride(bitmap)), kTeal);
  api.BitmapDestroy(bitmap);
  api.ClosePage(page);
  api.CloseDocument(document);
}

FPDF_BOOL PauseWhenTold(IFSDK_PAUSE* self) {
  return *static_cast<const bool*>(self->user) ? 1 : 0;
}

// A 200 x 100 page of many small red squares, which takes the test engine 5 ms: a render long
// enough for any engine to ask its pause check on the way.
// One file per engine, as the engines' tests run at the same time.
std::string WriteManySquaresPdf(const std::string& engine) {
  std::ostringstream contents;
  contents << "1 0 0 rg";
  for (int i = 0; i < 400; ++i)
    contents << ' ' << (i % 40) * 5 << ' ' << (i / 40) * 10 << " 4 4 re f";
  const std::string stream = contents.str();
  const std::string file = fixtures::AssemblePdf(
      {"", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
       "/TestEngineRenderDelay 5 >>",
       "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream"});
  const std::string path = std::string(TEST_OUTPUT_DIR) + "/engine-many-squares-" +
                           std::to_string(std::hash<std::string>{}(engine)) + ".pdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  return path;
}

TEST_P(EngineTest, ProgressiveRenderStopsWhenAskedAndOtherwiseDrawsAsTheBlockingOne) {
  const auto start = reinterpret_cast<decltype(&FPDF_RenderPageBitmap_Start)>(
      library.Symbol("FPDF_RenderPageBitmap_Start"));
  const auto resume = reinterpret_cast<decltype(&FPDF_RenderPage_Continue)>(
      library.Symbol("FPDF_RenderPage_Continue"));
  const auto close =
      reinterpret_cast<decltype(&FPDF_RenderPage_Close)>(library.Symbol("FPDF_RenderPage_Close"));
  ASSERT_TRUE(start && resume && close);
  const std::string path = WriteManySquaresPdf(GetParam());
  const Image blocking = RenderOverWhite(path.c_str(), 400, 200);

  FPDF_DOCUMENT document = api.LoadDocument(path.c_str(), nullptr);
  ASSERT_NE(document, nullptr);
  FPDF_PAGE page = api.LoadPage(document, 0);
  FPDF_BITMAP bitmap = api.BitmapCreate(400, 200, 1);
  api.BitmapFillRect(bitmap, 0, 0, 400, 200, kOpaqueWhite);
  bool stop = true;
  IFSDK_PAUSE pause{1, PauseWhenTold, &stop};
  EXPECT_EQ(start(bitmap, page, 0, 0, 400, 200, 0, 0, &pause), FPDF_RENDER_TOBECONTINUED);
  EXPECT_EQ(resume(page, &pause), FPDF_RENDER_TOBECONTINUED);
  stop = false;
  EXPECT_EQ(resume(page, &pause), FPDF_RENDER_DONE);
  close(page);
  const auto* bytes = static_cast<const std::uint8_t*>(api.BitmapGetBuffer(bitmap));
  EXPECT_TRUE(std::equal(blocking.bytes.begin(), blocking.bytes.end(), bytes));
  EXPECT_EQ(blocking.At(2, 16), kRed);  // inside the top-left square
  api.BitmapDestroy(bitmap);
  api.ClosePage(page);
  api.CloseDocument(document);
}

std::vector<const char*> Engines() {
  std::vector<const char*> engines{test_engines::kTestEngine};
#if !defined(_WIN32)
  engines.push_back(kStandInEngine);
#endif
  if (HaveRealEngine()) engines.push_back(kRealEngine);
  return engines;
}

std::string EngineName(const testing::TestParamInfo<const char*>& info) {
  if (std::strstr(info.param, "/test-engine/")) return "TestEngine";
  return info.param == std::string(kRealEngine) ? "Pdfium" : "PopplerStandIn";
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, testing::ValuesIn(Engines()), EngineName);

#if !defined(_WIN32)
// A blank 200 x 100 page with one square annotation whose appearance fills its left half red,
// written under a name of the engine's own: the engines' cases run side by side.
std::string AnnotatedPagePdf(const std::string& engine) {
  const std::string appearance = "1 0 0 rg 0 0 100 100 re f";
  const std::vector<std::string> objects = {
      "",
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << >> /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /F 4 /AP << /N 5 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length " +
          std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "\nendstream"};
  const std::string path = std::string(FIXTURE_DIR) + "/annotated-for-" + engine + ".pdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << fixtures::AssemblePdf(objects);
  return path;
}

class RenderingEngineTest : public testing::TestWithParam<const char*> {};

// Annotations are drawn exactly when the flags ask for them, as PDFium does.
TEST_P(RenderingEngineTest, DrawsAnnotationsOnlyWithTheAnnotationFlag) {
  EngineLibrary library(GetParam());
  EngineApi api;
  ASSERT_TRUE(library.IsLoaded()) << GetParam();
  ASSERT_TRUE(library.Resolve(api));
  api.InitLibrary();
  const std::string path =
      AnnotatedPagePdf(GetParam() == std::string(kRealEngine) ? "pdfium" : "stand-in");
  FPDF_DOCUMENT document = api.LoadDocument(path.c_str(), nullptr);
  ASSERT_NE(document, nullptr);
  FPDF_PAGE page = api.LoadPage(document, 0);
  ASSERT_NE(page, nullptr);
  struct Case {
    int flags;
    std::uint32_t left;
  };
  for (const Case& c : {Case{0, kWhite}, Case{FPDF_ANNOT, kRed}}) {
    SCOPED_TRACE(c.flags);
    FPDF_BITMAP bitmap = api.BitmapCreate(200, 100, 1);
    ASSERT_NE(bitmap, nullptr);
    api.BitmapFillRect(bitmap, 0, 0, 200, 100, kOpaqueWhite);
    api.RenderPageBitmap(bitmap, page, 0, 0, 200, 100, 0, c.flags);
    const auto* bytes = static_cast<const std::uint8_t*>(api.BitmapGetBuffer(bitmap));
    const int stride = api.BitmapGetStride(bitmap);
    EXPECT_EQ(Argb(bytes + 50 * stride + 50 * 4), c.left);
    EXPECT_EQ(Argb(bytes + 50 * stride + 150 * 4), kWhite);
    api.BitmapDestroy(bitmap);
  }
  api.ClosePage(page);
  api.CloseDocument(document);
  api.DestroyLibrary();
}

std::vector<const char*> RenderingEngines() {
  std::vector<const char*> engines{kStandInEngine};
  if (HaveRealEngine()) engines.push_back(kRealEngine);
  return engines;
}

INSTANTIATE_TEST_SUITE_P(Engines, RenderingEngineTest, testing::ValuesIn(RenderingEngines()),
                         EngineName);
#endif

}  // namespace
