// One instance's way to the render worker: the process-wide thread that makes every PDF
// engine call (the engine is not thread-safe), shared by all instances. The host's thread
// only posts what it wants and takes finished pixels, waiting for them at most a given bound.
// Host thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf_source/PageImage.h"

namespace render_worker {
struct Channel;
}

// What the worker has to say about a document, for the host log, in the order it happened.
enum class RenderNoticeKind {
  NoLibrary,
  MissingEntryPoint,
  CannotOpen,
  PasswordProtected,
  NoPages,
  Opened
};

struct RenderNotice {
  RenderNoticeKind kind = RenderNoticeKind::Opened;
  // MissingEntryPoint: the name the library lacks (a literal); null otherwise.
  const char* entryPoint = nullptr;
};

enum class DocumentState { None, Opening, Open, Failed };

// NoDocument: none wanted, or it could not be opened (the notices said why); Failed: the
// document is open but this page cannot be rendered.
enum class PageStatus { Pending, Ready, Failed, NoDocument };

// Finished pixels, tightly packed RGBA, rows top first; valid until Release.
struct ReadyPage {
  const uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
};

class PageRenderer {
 public:
  PageRenderer() = default;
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
  // first, all rendered for `target`. A render of any other page of this instance, or for
  // another target, is cancelled.
  void Want(int index, int firstNeighbour, int secondNeighbour, const RenderTarget& target);
  // Forgets that the page failed, so that it is rendered again when wanted.
  void Retry(int index);
  // Waits until `deadline` at most for page `index` of the open document to be ready or to
  // have failed, but only while the page is about to be ready (its render has finished)
  // unless `duringRender`: a frame never idles while the engine is still at work.
  PageStatus WaitUntil(int index, std::chrono::steady_clock::time_point deadline,
                       bool duringRender);
  // The ready page's pixels, kept from the worker until Release; false when it is not ready.
  bool Acquire(int index, ReadyPage& page);
  void Release();

  // Leaves the worker without waiting for a render: the last instance to leave asks it to stop
  // and gives it a few milliseconds; a render that does not end by then is left to finish on
  // its own (see PageRenderer.cpp).
  void Shutdown();

 private:
  bool Attach();

  std::shared_ptr<render_worker::Channel> channel;
  int acquiredSlot = -1;
};
