// The slide show window on X11: found among the top-level windows by the process group of
// the LibreOffice that owns it (the server knows each client's process), kept repainting,
// and stepped with real key presses (XTest) that go to it alone.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace show_controller {

class ShowDisplay {
 public:
  ShowDisplay();
  ~ShowDisplay();
  ShowDisplay(const ShowDisplay&) = delete;
  ShowDisplay& operator=(const ShowDisplay&) = delete;

  bool IsOpen() const { return display != nullptr; }

  // The top-level windows of a LibreOffice of process group `group`: the show is a viewable
  // override-redirect window that covers most of the screen; a small viewable window of the
  // usual kind before it is LibreOffice's message that it could not open the deck.
  struct ImpressWindows {
    Window show = 0;
    std::string showName;
    Window message = 0;
  };
  ImpressWindows FindImpressWindows(pid_t group);
  bool Exists(Window window);
  // Touches a property of the window: an idle Xvfb otherwise lets LibreOffice's timers stall,
  // and the show neither paints nor takes keys. A real server does not need it.
  void KeepAwake(Window window);
  // Presses and releases the key with the focus on the window (which keeps the focus).
  void PressKey(Window window, unsigned long keySym);
  // A fingerprint of what the window shows now; 0 when it cannot be read.
  uint64_t Picture(Window window);
  Window FocusedWindow();
  void GiveFocus(Window window);

 private:
  bool OwnedByGroup(Window window, pid_t group);

  Display* display = nullptr;
  Atom keepAwakeAtom = 0;
  uint32_t keepAwakeCount = 0;
};

}  // namespace show_controller
