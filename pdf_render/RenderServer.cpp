// The command loop of the render program: Open loads the engine on first need and opens the
// document (the one before is closed); Render draws a page into the slot it names, checked
// against the slot's size; a render that failed because the process ran into its memory cap
// is told as such, so the plug-in can name it.
#include "pdf_render/RenderServer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "pdf_render/RenderPage.h"
#include "pdf_render/RenderProtocol.h"
#include "platform/ProcessMemory.h"

namespace {

using render_protocol::Answer;
using render_protocol::AnswerKind;

// Paths longer than this are no file any system opens.
constexpr uint32_t kLongestPath = 1u << 20;

void SetDetail(Answer& answer, const std::string& text) {
  const size_t length = std::min(text.size(), render_protocol::kDetailBytes - 1);
  std::memcpy(answer.detail, text.data(), length);
  answer.detail[length] = '\0';
}

render_protocol::OpenCause CauseOf(unsigned long error) {
  switch (error) {
    case FPDF_ERR_FILE:
      return render_protocol::OpenCause::File;
    case FPDF_ERR_FORMAT:
      return render_protocol::OpenCause::Format;
    case FPDF_ERR_SECURITY:
      return render_protocol::OpenCause::Security;
    default:
      return render_protocol::OpenCause::Unknown;
  }
}

render_protocol::EngineLoadCause CauseOf(platform::LoadFailure failure) {
  switch (failure) {
    case platform::LoadFailure::NotFound:
      return render_protocol::EngineLoadCause::NotFound;
    case platform::LoadFailure::WrongKind:
      return render_protocol::EngineLoadCause::WrongKind;
    case platform::LoadFailure::MissingDependency:
      return render_protocol::EngineLoadCause::MissingDependency;
    case platform::LoadFailure::Other:
      break;
  }
  return render_protocol::EngineLoadCause::Other;
}

}  // namespace

RenderServer::RenderServer(platform::BytePipe& channel, platform::AnonymousMemory& memory,
                           size_t slotBytes, std::string engineFolder, uint64_t memoryLimit)
    : channel(channel),
      memory(memory),
      slotBytes(slotBytes),
      engineFolder(std::move(engineFolder)),
      memoryLimit(memoryLimit) {}

RenderServer::~RenderServer() {
  CloseDocument();
  binding.Shutdown();
}

bool RenderServer::Run() {
  for (;;) {
    render_protocol::Command command;
    if (!channel.ReadAll(&command, sizeof command)) return true;
    if (command.kind == render_protocol::CommandKind::Open) {
      if (command.pathBytes > kLongestPath) return false;
      std::string path(command.pathBytes, '\0');
      if (!channel.ReadAll(path.data(), path.size())) return false;
      Open(path);
    } else if (command.kind == render_protocol::CommandKind::Render) {
      const RenderTarget target{command.targetWidth, command.targetHeight, command.fitMode,
                                command.longestSide};
      Render(command.index, command.slot, target);
    } else {
      return false;
    }
    if (answerLost) return false;
  }
}

void RenderServer::CloseDocument() {
  if (document != nullptr) binding.Api().CloseDocument(document);
  document = nullptr;
  pageCount = 0;
}

void RenderServer::Open(const std::string& path) {
  CloseDocument();
  Answer answer;
  const EngineLoad load = binding.EnsureLoaded(engineFolder);
  if (load == EngineLoad::NoLibrary) {
    answer.kind = AnswerKind::EngineNotLoaded;
    answer.value = static_cast<int32_t>(CauseOf(binding.Failure()));
    SetDetail(answer, binding.FailureReason());
    Send(answer);
    return;
  }
  if (load == EngineLoad::MissingEntryPoint) {
    answer.kind = AnswerKind::EngineIncomplete;
    SetDetail(answer, binding.MissingEntryPoint() != nullptr ? binding.MissingEntryPoint() : "?");
    Send(answer);
    return;
  }
  const PdfiumEntryPoints& api = binding.Api();
  document = api.LoadDocument(path.c_str(), nullptr);
  if (document == nullptr) {
    const unsigned long error = api.GetLastError != nullptr ? api.GetLastError() : FPDF_ERR_UNKNOWN;
    answer.kind =
        error == FPDF_ERR_PASSWORD ? AnswerKind::PasswordProtected : AnswerKind::CannotOpen;
    answer.value = static_cast<int32_t>(CauseOf(error));
    Send(answer);
    return;
  }
  pageCount = std::max(0, api.GetPageCount(document));
  answer.kind = AnswerKind::Opened;
  answer.value = pageCount;
  Send(answer);
}

void RenderServer::Render(int index, int slot, const RenderTarget& target) {
  Answer answer;
  answer.kind = AnswerKind::RenderFailed;
  if (document == nullptr || index < 0 || index >= pageCount || slot < 0 ||
      slot >= render_protocol::kSlots) {
    Send(answer);
    return;
  }
  auto* header = static_cast<render_protocol::MemoryHeader*>(memory.Data());
  PixelSize size{0, 0};
  RenderResult result = RenderResult::Failed;
  bool overLimit = false;
  {
    PageRender render(binding.Api(), header->cancel);
    try {
      result = render.Render(document, index, target,
                             render_protocol::SlotPixels(memory.Data(), slotBytes, slot), slotBytes,
                             size, [&](PixelSize known) {
                               Answer sized;
                               sized.kind = AnswerKind::Sized;
                               sized.width = known.width;
                               sized.height = known.height;
                               Send(sized);
                             });
    } catch (const std::bad_alloc&) {
      result = RenderResult::Failed;
    }
    // Measured before the page gives its memory back.
    overLimit = result == RenderResult::Failed && memoryLimit != 0 &&
                platform::OwnAllocatedMemory() >= memoryLimit / 10 * 9;
  }
  switch (result) {
    case RenderResult::Rendered:
      answer.kind = AnswerKind::Rendered;
      answer.width = size.width;
      answer.height = size.height;
      break;
    case RenderResult::Cancelled:
      answer.kind = AnswerKind::Cancelled;
      break;
    case RenderResult::TooLarge:
      answer.kind = AnswerKind::RenderFailed;
      break;
    case RenderResult::Failed:
      answer.kind = overLimit ? AnswerKind::OutOfMemory : AnswerKind::RenderFailed;
      break;
  }
  Send(answer);
}

void RenderServer::Send(const Answer& answer) {
  if (!channel.WriteAll(&answer, sizeof answer)) answerLost = true;
}
