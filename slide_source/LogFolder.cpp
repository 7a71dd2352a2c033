// The choice is a real append to the receiver log, the file written first and most often: a
// folder that takes it takes the other two logs as well.
#include "slide_source/LogFolder.h"

#include <utility>

#include "platform/Files.h"
#include "shared/HostLog.h"
#include "slide_source/ReceiverLog.h"

namespace {

bool CanWriteLogIn(const std::string& folder) {
  return platform::AppendToFile(folder + kReceiverLogName, "");
}

}  // namespace

LogFolderChoice::LogFolderChoice(std::string pluginFolder, std::function<std::string()> userFolder)
    : pluginFolder(std::move(pluginFolder)), userFolder(std::move(userFolder)) {}

const std::string& LogFolderChoice::Folder() {
  std::call_once(chosen, [this] { Choose(); });
  return folder;
}

void LogFolderChoice::Choose() {
  if (!pluginFolder.empty() && CanWriteLogIn(pluginFolder)) {
    folder = pluginFolder;
    return;
  }
  const std::string fallback = userFolder();
  if (!fallback.empty() && CanWriteLogIn(fallback)) {
    folder = fallback;
    const std::string message =
        "Slidra: the plug-in's folder cannot be written; Slidra-Receiver.log, "
        "Start-ShowController.log and SlideRelay.log are written to " +
        fallback + ".";
    HostLog(message.c_str());
    return;
  }
  HostLog(
      "Slidra: no folder can be written for the logs (neither the plug-in's folder nor the "
      "user's local application data); Slidra-Receiver.log, Start-ShowController.log and "
      "SlideRelay.log are not kept.");
}
