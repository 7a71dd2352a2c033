// The picker worker: the dialog, the hand-over and the process-wide flag. It never touches
// an instance, the PDFium binding or GL, and logs nothing.
#include "pdf_source/FilePicker.h"

#include <atomic>
#include <string>
#include <system_error>

#include "pdf_source/HandOver.h"
#include "pdf_source/Services.h"

namespace {

std::atomic<bool> pickerOpen{false};

void RunFilePicker() {
  try {
    const platform::OpenFileRequest request{
        "Select a PDF document", {{"PDF Documents (*.pdf)", "*.pdf"}, {"All Files (*.*)", "*.*"}}};
    std::string path = pagora::ShowPdfDialog(request);
    if (!path.empty()) HandOverPdfPath(std::move(path));
  } catch (...) {
    // Out of memory on the way: nothing is handed over, and the flag still clears below.
  }
  pickerOpen.store(false);
}

}  // namespace

bool StartFilePicker(std::thread& pickerThread) {
  if (pickerOpen.exchange(true)) return true;
  if (pickerThread.joinable()) pickerThread.join();
  try {
    pickerThread = std::thread(RunFilePicker);
  } catch (const std::system_error&) {
    pickerOpen.store(false);
    return false;
  }
  return true;
}
