// Where the test engines lie; TEST_ENGINE_DIR and TEST_ENGINE_ROW_PADDING come with the
// `test_engines` target. Every variant also exports the counters of TestEngineCounters.h.
#pragma once

namespace test_engines {

// Reads /MediaBox, /Rotate and uncompressed "rg"/"re"/"f" rectangles; draws hard edges.
inline constexpr const char* kTestEngine = TEST_ENGINE_DIR "/test-engine/pdfium.dll";
// The same without FPDFBitmap_GetStride.
inline constexpr const char* kMissingEntry = TEST_ENGINE_DIR "/missing-entry/pdfium.dll";
// The same with kRowPadding bytes after each row's pixels; the padding holds 0xA5 bytes.
inline constexpr const char* kPaddedStride = TEST_ENGINE_DIR "/padded-stride/pdfium.dll";
inline constexpr int kRowPadding = TEST_ENGINE_ROW_PADDING;
// The same without the three entry points of the progressive render.
inline constexpr const char* kBlockingOnly = TEST_ENGINE_DIR "/blocking-only/pdfium.dll";

}  // namespace test_engines
