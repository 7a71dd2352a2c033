// The render program's work: one document at a time, opened and rendered as the plug-in asks
// over the channel, pages into the shared memory's slots. Single-threaded: the engine is not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf_render/PageImage.h"
#include "pdf_render/PdfiumBinding.h"
#include "pdf_render/RenderProtocol.h"
#include "platform/AnonymousMemory.h"
#include "platform/BytePipe.h"

class RenderServer {
 public:
  // `engineFolder` ends in its separator; `memoryLimit` is the cap this process runs under
  // (0: none).
  RenderServer(platform::BytePipe& channel, platform::AnonymousMemory& memory, size_t slotBytes,
               std::string engineFolder, uint64_t memoryLimit);
  ~RenderServer();
  RenderServer(const RenderServer&) = delete;
  RenderServer& operator=(const RenderServer&) = delete;

  // Serves commands until the channel closes; false when it broke off mid-command.
  bool Run();

 private:
  void Open(const std::string& path);
  void Render(int index, int slot, const RenderTarget& target);
  void CloseDocument();
  void Send(const render_protocol::Answer& answer);

  platform::BytePipe& channel;
  platform::AnonymousMemory& memory;
  size_t slotBytes;
  std::string engineFolder;
  uint64_t memoryLimit;
  PdfiumBinding binding;
  FPDF_DOCUMENT document = nullptr;
  int pageCount = 0;
  bool answerLost = false;
};
