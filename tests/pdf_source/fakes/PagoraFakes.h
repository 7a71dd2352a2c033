// Fake clock, keys, host foreground and file dialog for the test build of the plug-in. The
// state lives in this one shared library, linked by the test plug-in and by the tests, so a
// test drives exactly what the plug-in sees. Only C types cross the module boundary.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(PAGORA_FAKES_BUILD)
#define PAGORA_FAKES_API __declspec(dllexport)
#else
#define PAGORA_FAKES_API __declspec(dllimport)
#endif
#else
#define PAGORA_FAKES_API __attribute__((visibility("default")))
#endif

extern "C" {

// Back to the start: clock at its start, no key down, host in front, dialogs answer "" at
// once, frames wait as long as a page takes, every count 0.
PAGORA_FAKES_API void PagoraFakes_Reset();

// The steady clock, in nanoseconds; it moves only when told.
PAGORA_FAKES_API int64_t PagoraFakes_Now();
PAGORA_FAKES_API void PagoraFakes_AdvanceClock(int64_t nanoseconds);

// How long a frame waits for a wanted page, in nanoseconds. By default long enough for any
// page of the test engine that ends at all, so that a frame shows what it asked for whatever
// the machine's speed; tests of the bound itself set it short.
PAGORA_FAKES_API void PagoraFakes_SetFrameWait(int64_t nanoseconds);
PAGORA_FAKES_API int64_t PagoraFakes_FrameWait();
// Whether frames also wait while a page's render is under way (by default they do, so that a
// frame shows what it asked for; the plug-in itself waits only for a finished render).
PAGORA_FAKES_API void PagoraFakes_SetFramesWaitForRenders(int wait);
PAGORA_FAKES_API int PagoraFakes_FramesWaitForRenders();

// Key states by Windows virtual-key code.
PAGORA_FAKES_API void PagoraFakes_SetKey(int virtualKey, int down);
PAGORA_FAKES_API int PagoraFakes_IsKeyDown(int virtualKey);

// The host's foreground state; each query is counted.
PAGORA_FAKES_API void PagoraFakes_SetHostInFront(int inFront);
PAGORA_FAKES_API int PagoraFakes_QueryHostInFront();
PAGORA_FAKES_API int PagoraFakes_ForegroundQueries();

// The file dialog. Unless held, a dialog answers at once with the preset answer. While held,
// a dialog stays open until the test answers it ("" cancels).
PAGORA_FAKES_API void PagoraFakes_SetDialogAnswer(const char* path);
PAGORA_FAKES_API void PagoraFakes_HoldDialogs(int hold);
// The plug-in's side: shows one dialog described by `request` and blocks as told. The answer
// stays valid until the calling thread shows the next dialog.
PAGORA_FAKES_API const char* PagoraFakes_ShowDialog(const char* request);
// The test's side. Waits at most `timeoutMs` for a dialog to be open; 1 when one is.
PAGORA_FAKES_API int PagoraFakes_WaitForOpenDialog(int timeoutMs);
// Waits at most `timeoutMs` for the open dialog (if any) to have been closed; 1 when none is.
PAGORA_FAKES_API int PagoraFakes_WaitForNoOpenDialog(int timeoutMs);
PAGORA_FAKES_API void PagoraFakes_AnswerDialog(const char* path);
// The plug-in's side: closes the open dialog as a cancel, or the next one before it opens.
PAGORA_FAKES_API void PagoraFakes_CloseDialog();
PAGORA_FAKES_API int PagoraFakes_DialogsClosed();
PAGORA_FAKES_API int PagoraFakes_DialogsShown();
PAGORA_FAKES_API int PagoraFakes_DialogsOpen();
// The request of the last dialog: "title|label=pattern|label=pattern".
PAGORA_FAKES_API const char* PagoraFakes_LastDialogRequest();

}  // extern "C"
