// The child of the child-process tests: it maps the memory and uses the channel its parent
// handed over, and tells how many other descriptors it got (posix), then waits for the channel
// to close. --crash and --abort end it the other ways; --allocate takes memory (untouched), once
// the parent's first word has come, until none is given and says how much it got.
//   InheritingChild --channel <h>[,<h>] --pages <h> --bytes <n> [--crash|--abort|--allocate]
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <dirent.h>
#endif

#include "platform/AnonymousMemory.h"
#include "platform/BytePipe.h"
#include "platform/ChildProcess.h"

namespace {

// The exit code once the channel has closed.
constexpr int kChannelClosed = 7;

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Descriptors open beyond stdio and the `inherited` ones (and the one that lists them).
int64_t OtherDescriptors(int inherited) {
#if defined(_WIN32)
  (void)inherited;
  return 0;
#else
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int64_t count = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    if (std::atoi(entry->d_name) >= 3 + inherited) ++count;
  }
  closedir(folder);
  return count - 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string channelText, pagesText, action;
  size_t bytes = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (name == "--channel") channelText = value;
    if (name == "--pages") pagesText = value;
    if (name == "--bytes") bytes = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
    if (name == "--crash" || name == "--abort" || name == "--allocate") action = name;
  }
  if (action == "--crash") __builtin_trap();
  if (action == "--abort") std::abort();
  const std::vector<std::string> handles = SplitAtCommas(channelText);
  platform::BytePipe channel = platform::BytePipe::FromHandleTexts(handles);
  platform::AnonymousMemory pages = platform::AnonymousMemory::FromHandleText(pagesText, bytes);
  if (!channel.IsValid() || !pages.IsValid()) return 2;
  int64_t answer[2] = {0, OtherDescriptors(static_cast<int>(handles.size()) + 1)};
  // Work starts with the parent's first word, as in the render program: by then the cap is set.
  uint32_t value = 0;
  if (!channel.ReadAll(&value, sizeof value)) return 3;
  if (action == "--allocate") {
    constexpr size_t kBlock = size_t{64} << 20;
    while (answer[0] < (int64_t{64} << 30) && std::malloc(kBlock) != nullptr) answer[0] += kBlock;
  } else {
    ++value;
    std::memcpy(pages.Data(), &value, sizeof value);
    answer[0] = value;
  }
  if (!channel.WriteAll(answer, sizeof answer)) return 4;
  char rest = 0;
  while (channel.ReadAll(&rest, 1)) {
  }
  return kChannelClosed;
}
