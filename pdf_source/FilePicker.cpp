// The picker worker: the dialog, the hand-over and the process-wide flag. It never touches
// an instance, the PDFium binding or GL, and logs nothing.
#include "pdf_source/FilePicker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>

#include "pdf_source/HandOver.h"
#include "pdf_source/Services.h"
#include "platform/Module.h"

namespace {

std::atomic<bool> pickerOpen{false};

// The thread that is showing (or about to show) the dialog; none once the dialog is done, so
// that a close never reaches a later dialog.
std::mutex showingMutex;
std::thread::id showingThread;
// Told when a picker has finished; a closed dialog usually ends within this wait, and its
// thread is then joined rather than let go.
std::condition_variable pickerEnded;
constexpr std::chrono::milliseconds kEndWait{10};

void RunFilePicker() {
  try {
    const platform::OpenFileRequest request{
        "Select a PDF document", {{"PDF Documents (*.pdf)", "*.pdf"}, {"All Files (*.*)", "*.*"}}};
    std::string path = pagora::ShowPdfDialog(request);
    {
      std::lock_guard<std::mutex> lock(showingMutex);
      showingThread = std::thread::id();
    }
    if (!path.empty()) HandOverPdfPath(std::move(path));
  } catch (...) {
    // Out of memory on the way: nothing is handed over, and the flag still clears below.
  }
  std::lock_guard<std::mutex> lock(showingMutex);
  pickerOpen.store(false);
  pickerEnded.notify_all();
}

}  // namespace

bool StartFilePicker(std::thread& pickerThread) {
  if (pickerOpen.exchange(true)) return true;
  if (pickerThread.joinable()) pickerThread.join();
  std::lock_guard<std::mutex> lock(showingMutex);
  try {
    pickerThread = std::thread(RunFilePicker);
  } catch (const std::system_error&) {
    pickerOpen.store(false);
    return false;
  }
  showingThread = pickerThread.get_id();
  return true;
}

void EndFilePicker(std::thread& pickerThread) {
  if (!pickerThread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(showingMutex);
    if (showingThread == pickerThread.get_id()) {
      pagora::ClosePdfDialog();
      // No other picker can start meanwhile: starting is a host call, like this one.
      if (!pickerEnded.wait_for(lock, kEndWait, [] { return !pickerOpen.load(); })) {
        platform::PinModuleContaining(reinterpret_cast<const void*>(&RunFilePicker));
        pickerThread.detach();
        return;
      }
    }
  }
  // Past its dialog: only the hand-over and the flag are left, or nothing.
  pickerThread.join();
}
