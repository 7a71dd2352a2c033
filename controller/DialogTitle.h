// The title of the controllers' presentation dialog. The plug-in finds the dialog by it to bring
// it to the front when "Browse PPT" is pressed while it is open; Start-ShowController.ps1 sets
// the same text.
#pragma once

namespace controller {

constexpr char kPresentationDialogTitle[] = "Choose a presentation for Slidra";

}  // namespace controller
