#include "controller/linux/Presentation.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controller/DialogTitle.h"
#include "controller/linux/ChildProcesses.h"
#include "platform/FileDialog.h"
#include "platform/posix/SearchPath.h"

namespace show_controller {
namespace {

constexpr uint32_t kPollMilliseconds = 20;

// The first bytes of the formats LibreOffice Impress opens as a presentation: a zip container
// (.pptx, .ppsx, .pptm, .odp), an OLE compound file (.ppt, .pps), flat XML (.fodp).
bool HasPresentationSignature(const std::string& path) {
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  char head[5] = {};
  file.read(head, sizeof head);
  if (file.gcount() < 4) return false;
  return std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "\xD0\xCF\x11\xE0", 4) == 0 ||
         (file.gcount() == 5 && std::memcmp(head, "<?xml", 5) == 0);
}

}  // namespace

PresentationChoice ChoosePresentation(const std::function<bool(uint32_t)>& stopRequested) {
  PresentationChoice choice;
  if (const char* given = std::getenv("SLIDRA_PRESENTATION"); given != nullptr && *given) {
    choice.path = given;
    return choice;
  }
  if (platform::FindOnSearchPath("zenity").empty()) return choice;
  choice.asked = true;
  const platform::OpenFileRequest request{
      controller::kPresentationDialogTitle,
      {{"Presentations (*.pptx *.ppt *.ppsx *.pps *.pptm *.odp *.fodp)",
        "*.pptx *.ppt *.ppsx *.pps *.pptm *.odp *.fodp"},
       {"All files", "*"}}};
  std::atomic<bool> done{false};
  std::string chosen;
  std::thread dialog([&] {
    chosen = platform::ShowOpenFileDialog(request);
    done = true;
  });
  while (!done) {
    if (stopRequested(kPollMilliseconds)) {
      // The dialog program is this process's only child at this point.
      EndChildren(getpid());
      choice.stopped = true;
      break;
    }
  }
  dialog.join();
  if (!choice.stopped) choice.path = chosen;
  return choice;
}

std::string PresentationProblem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "The presentation does not exist: " + path;
  if (!S_ISREG(status.st_mode)) return "The presentation is not a file: " + path;
  if (access(path.c_str(), R_OK) != 0) return "The presentation cannot be read: " + path;
  if (!HasPresentationSignature(path)) {
    return "The file is not a presentation that LibreOffice Impress can open: " + path;
  }
  return "";
}

}  // namespace show_controller
