// Extra exports of the test engine, so that tests can see how the engine was used.
#pragma once

#include "stand-ins/common/FpdfEntryPoints.h"

extern "C" {

// FPDF_InitLibrary and FPDF_DestroyLibrary calls since the module was loaded.
FPDF_EXPORT int TestEngine_InitLibraryCalls();
FPDF_EXPORT int TestEngine_DestroyLibraryCalls();
// Handles opened and not yet closed.
FPDF_EXPORT int TestEngine_LiveDocuments();
FPDF_EXPORT int TestEngine_LivePages();
FPDF_EXPORT int TestEngine_LiveBitmaps();
// Render calls inside the engine right now, progressive renders closed before they ended, and
// renders that drew their page.
FPDF_EXPORT int TestEngine_RendersRunning();
FPDF_EXPORT int TestEngine_RendersCancelled();
FPDF_EXPORT int TestEngine_RendersFinished();
// The flags of the last render started; -1 before the first.
FPDF_EXPORT int TestEngine_LastRenderFlags();

}  // extern "C"
