// PagoraRender.exe: Pagora's PDF engine in a process of its own, one per layer with a document.
// Started by the plug-in with its channel and page memory inherited:
//   PagoraRender.exe --channel <handle>[,<handle>] --pages <handle> --slot-bytes <n>
//                    --memory-limit <n>
// It ends when the channel closes, which it does when the plug-in lets it go or dies.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_render/RenderProtocol.h"
#include "pdf_render/RenderServer.h"
#include "platform/AnonymousMemory.h"
#include "platform/BytePipe.h"
#include "platform/ChildProcess.h"
#include "platform/Module.h"

namespace {

// Exit codes: 0 the channel closed; 2 started without what it needs; 4 the channel broke off.
constexpr int kBadStart = 2;
constexpr int kChannelBroken = 4;

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

uint64_t Number(const std::string& text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' ? 0 : value;
}

std::string OwnFolder() {
  const std::string file = platform::ExecutableFile();
  const size_t separator = file.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

}  // namespace

int main(int argc, char** argv) {
  platform::EndWithParent();
  std::string channelText, pagesText;
  uint64_t slotBytes = 0, memoryLimit = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--channel") channelText = value;
    if (name == "--pages") pagesText = value;
    if (name == "--slot-bytes") slotBytes = Number(value);
    if (name == "--memory-limit") memoryLimit = Number(value);
  }
  platform::BytePipe channel = platform::BytePipe::FromHandleTexts(SplitAtCommas(channelText));
  platform::AnonymousMemory pages = platform::AnonymousMemory::FromHandleText(
      pagesText, render_protocol::MemoryBytes(static_cast<size_t>(slotBytes)));
  if (!channel.IsValid() || !pages.IsValid() || slotBytes == 0) return kBadStart;
  RenderServer server(channel, pages, static_cast<size_t>(slotBytes), OwnFolder(), memoryLimit);
  return server.Run() ? 0 : kChannelBroken;
}
