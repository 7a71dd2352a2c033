// The host log lines of what the render process said, and of a page that cannot be rendered.
#pragma once

#include <string>

#include "pdf_source/PageRenderer.h"

// The line for `notice` about the document at `path` (named by its file name alone).
std::string RenderNoticeMessage(const RenderNotice& notice, const std::string& path);
// "could not render" for 0-based page `index` of the document at `path`.
std::string RenderFailureMessage(int index, const std::string& path);
