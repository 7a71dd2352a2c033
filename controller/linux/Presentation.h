// Which deck the show runs: the path in SLIDRA_PRESENTATION when it is set (the demo and the
// tests), else the operator's choice in zenity's file dialog where zenity is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace show_controller {

struct PresentationChoice {
  std::string path;      // empty: none chosen
  bool stopped = false;  // the stop event came while the dialog was open
  bool asked = false;    // the operator was asked (a dialog was shown)
};

// Blocks until a deck is chosen, the dialog is cancelled or `stopRequested` (which may wait up
// to the given milliseconds) says so; a dialog that is still open at the stop is closed.
PresentationChoice ChoosePresentation(const std::function<bool(uint32_t)>& stopRequested);

// "" when the file can be given to LibreOffice; otherwise why not, for the operator.
std::string PresentationProblem(const std::string& path);

}  // namespace show_controller
