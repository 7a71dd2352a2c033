// One instance's way to the render worker: the process-wide thread that makes every PDF
// engine call (the engine is not thread-safe), shared by all instances. The host's thread
// only posts what it wants and takes finished pixels, waiting for them at most a given bound.
// Host thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace render_worker {
struct Channel;
}

// What the worker has to say about a document, for the host log, in the order it happened.
enum class RenderNotice { NoLibrary, CannotOpen, NoPages, Opened };

enum class DocumentState { None, Opening, Open, Failed };

enum class PageStatus { Pending, Ready, Failed };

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
  // first. A render of any other page of this instance is cancelled.
  void Want(int index, int firstNeighbour, int secondNeighbour);
  // Forgets that the page failed, so that it is rendered again when wanted.
  void Retry(int index);
  // Waits until `deadline` at most for page `index` of the open document to be ready or to
  // have failed.
  PageStatus WaitUntil(int index, std::chrono::steady_clock::time_point deadline);
  // The ready page's pixels, kept from the worker until Release; false when it is not ready.
  bool Acquire(int index, ReadyPage& page);
  void Release();

  // Leaves the worker. The last instance to leave stops it, waiting at most about a second: a
  // render that does not end by then is left to finish on its own (see PageRenderer.cpp).
  void Shutdown();

 private:
  bool Attach();

  std::shared_ptr<render_worker::Channel> channel;
  int acquiredSlot = -1;
};
