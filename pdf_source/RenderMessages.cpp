// Operator messages of the render process's notices: what went wrong and, where it helps, why.
#include "pdf_source/RenderMessages.h"

#include <string_view>

#include "pdf_render/RenderProtocol.h"

namespace {

std::string FileName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string PageOf(int index, const std::string& path) {
  return "page " + std::to_string(index + 1) + " of " + FileName(path);
}

const char* OpenCauseText(int cause) {
  switch (static_cast<render_protocol::OpenCause>(cause)) {
    case render_protocol::OpenCause::File:
      return "the file was not found or cannot be read";
    case render_protocol::OpenCause::Format:
      return "it is not a PDF, or it is damaged";
    case render_protocol::OpenCause::Security:
      return "it uses a security scheme PDFium does not support";
    case render_protocol::OpenCause::Unknown:
      break;
  }
  return "unknown error";
}

std::string EngineLoadCauseText(const RenderNotice& notice) {
  switch (static_cast<render_protocol::EngineLoadCause>(notice.cause)) {
    case render_protocol::EngineLoadCause::NotFound:
      return "it is not there";
    case render_protocol::EngineLoadCause::WrongKind:
      return "it is not a 64-bit library (" + notice.detail + ")";
    case render_protocol::EngineLoadCause::MissingDependency:
      return "a library it needs is missing (" + notice.detail + ")";
    case render_protocol::EngineLoadCause::Other:
      break;
  }
  return notice.detail.empty() ? std::string("unknown error") : notice.detail;
}

// The guide quotes these lines whole, the program's name with them.
static_assert(std::string_view(render_protocol::kProgramName) == "PagoraRender.exe");

}  // namespace

std::string RenderNoticeMessage(const RenderNotice& notice, const std::string& path) {
  switch (notice.kind) {
    case RenderNoticeKind::NoProgram:
      return "Pagora: PagoraRender.exe is missing beside the plugin.";
    case RenderNoticeKind::CannotStart:
      return "Pagora: PagoraRender.exe beside the plugin could not be started: " + notice.detail +
             ".";
    case RenderNoticeKind::NoLibrary:
      return "Pagora: pdfium.dll could not be loaded beside the plugin. Cause: " +
             EngineLoadCauseText(notice) + ".";
    case RenderNoticeKind::MissingEntryPoint:
      return "Pagora: pdfium.dll beside the plugin lacks the entry point " + notice.detail + ".";
    case RenderNoticeKind::CannotOpen:
      return std::string(
                 "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium "
                 "runtime. Cause: ") +
             OpenCauseText(notice.cause) + ".";
    case RenderNoticeKind::PasswordProtected:
      return "Pagora: the selected PDF is password-protected.";
    case RenderNoticeKind::NoPages:
      return "Pagora: selected PDF has no readable pages.";
    case RenderNoticeKind::Opened:
      return "Pagora: PDF opened successfully.";
    case RenderNoticeKind::EngineStopped:
      switch (notice.activity) {
        case EngineActivity::Drawing:
          return "Pagora: the PDF engine stopped while drawing page " +
                 std::to_string(notice.page + 1) + " of " + FileName(path) + " (" + notice.detail +
                 "); trying again.";
        case EngineActivity::Opening:
          return "Pagora: the PDF engine stopped while opening " + FileName(path) + " (" +
                 notice.detail + "); trying again.";
        case EngineActivity::Idle:
          break;
      }
      return "Pagora: the PDF engine of " + FileName(path) + " stopped (" + notice.detail +
             "); it starts again when a page is wanted.";
    case RenderNoticeKind::PageSkipped:
      return "Pagora: " + PageOf(notice.page, path) +
             " stopped the PDF engine twice and is skipped.";
    case RenderNoticeKind::DocumentSkipped:
      return "Pagora: " + FileName(path) +
             " stopped the PDF engine twice while opening and is not shown.";
    case RenderNoticeKind::TooMuchMemory:
      return "Pagora: page " + std::to_string(notice.page + 1) +
             " needs more memory than one layer may use.";
  }
  return "Pagora: the PDF engine said something unknown.";
}

std::string RenderFailureMessage(int index, const std::string& path) {
  return "Pagora: could not render the selected PDF page (page " + std::to_string(index + 1) +
         " of " + FileName(path) + ").";
}
