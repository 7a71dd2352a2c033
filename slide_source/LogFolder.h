// Where the slide path's three logs go (Slidra-Receiver.log, Start-ShowController.log,
// SlideRelay.log): the plug-in's folder when it can be written, else a folder of ours in the
// user's own state folder (a plug-in installed for every user under Program Files cannot write
// beside itself). Chosen once, at the first use; the host log is told once when the logs do
// not lie beside the plug-in.
#pragma once

#include <functional>
#include <mutex>
#include <string>

// The folder of ours in the user's state folder.
constexpr char kUserLogFolderName[] = "Presentation Sources";

class LogFolderChoice {
 public:
  // `userFolder` finds (and makes) the fallback folder, ending in its separator; "" when it
  // cannot. It is asked only when the plug-in's folder cannot be written.
  LogFolderChoice(std::string pluginFolder, std::function<std::string()> userFolder);

  // The chosen folder, ending in its separator; "" when no folder can be written.
  const std::string& Folder();

 private:
  void Choose();

  std::string pluginFolder;
  std::function<std::string()> userFolder;
  std::once_flag chosen;
  std::string folder;
};
