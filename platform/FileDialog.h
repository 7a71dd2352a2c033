// A modal open-file dialog without an owner window, run on the calling (worker) thread.
// win32: the common file-open dialog in its own single-threaded apartment; closed by a cancel
// sent to its window. posix: zenity's file selection when it is installed, otherwise no dialog
// at all; closed by ending zenity.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FileTypeFilter {
  std::string label;    // "PDF Documents (*.pdf)"
  std::string pattern;  // "*.pdf"
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileTypeFilter> filters;  // the first one is preselected
};

// Blocks until the user closes the dialog. The chosen path (UTF-8), or "" when cancelled,
// when no dialog could be shown, or when the path would be empty. One dialog at a time per
// process.
std::string ShowOpenFileDialog(const OpenFileRequest& request);

// From any thread, without waiting: the dialog that ShowOpenFileDialog shows is closed as a
// cancel; when it is not shown yet, the next one is cancelled before it opens. Only for a
// caller that knows a dialog is being shown or about to be.
void CloseOpenFileDialog();

}  // namespace platform
