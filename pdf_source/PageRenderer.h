// One instance's way to its render process (PagoraRender.exe beside the plug-in), which makes
// every PDF engine call for this instance alone. The host's thread only posts what it wants and
// takes finished pixels; a thread of the instance's own starts the process, talks to it and
// restarts it when it dies or will not let go of a page no longer wanted. Host thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "pdf_render/PageImage.h"

namespace render_session {
struct Session;
}

// What the render process had to say, for the host log, in the order it happened.
enum class RenderNoticeKind {
  NoProgram,
  CannotStart,
  NoLibrary,
  MissingEntryPoint,
  CannotOpen,
  PasswordProtected,
  NoPages,
  Opened,
  EngineStopped,
  PageSkipped,
  DocumentSkipped,
  TooMuchMemory
};

// What the engine was doing when it stopped.
enum class EngineActivity { Drawing, Opening, Idle };

struct RenderNotice {
  RenderNoticeKind kind = RenderNoticeKind::Opened;
  // EngineStopped, PageSkipped, TooMuchMemory: the 0-based page, when drawing one.
  int page = -1;
  EngineActivity activity = EngineActivity::Idle;
  // NoLibrary: why (render_protocol::EngineLoadCause); CannotOpen: the OpenCause.
  int cause = 0;
  // NoLibrary, CannotStart: the system's reason; MissingEntryPoint: the name; EngineStopped:
  // how ("crash", "abort", "killed", "exit code N").
  std::string detail;
};

enum class DocumentState { None, Opening, Open, Failed };

// NoDocument: none wanted, or it could not be opened (the notices said why); Failed: the
// document is open but this page cannot be rendered; Skipped: it cannot, for good, and the
// notices said why (it stopped the engine twice, or needs more memory than allowed).
enum class PageStatus { Pending, Ready, Failed, Skipped, NoDocument };

// Finished pixels in the shared memory, B, G, R, A, rows top first, width x 4 bytes apart;
// valid until Release.
struct ReadyPage {
  const uint8_t* bgra = nullptr;
  int width = 0;
  int height = 0;
};

class PageRenderer {
 public:
  PageRenderer() = default;
  // Waits for this instance's thread, which has ended its process by then or ends it now.
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // The document to show from now on (also the same path again): the previous one is closed,
  // its pages are dropped and a render for it is cancelled; the new one is opened once.
  void OpenDocument(const std::string& path);
  void CloseDocument();
  DocumentState Document() const;
  // Page count of the open document; 0 while none is open.
  int PageCount() const;
  // The next notice not taken yet; false when there is none.
  bool TakeNotice(RenderNotice& notice);

  // The page to show and the neighbours to have ready (-1 for none), the first neighbour
  // first, all rendered for `target`. A render of any other page, or for another target, is
  // cancelled, and so is a neighbour's while the page to show waits for the engine.
  void Want(int index, int firstNeighbour, int secondNeighbour, const RenderTarget& target);
  // Forgets that the page failed, so that it is rendered again when wanted (not a skipped one).
  void Retry(int index);
  // The size page `index` will have on the current target, once the process knows it; false
  // before. Lets the frame pass give a texture its storage before the pixels come.
  bool ComingSize(int index, PixelSize& size) const;
  // Waits until `deadline` at most for page `index` of the open document to be ready or to
  // have failed, but only if `duringRender`: a frame of the plug-in never waits on the engine.
  PageStatus WaitUntil(int index, std::chrono::steady_clock::time_point deadline,
                       bool duringRender);
  // The ready page's pixels, kept from the process until Release; false when it is not ready.
  bool Acquire(int index, ReadyPage& page);
  void Release();

  // Lets the process go without waiting: it is told to end when idle and killed when it is at
  // work; this instance's thread reaps it.
  void Shutdown();

 private:
  bool Attach();

  std::shared_ptr<render_session::Session> session;
  std::thread supervisor;
  // The thread of a session that Shutdown let go, joined before the next one starts.
  std::thread retiring;
  int acquiredSlot = -1;
};
