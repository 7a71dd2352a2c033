// The slide show through LibreOffice's own API (UNO, over the pipe of an office we started):
// the deck is loaded and its show started, stepped effect by effect (what Page Down and
// Page Up do in a show), watched and ended, without a key or a look at the picture. Every
// call catches what the bridge throws: an office that died answers as a show that ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace show_controller {

// What the show reported since it started; counters only grow.
struct ShowProgress {
  bool running = false;
  int32_t slide = -1;  // the current slide, from 0; -1 when unknown
  int32_t slideCount = 0;
  // Events of the show.
  uint32_t slidesEnded = 0;
  uint32_t effectsBegun = 0;
  uint32_t effectsEnded = 0;
  uint32_t animationsEnded = 0;  // a slide has shown all it runs by itself
};

class ImpressOffice {
 public:
  ImpressOffice();
  ~ImpressOffice();
  ImpressOffice(const ImpressOffice&) = delete;
  ImpressOffice& operator=(const ImpressOffice&) = delete;

  // Connects to the office that accepts on `pipeName`, trying again while `keepTrying` is true.
  bool Connect(const std::string& pipeName, const std::function<bool()>& keepTrying,
               std::string* error);
  // Loads `deck` read-only (a password deck gets LibreOffice's own prompt, which this call then
  // waits for) and starts its show full screen; false with the reason in `error`, which names
  // the deck as `shownName`.
  bool StartShow(const std::string& deck, const std::string& shownName, std::string* error);
  // True once the show runs and has shown its first slide.
  bool ShowReady();
  ShowProgress Progress();
  // One step of the show: the next or the previous effect, else slide.
  void Step(bool forward);
  // Ends the show if it runs, closes the deck and ends the office.
  void Close();

 private:
  struct Uno;
  std::unique_ptr<Uno> uno;
};

}  // namespace show_controller
