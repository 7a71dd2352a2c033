// The pages of a PDF file as the test engine sees them: page boxes, /Rotate, and the filled
// rectangles of uncompressed content streams ("r g b rg", "x y w h re", "f").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace test_engine {

// A filled rectangle in the page's own coordinates (points, origin at the bottom left).
struct FilledRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// What /TestEngineFault makes a render of the page do instead of drawing: stop the engine at
// once, never ask its pause check (nor end), or allocate memory until none is left.
enum class PageFault { None, Crash, NoPause, Allocate };

struct TestPage {
  // The media box.
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
  int quarterTurns = 0;  // /Rotate, clockwise, in steps of 90 degrees
  // /TestEngineRenderDelay of the page: milliseconds a render takes; negative never ends.
  int renderDelayMs = 0;
  PageFault fault = PageFault::None;
  std::vector<FilledRect> fills;
};

constexpr int kRenderNeverEnds = -1;

// The pages in page-tree order; nullopt when the bytes are no PDF with a page tree.
std::optional<std::vector<TestPage>> ReadPages(std::string_view file);

}  // namespace test_engine
