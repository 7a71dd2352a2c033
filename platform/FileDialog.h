// A modal open-file dialog without an owner window, run on the calling (worker) thread.
// win32: the common file-open dialog in its own single-threaded apartment.
// posix: zenity's file selection when it is installed, otherwise no dialog at all.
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
// when no dialog could be shown, or when the path would be empty.
std::string ShowOpenFileDialog(const OpenFileRequest& request);

}  // namespace platform
