// Keyboard remote: whether the host program is in front, and the per-frame key sampler
// with edge detection (Page Down / Right = next, Page Up / Left = previous).
#pragma once

#include <string>

enum class RemoteCommand { None, Next, Previous };

// Source of key states by Windows virtual-key code; tests replace it.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool IsDown(int virtualKey) const = 0;
};

// The system's asynchronous key state.
const KeySource& SystemKeys();

// True when the lower-cased image path names the host program.
bool IsHostImagePath(const std::string& imagePath);

// Asks the system for the foreground window's process every call.
bool IsHostForeground();

// One sample per frame; a closed gate clears the state and gives none.
RemoteCommand PollKeyboardRemote(bool gate, bool& nextKeyDown, bool& previousKeyDown,
                                 const KeySource& keys = SystemKeys());
