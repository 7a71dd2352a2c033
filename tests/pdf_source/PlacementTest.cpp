// A page shown through the host is the engine's own render at the size it is drawn, pixel for
// pixel, in every display mode: its corner on whole pixels, nothing resampled. The pages have
// fitted sizes that are not whole pixels (US Letter in FIT at 1080p is 834.5 pixels wide).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stand-ins/test-engine/TestEngines.h"
#include "tests/fixtures/Fixtures.h"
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

// How far the output's part at (left, top) is from the reference: the mean absolute difference
// per channel (0..255), and the sharpness ratio, the energy of the differences between
// neighbouring pixels (sum of squares) over the reference's: a resampled copy is smoother, below
// 1 (an edge moved half a pixel keeps half its energy).
struct Difference {
  double mad = 0;
  double sharpness = 0;
};

double Squared(int value) {
  return static_cast<double>(value) * value;
}

Difference Compare(const host::Picture& output, uint32_t left, uint32_t top,
                   const Bitmap& reference) {
  auto outputAt = [&](int x, int y, int channel) {
    const size_t at = (static_cast<size_t>(top + y) * output.width + left + x) * 4;
    return int{output.rgba[at + channel]};
  };
  // The reference's bytes are blue, green, red: channel c of RGB is byte 2 - c.
  auto referenceAt = [&](int x, int y, int channel) {
    const size_t at = static_cast<size_t>(y) * reference.stride + static_cast<size_t>(x) * 4;
    return int{reference.bgra[at + 2 - channel]};
  };
  double difference = 0;
  double outputEdges = 0;
  double referenceEdges = 0;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        difference += std::abs(outputAt(x, y, channel) - referenceAt(x, y, channel));
        if (x > 0) {
          outputEdges += Squared(outputAt(x, y, channel) - outputAt(x - 1, y, channel));
          referenceEdges += Squared(referenceAt(x, y, channel) - referenceAt(x - 1, y, channel));
        }
        if (y > 0) {
          outputEdges += Squared(outputAt(x, y, channel) - outputAt(x, y - 1, channel));
          referenceEdges += Squared(referenceAt(x, y, channel) - referenceAt(x, y - 1, channel));
        }
      }
    }
  }
  const double samples = 3.0 * reference.width * reference.height;
  return {difference / samples, referenceEdges > 0 ? outputEdges / referenceEdges : 0};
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

TEST_F(PagoraPlacement, ThePageShownIsTheEnginesRenderAtTheSizeDrawnInEveryMode) {
  const std::string pdf = BarsPdf();
  for (const Engine& engine : Engines()) {
    SCOPED_TRACE(engine.name);
    std::string error;
    plugin = host::Plugin::Load(engine.plugin, &error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
    for (const Case& c : kLetterCases) {
      SCOPED_TRACE(c.what);
      host::Picture output;
      {
        auto instance = Instantiate(c.outputWidth, c.outputHeight);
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
      const Difference difference = Compare(output, c.left, c.top, reference);
      EXPECT_EQ(difference.mad, 0.0) << "sharpness " << difference.sharpness;
      EXPECT_EQ(difference.sharpness, 1.0);
      if (c.left > 0) {
        EXPECT_TRUE(IsBlack(output, c.left - 1, c.outputHeight / 2));
        EXPECT_TRUE(
            IsBlack(output, c.left + static_cast<uint32_t>(c.bitmapWidth), c.outputHeight / 2));
      }
    }
    plugin.reset();
  }
}

}  // namespace
}  // namespace pagora_test
