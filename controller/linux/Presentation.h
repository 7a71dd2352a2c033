// Which deck the show runs: the path in SLIDRA_PRESENTATION when it is set (the demo and the
// tests), else the operator's choice in zenity's file dialog where zenity is installed.
#pragma once

#include <string>

#include "platform/NamedEvent.h"

namespace show_controller {

struct PresentationChoice {
  std::string path;      // empty: none chosen
  bool stopped = false;  // the stop event came while the dialog was open
  bool asked = false;    // the operator was asked (a dialog was shown)
};

// Blocks until a deck is chosen, the dialog is cancelled or `stop` is signalled; a dialog that
// is still open at the stop is closed.
PresentationChoice ChoosePresentation(platform::NamedEvent& stop);

// "" when the file can be given to LibreOffice; otherwise why not, for the operator.
std::string PresentationProblem(const std::string& path);

}  // namespace show_controller
