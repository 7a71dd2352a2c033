// A page shown through the host is the engine's own render at the size it is drawn, pixel for
// pixel, in every display mode: its corner on whole pixels, nothing resampled. The pages have
// fitted sizes that are not whole pixels (US Letter in FIT at 1080p is 834.5 pixels wide).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "stand-ins/test-engine/TestEngines.h"
#include "tests/fixtures/PdfAssembly.h"
#include "tests/pdf_source/PagoraTestSupport.h"
#include "tests/stand-ins/EngineLibrary.h"

namespace pagora_test {
namespace {

constexpr FPDF_DWORD kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kAnnotations = 0x01;

// A US Letter page of thin coloured bars at fractional positions: every edge shows a resample.
std::string BarsPdf() {
  std::ostringstream contents;
  for (int i = 0; i < 22; ++i) {
    contents << (i % 2 == 0 ? "1 0 0" : "0 0 1") << " rg " << 20 + i * 26.3 << " 40 9.7 "
             << 300 + i * 7.1 << " re f\n";
    contents << "0 0.5 0 rg 30 " << 420 + i * 16.7 << " 550 5.3 re f\n";
  }
  const std::string stream = contents.str();
  const std::vector<std::string> objects = {
      "", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream"};
  return WriteTestFile("pagora-placement-bars.pdf", fixtures::AssemblePdf(objects));
}

// The plug-in copy and the engine that renders the reference: separate files, so that each
// has a library state of its own.
struct Engine {
  const char* name;
  std::string plugin;
  std::string reference;
};

std::vector<Engine> Engines() {
  std::vector<Engine> engines{
      {"test engine", PluginPath(Folder::TestEngine), test_engines::kTestEngine}};
  if (HaveRealEngine()) {
    engines.push_back(
        {"PDFium", PluginPath(Folder::Pdfium), std::string(REAL_ENGINE_DIR) + "/pdfium.dll"});
  }
  return engines;
}

// Where the page is drawn on the output and how the engine renders it there: the bitmap's
// size, and the page's start and size on the bitmap (larger than the bitmap in FULL).
struct Case {
  const char* what;
  float mode;
  uint32_t outputWidth, outputHeight;
  uint32_t left, top;
  int bitmapWidth, bitmapHeight;
  int startX, startY, sizeX, sizeY;
};

// 612 x 792 points: FIT at 1080p 834.55 x 1080 (835 wide from column floor(1085 / 2)), at
// 2160p 1669.09 x 2160; FULL covers the width, 2484.7 (4969.4) rows tall, centred.
const Case kLetterCases[] = {
    {"FIT 1920 x 1080", 0, 1920, 1080, 542, 0, 835, 1080, 0, 0, 835, 1080},
    {"FULL 1920 x 1080", 1, 1920, 1080, 0, 0, 1920, 1080, 0, -702, 1920, 2485},
    {"STRETCH 1920 x 1080", 2, 1920, 1080, 0, 0, 1920, 1080, 0, 0, 1920, 1080},
    {"FIT 3840 x 2160", 0, 3840, 2160, 1085, 0, 1669, 2160, 0, 0, 1669, 2160},
    {"FULL 3840 x 2160", 1, 3840, 2160, 0, 0, 3840, 2160, 0, -1404, 3840, 4969},
    {"STRETCH 3840 x 2160", 2, 3840, 2160, 0, 0, 3840, 2160, 0, 0, 3840, 2160},
};

struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bgra;
};

// The engine's own render of page 1 of `path`, over white, with the plug-in's flags.
Bitmap ReferenceRender(const std::string& engine, const std::string& path, const Case& c) {
  Bitmap bitmap;
  EngineLibrary library(engine);
  EngineApi api;
  if (!library.IsLoaded() || !library.Resolve(api)) {
    ADD_FAILURE() << "cannot load " << engine;
    return bitmap;
  }
  api.InitLibrary();
  FPDF_DOCUMENT document = api.LoadDocument(path.c_str(), nullptr);
  FPDF_PAGE page = document ? api.LoadPage(document, 0) : nullptr;
  FPDF_BITMAP target = api.BitmapCreate(c.bitmapWidth, c.bitmapHeight, 1);
  if (page && target) {
    api.BitmapFillRect(target, 0, 0, c.bitmapWidth, c.bitmapHeight, kOpaqueWhite);
    api.RenderPageBitmap(target, page, c.startX, c.startY, c.sizeX, c.sizeY, 0, kAnnotations);
    bitmap.width = c.bitmapWidth;
    bitmap.height = c.bitmapHeight;
    bitmap.stride = api.BitmapGetStride(target);
    const auto* bytes = static_cast<const uint8_t*>(api.BitmapGetBuffer(target));
    bitmap.bgra.assign(bytes, bytes + static_cast<size_t>(bitmap.stride) * bitmap.height);
  } else {
    ADD_FAILURE() << engine << " cannot render " << path;
  }
  if (target) api.BitmapDestroy(target);
  if (page) api.ClosePage(page);
  if (document) api.CloseDocument(document);
  api.DestroyLibrary();
  return bitmap;
}

// The mean absolute difference per channel (0..255) between the output's part at (left, top)
// and the reference: 0 when each pixel is the engine's own. (bench/pdf_source/placement.sh
// gives the sharpness beside it.)
double MeanAbsoluteDifference(const host::Picture& output, uint32_t left, uint32_t top,
                              const Bitmap& reference) {
  int64_t difference = 0;
  for (int y = 0; y < reference.height; ++y) {
    const uint8_t* shown = &output.rgba[(static_cast<size_t>(top + y) * output.width + left) * 4];
    const uint8_t* bgra = &reference.bgra[static_cast<size_t>(y) * reference.stride];
    for (int x = 0; x < reference.width; ++x, shown += 4, bgra += 4) {
      difference += std::abs(shown[0] - bgra[2]) + std::abs(shown[1] - bgra[1]) +
                    std::abs(shown[2] - bgra[0]);
    }
  }
  return static_cast<double>(difference) / (3.0 * reference.width * reference.height);
}

// Something opaque other than the black bars, where the page lies in every mode: before the
// page is shown the plug-in draws nothing and the target stays clear.
bool PageShown(const host::Picture& picture) {
  const Rgba pixel = PixelAt(picture, 0.5, 0.02);
  return pixel.a == 255 && !(pixel == kBlack);
}

bool IsBlack(const host::Picture& picture, uint32_t x, uint32_t y) {
  return PixelAt(picture, (x + 0.5) / picture.width, (y + 0.5) / picture.height) == kBlack;
}

using PagoraPlacement = PagoraTest;

// The cases on an output of that width, through each engine.
void ExpectTheEnginesPixels(PagoraTest& test, uint32_t outputWidth) {
  const std::string pdf = BarsPdf();
  for (const Engine& engine : Engines()) {
    SCOPED_TRACE(engine.name);
    std::string error;
    test.plugin = host::Plugin::Load(engine.plugin, &error);
    ASSERT_NE(test.plugin, nullptr) << error;
    ASSERT_TRUE(test.plugin->Initialise()) << test.plugin->LastError();
    for (const Case& c : kLetterCases) {
      if (c.outputWidth != outputWidth) continue;
      SCOPED_TRACE(c.what);
      host::Picture output;
      {
        auto instance = test.Instantiate(c.outputWidth, c.outputHeight);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->SetValue("Display Mode", c.mode));
        ASSERT_TRUE(instance->SetText("PDF File", pdf));
        // The page is shown once it is complete: nothing was shown before it.
        ASSERT_TRUE(Eventually(
            [&] { return instance->ProcessFrame() && PageShown(instance->ReadOutput()); }));
        output = instance->ReadOutput();
        ASSERT_TRUE(instance->Deinstantiate());
      }
      const Bitmap reference = ReferenceRender(engine.reference, pdf, c);
      ASSERT_EQ(reference.width, c.bitmapWidth);
      EXPECT_EQ(MeanAbsoluteDifference(output, c.left, c.top, reference), 0.0);
      if (c.left > 0) {
        EXPECT_TRUE(IsBlack(output, c.left - 1, c.outputHeight / 2));
        EXPECT_TRUE(
            IsBlack(output, c.left + static_cast<uint32_t>(c.bitmapWidth), c.outputHeight / 2));
      }
    }
    test.plugin.reset();
  }
}

TEST_F(PagoraPlacement, ThePageShownIsTheEnginesRenderAtTheSizeDrawnInEveryModeAt1080p) {
  ExpectTheEnginesPixels(*this, 1920);
}

TEST_F(PagoraPlacement, ThePageShownIsTheEnginesRenderAtTheSizeDrawnInEveryModeAt2160p) {
  ExpectTheEnginesPixels(*this, 3840);
}

}  // namespace
}  // namespace pagora_test
