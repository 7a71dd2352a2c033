// The slide show window on X11: found among the top-level windows by the process group of
// the LibreOffice that owns it (the server knows each client's process), for the relay to
// capture, and kept repainting. Nothing here sends a key or moves the focus to the show; the
// focus the show takes for itself goes back to where it was.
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

  // The show window of a LibreOffice of process group `group`: a viewable override-redirect
  // window that covers most of the screen; 0 while there is none. `title` gets its name in
  // UTF-8.
  Window FindShowWindow(pid_t group, std::string* title);
  bool Exists(Window window);
  // Touches a property of the window: an idle Xvfb otherwise lets LibreOffice's timers stall,
  // and the show does not paint. A real server does not need it.
  void KeepAwake(Window window);
  // When the focus lies in `show` (LibreOffice takes it as its show starts and moves), it goes
  // back to `*owner`, the window that had it last, so that the operator's program stays in
  // front and keeps its keys; without such a window to nobody, since under the pointer lies
  // the show. Otherwise `*owner` becomes the window that has it.
  void ReturnFocusFrom(Window show, Window* owner);

 private:
  bool OwnedByGroup(Window window, pid_t group);
  std::string Title(Window window);

  Display* display = nullptr;
  Atom keepAwakeAtom = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  uint32_t keepAwakeCount = 0;
};

}  // namespace show_controller
