// Foreground check against the host program's image names, and the per-frame key sampler.
#include "shared/RemoteKeys.h"

#include <cwctype>

#include "platform/HostWindow.h"
#include "shared/Utf16.h"

namespace {

constexpr int kPageDown = 0x22;
constexpr int kRightArrow = 0x27;
constexpr int kPageUp = 0x21;
constexpr int kLeftArrow = 0x25;

// Tried in this order; plain substrings of the lower-cased path.
constexpr const char16_t* kHostImageNames[] = {u"\\arena.exe", u"/arena.exe", u"\\avenue.exe",
                                               u"/avenue.exe", u"resolume arena.exe"};

class SystemKeySource final : public KeySource {
 public:
  bool IsDown(int virtualKey) const override { return platform::IsVirtualKeyDown(virtualKey); }
};

}  // namespace

const KeySource& SystemKeys() {
  static const SystemKeySource keys;
  return keys;
}

bool IsHostImagePath(const std::string& imagePath) {
  // Lower-cased one UTF-16 unit at a time, as the C runtime maps wide characters.
  std::u16string path = Utf8ToUtf16(imagePath);
  for (char16_t& unit : path) {
    unit = static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
  }
  for (const char16_t* name : kHostImageNames) {
    if (path.find(name) != std::u16string::npos) return true;
  }
  return false;
}

bool IsHostForeground() {
  return IsHostImagePath(platform::ForegroundProcessImagePath());
}

RemoteCommand PollKeyboardRemote(bool gate, bool& nextKeyDown, bool& previousKeyDown,
                                 const KeySource& keys) {
  if (!gate) {
    nextKeyDown = false;
    previousKeyDown = false;
    return RemoteCommand::None;
  }
  // The second key of a group is asked only while the first is up.
  const bool nextDown = keys.IsDown(kPageDown) || keys.IsDown(kRightArrow);
  const bool previousDown = keys.IsDown(kPageUp) || keys.IsDown(kLeftArrow);
  const bool nextEdge = nextDown && !nextKeyDown;
  const bool previousEdge = previousDown && !previousKeyDown;
  nextKeyDown = nextDown;
  previousKeyDown = previousDown;
  if (nextEdge == previousEdge) return RemoteCommand::None;
  return nextEdge ? RemoteCommand::Next : RemoteCommand::Previous;
}
