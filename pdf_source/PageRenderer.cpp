// The instance's render session: a thread of its own (the supervisor) starts PagoraRender.exe
// beside the plug-in with a channel and the page memory inherited, opens the document there and
// asks for the pages the host wants, one command at a time: the shown page first, then its
// neighbours; a second thread (the reader) takes the answers. The host's thread never calls
// into the process: it posts what it wants under the session's mutex and, when a render in
// progress is not wanted any more, sets the cancel word in the shared memory, which the
// engine's pause check reads. A process that does not let go within kLetGoBound is killed and
// started again; one that dies costs a notice and a restart (the document is opened again), and
// a page that stops it twice fails. Finished pages stay in the memory's slots, which the process
// only writes on a command naming a slot the host does not hold.
//
// Lifetime: the session lives from the first document to Shutdown (DeInitGL), which returns at
// once: the process is told to end (its channel closes) or, while it works, killed; the
// supervisor lets it go without waiting for its end (a later start reaps it and frees its page
// memory) and ends, and is joined by the next session or the destructor.
#include "pdf_source/PageRenderer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "pdf_render/RenderProtocol.h"
#include "platform/AnonymousMemory.h"
#include "platform/BytePipe.h"
#include "platform/ChildProcess.h"
#include "platform/Files.h"
#include "shared/PluginFolder.h"

namespace render_session {

using render_protocol::Answer;
using render_protocol::AnswerKind;
using render_protocol::kSlots;

constexpr int kWantedPages = 3;
// A render or an open not wanted any more gets this long to stop before its process is killed.
constexpr std::chrono::milliseconds kLetGoBound{250};
// What one render process may allocate for itself (the page memory is not counted): room for a
// heavy page's images (PDFium took 134 MB for the worst bomb tried), yet a bomb cannot take the
// machine: three layers stay under 3 GiB.
constexpr uint64_t kMemoryLimitBytes = uint64_t{1} << 30;
// Slots grow in steps, so that resizing the output does not start the process anew each time.
constexpr size_t kSlotStepBytes = size_t{4} << 20;
// A page that stops the engine this often is skipped.
constexpr int kStopsBeforeSkip = 2;

enum class SlotState { Empty, Rendering, Ready };

struct Slot {
  SlotState state = SlotState::Empty;
  int index = -1;
  PixelSize size{0, 0};
  // The size a render in progress will have, once the process said so.
  bool sized = false;
  RenderTarget target;
  bool held = false;  // the host is uploading from it
};

enum class JobKind { None, Open, Render };

struct PageStops {
  int index;
  int count;
};

// The process and its channel, owned by the supervisor; the reader thread reads the channel.
struct Engine {
  platform::ChildProcess process;
  platform::BytePipe channel;
  std::thread reader;
  // The generation of the document open in it; 0 for none.
  uint64_t openGeneration = 0;
  bool killedByUs = false;
};

struct Session {
  std::mutex mutex;
  std::condition_variable changed;

  // What the host asks for.
  uint64_t generation = 0;
  std::string path;
  int wanted[kWantedPages] = {-1, -1, -1};
  RenderTarget target;
  bool closed = false;

  // What the process answered about the document of `answeredGeneration`.
  uint64_t answeredGeneration = 0;
  DocumentState state = DocumentState::None;
  int pageCount = 0;
  std::deque<RenderNotice> notices;
  Slot slots[kSlots];
  std::vector<int> failedPages;
  std::vector<PageStops> stops;
  int openStops = 0;

  // The page memory; replaced by the supervisor only while no slot is held.
  platform::AnonymousMemory memory;
  size_t slotBytes = 0;

  // The job in hand: the supervisor's, read by the host to tell whether it is still wanted.
  JobKind job = JobKind::None;
  uint64_t jobGeneration = 0;
  int jobIndex = -1;
  int jobSlot = -1;
  bool cancelled = false;
  std::chrono::steady_clock::time_point cancelledAt;

  // The reader's: the last answer, and whether the channel ended.
  bool answered = false;
  Answer answer;
  bool channelEnded = false;
};

namespace {

// Page memory of sessions that have ended: freeing it (the system gives its pages back) takes
// milliseconds, which the instance's destructor must not wait for, so the next process start
// frees it. Never destroyed, so that a session ending while the host exits finds it intact;
// what is left at exit goes with the process.
struct RetiredMemory {
  std::mutex mutex;
  std::vector<platform::AnonymousMemory> memories;
};

RetiredMemory& Retired() {
  static RetiredMemory* const retired = new RetiredMemory;
  return *retired;
}

void Retire(platform::AnonymousMemory& memory) {
  RetiredMemory& retired = Retired();
  std::lock_guard<std::mutex> lock(retired.mutex);
  try {
    retired.memories.push_back(std::move(memory));
  } catch (const std::bad_alloc&) {
    // Freed here after all.
  }
}

void FreeRetiredMemory() {
  std::vector<platform::AnonymousMemory> freed;
  RetiredMemory& retired = Retired();
  std::lock_guard<std::mutex> lock(retired.mutex);
  freed.swap(retired.memories);
}

bool IsWanted(const Session& s, int index) {
  return std::find(std::begin(s.wanted), std::end(s.wanted), index) != std::end(s.wanted);
}

bool HasFailed(const Session& s, int index) {
  return std::find(s.failedPages.begin(), s.failedPages.end(), index) != s.failedPages.end();
}

bool IsAnswered(const Session& s) {
  return s.answeredGeneration == s.generation;
}

bool IsOpen(const Session& s) {
  return IsAnswered(s) && s.state == DocumentState::Open;
}

int SlotHolding(const Session& s, int index, SlotState state) {
  for (int i = 0; i < kSlots; ++i) {
    if (s.slots[i].state == state && s.slots[i].index == index) return i;
  }
  return -1;
}

// A finished page for what the host shows now.
int ReadySlot(const Session& s, int index) {
  for (int i = 0; i < kSlots; ++i) {
    const Slot& slot = s.slots[i];
    if (slot.state == SlotState::Ready && slot.index == index && slot.target == s.target) return i;
  }
  return -1;
}

bool NeedsRender(const Session& s, int index) {
  return index >= 0 && index < s.pageCount && !HasFailed(s, index) && ReadySlot(s, index) < 0 &&
         SlotHolding(s, index, SlotState::Rendering) < 0;
}

// An empty slot, else one whose page is not wanted any more or was rendered for another size.
int FreeSlot(const Session& s) {
  for (int i = 0; i < kSlots; ++i) {
    if (s.slots[i].state == SlotState::Empty && !s.slots[i].held) return i;
  }
  for (int i = 0; i < kSlots; ++i) {
    const Slot& slot = s.slots[i];
    const bool stale = !IsWanted(s, slot.index) || slot.target != s.target;
    if (slot.state == SlotState::Ready && !slot.held && stale) return i;
  }
  return -1;
}

// A page that stopped the engine too often or needs too much memory: not tried again.
bool IsSkipped(const Session& s, int index) {
  return std::any_of(s.stops.begin(), s.stops.end(), [&](const PageStops& stops) {
    return stops.index == index && stops.count >= kStopsBeforeSkip;
  });
}

PageStatus StatusOf(const Session& s, int index) {
  if (s.path.empty()) return PageStatus::NoDocument;
  if (!IsAnswered(s)) return PageStatus::Pending;
  if (s.state != DocumentState::Open || s.pageCount == 0) return PageStatus::NoDocument;
  if (index < 0 || index >= s.pageCount) return PageStatus::Failed;
  if (ReadySlot(s, index) >= 0) return PageStatus::Ready;
  if (!HasFailed(s, index)) return PageStatus::Pending;
  return IsSkipped(s, index) ? PageStatus::Skipped : PageStatus::Failed;
}

void AddNotice(Session& s, RenderNotice notice) {
  try {
    s.notices.push_back(std::move(notice));
  } catch (const std::bad_alloc&) {
    // A notice lost rather than the session.
  }
}

void AddFailed(Session& s, int index) {
  try {
    if (!HasFailed(s, index)) s.failedPages.push_back(index);
  } catch (const std::bad_alloc&) {
    // Tried again when next wanted.
  }
}

void DropPages(Session& s) {
  for (Slot& slot : s.slots) {
    if (slot.state != SlotState::Ready) continue;
    slot.state = SlotState::Empty;
    slot.index = -1;
  }
  s.failedPages.clear();
  s.stops.clear();
  s.openStops = 0;
  s.notices.clear();
}

render_protocol::MemoryHeader* Header(Session& s) {
  return static_cast<render_protocol::MemoryHeader*>(s.memory.Data());
}

// Under the mutex, after the host changed what it asks for: a job not wanted any more is
// cancelled, and so is a neighbour's render while the shown page waits for the engine.
void Interrupt(Session& s) {
  if (s.job == JobKind::None || s.cancelled) return;
  bool unwanted = s.closed || s.jobGeneration != s.generation;
  if (!unwanted && s.job == JobKind::Render) {
    const Slot& slot = s.slots[s.jobSlot];
    const bool shownWaits = s.jobIndex != s.wanted[0] && IsOpen(s) && NeedsRender(s, s.wanted[0]);
    unwanted = !IsWanted(s, s.jobIndex) || slot.target != s.target || shownWaits;
  }
  if (!unwanted) return;
  s.cancelled = true;
  s.cancelledAt = std::chrono::steady_clock::now();
  if (s.memory.IsValid()) Header(s)->cancel.store(1);
  s.changed.notify_all();
}

size_t SlotBytesFor(const RenderTarget& target) {
  const size_t longest = static_cast<size_t>(std::max(1, target.longestSide));
  const size_t width = std::min(static_cast<size_t>(std::max(1, target.width)), longest);
  const size_t height = std::min(static_cast<size_t>(std::max(1, target.height)), longest);
  const size_t bytes = width * height * 4;
  return (bytes + kSlotStepBytes - 1) / kSlotStepBytes * kSlotStepBytes;
}

std::string HowItEnded(const platform::ChildExit& exit) {
  switch (exit.how) {
    case platform::ChildEnd::Crashed:
      return "crash";
    case platform::ChildEnd::Aborted:
      return "abort";
    case platform::ChildEnd::Killed:
      return "killed";
    case platform::ChildEnd::Exited:
      break;
  }
  return "exit code " + std::to_string(exit.code);
}

void Read(std::shared_ptr<Session> shared, Engine* engine) {
  Session& s = *shared;
  Answer answer;
  while (engine->channel.ReadAll(&answer, sizeof answer)) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (answer.kind == AnswerKind::Sized) {
      if (s.job == JobKind::Render) {
        Slot& slot = s.slots[s.jobSlot];
        slot.size = {answer.width, answer.height};
        slot.sized = true;
      }
      continue;
    }
    s.answer = answer;
    s.answered = true;
    s.changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.channelEnded = true;
  s.changed.notify_all();
}

// The supervisor's side of a session; all of it runs on the supervisor thread.
class Supervisor {
 public:
  explicit Supervisor(std::shared_ptr<Session> session) : shared(std::move(session)) {}

  void Run() {
    Session& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.closed) {
      if (engine && s.channelEnded) {
        EndEngine(lock, EngineActivity::Idle);
        s.changed.notify_all();
        continue;
      }
      // No document, no process: it holds nothing another document could use.
      if (engine && s.path.empty()) {
        EndIdleEngine(lock);
        continue;
      }
      const JobKind kind = NextJob(s);
      if (kind == JobKind::None) {
        s.changed.wait(lock);
        continue;
      }
      if (EnsureEngine(lock)) {
        if (kind == JobKind::Open || engine->openGeneration != s.generation) {
          Open(lock);
        } else {
          Render(lock);
        }
      }
      // The host may wait for what this job answered.
      s.changed.notify_all();
    }
    if (engine) {
      // Told to end when idle; killed at work, where it would not read the channel. Nothing
      // here waits for its end: the instance's destructor waits for this thread.
      engine->channel.CloseWriting();
      if (s.job != JobKind::None) Kill();
      engine->channel.InterruptReading();
      lock.unlock();
      if (engine->reader.joinable()) engine->reader.join();
      engine->process.Abandon();
      lock.lock();
    }
    Retire(s.memory);
  }

 private:
  // Under the mutex: what comes next, given the document and the wanted pages.
  JobKind NextJob(Session& s) {
    if (s.path.empty()) return JobKind::None;
    if (!IsAnswered(s)) return JobKind::Open;
    if (s.state != DocumentState::Open) return JobKind::None;
    for (int rank = 0; rank < kWantedPages; ++rank) {
      const int index = s.wanted[rank];
      if (!NeedsRender(s, index)) continue;
      const int slot = FreeSlot(s);
      if (slot < 0) return JobKind::None;
      nextIndex = index;
      nextSlot = slot;
      return JobKind::Render;
    }
    return JobKind::None;
  }

  // Under the mutex: a running process with memory for the target; false when none can be
  // had now (the notices say why, or a held slot keeps the memory).
  bool EnsureEngine(std::unique_lock<std::mutex>& lock) {
    Session& s = *shared;
    const size_t needed = SlotBytesFor(s.target);
    if (engine && s.slotBytes >= needed) return true;
    if (s.slotBytes < needed) {
      for (const Slot& slot : s.slots) {
        if (slot.held) {
          s.changed.wait(lock);
          return false;
        }
      }
      if (engine) EndIdleEngine(lock);
      for (Slot& slot : s.slots) slot = Slot();
      s.memory.Close();
      s.memory = platform::AnonymousMemory::Create(render_protocol::MemoryBytes(needed));
      s.slotBytes = s.memory.IsValid() ? needed : 0;
      if (!s.memory.IsValid()) return Fail(RenderNoticeKind::CannotStart, "no shared memory");
    }
    return Start(lock);
  }

  bool Start(std::unique_lock<std::mutex>& lock) {
    Session& s = *shared;
    const std::string program = PluginFolder() + render_protocol::kProgramName;
    if (!platform::FileAttributesReadable(program)) return Fail(RenderNoticeKind::NoProgram, "");
    auto fresh = std::make_unique<Engine>();
    platform::BytePipe theirs;
    if (!platform::BytePipe::CreatePair(fresh->channel, theirs)) {
      return Fail(RenderNoticeKind::CannotStart, "no channel could be made");
    }
    std::vector<platform::HandleForChild> handles = theirs.HandlesForChild();
    handles.push_back(s.memory.ChildHandle());
    std::string channelText;
    for (size_t i = 0; i + 1 < handles.size(); ++i) {
      channelText += (i == 0 ? "" : ",") + platform::HandleTextInChild(i, handles[i]);
    }
    const std::vector<std::string> arguments = {
        "--channel",      channelText,
        "--pages",        platform::HandleTextInChild(handles.size() - 1, handles.back()),
        "--slot-bytes",   std::to_string(s.slotBytes),
        "--memory-limit", std::to_string(platform::ChildMemoryLimit(kMemoryLimitBytes))};
    std::string error;
    lock.unlock();
    // Off the host's way: nothing waits on this thread while it starts a process.
    FreeRetiredMemory();
    fresh->process = platform::ChildProcess::Start(
        program, arguments, handles, platform::ChildMemoryLimit(kMemoryLimitBytes), &error);
    theirs.Close();
    bool reading = false;
    if (fresh->process.IsValid()) {
      try {
        fresh->reader = std::thread(Read, shared, fresh.get());
        reading = true;
      } catch (const std::system_error&) {
        error = "no thread could be started";
        fresh->process.Kill();
        fresh->process.Wait();
      }
    }
    lock.lock();
    if (!reading) return Fail(RenderNoticeKind::CannotStart, error);
    s.answered = false;
    s.channelEnded = false;
    engine = std::move(fresh);
    return true;
  }

  // Under the mutex: the document cannot be served; said once per generation.
  bool Fail(RenderNoticeKind kind, const std::string& detail) {
    Session& s = *shared;
    RenderNotice notice;
    notice.kind = kind;
    notice.detail = detail;
    AddNotice(s, notice);
    s.answeredGeneration = s.generation;
    s.state = DocumentState::Failed;
    s.pageCount = 0;
    return false;
  }

  // Under the mutex, between jobs: it ends as soon as its channel closes.
  void EndIdleEngine(std::unique_lock<std::mutex>& lock) {
    engine->channel.CloseWriting();
    lock.unlock();
    Reap();
    lock.lock();
    engine.reset();
  }

  void Kill() {
    engine->killedByUs = true;
    engine->process.Kill();
  }

  // Without the mutex: waits for the process's end and the reader's.
  platform::ChildExit Reap() {
    const platform::ChildExit exit = engine->process.Wait();
    engine->channel.CloseWriting();
    if (engine->reader.joinable()) engine->reader.join();
    return exit;
  }

  // Under the mutex: the process has ended or must go; a death we did not cause is told.
  void EndEngine(std::unique_lock<std::mutex>& lock, EngineActivity activity) {
    Session& s = *shared;
    const bool killedByUs = engine->killedByUs;
    if (!killedByUs && !s.channelEnded) Kill();
    lock.unlock();
    const platform::ChildExit exit = Reap();
    const uint64_t peak = engine->process.PeakMemory();
    lock.lock();
    const uint64_t limit = platform::ChildMemoryLimit(kMemoryLimitBytes);
    const bool overLimit = limit != 0 && peak >= limit / 10 * 9;
    const int index = s.jobIndex;
    const bool current = s.jobGeneration == s.generation;
    engine.reset();
    if (s.job == JobKind::Render) {
      Slot& slot = s.slots[s.jobSlot];
      slot.state = SlotState::Empty;
      slot.index = -1;
      slot.sized = false;
    }
    s.job = JobKind::None;
    if (killedByUs || s.closed || !current) return;
    if (overLimit && activity == EngineActivity::Drawing) {
      OutOfMemory(index);
      return;
    }
    RenderNotice notice;
    notice.kind = RenderNoticeKind::EngineStopped;
    notice.activity = activity;
    notice.page = activity == EngineActivity::Drawing ? index : -1;
    notice.detail = HowItEnded(exit);
    AddNotice(s, notice);
    if (activity == EngineActivity::Opening && ++s.openStops >= kStopsBeforeSkip) {
      notice.kind = RenderNoticeKind::DocumentSkipped;
      AddNotice(s, notice);
      s.answeredGeneration = s.generation;
      s.state = DocumentState::Failed;
      s.pageCount = 0;
    }
    if (activity == EngineActivity::Drawing && CountStop(s, index) >= kStopsBeforeSkip) {
      notice.kind = RenderNoticeKind::PageSkipped;
      AddNotice(s, notice);
      AddFailed(s, index);
    }
  }

  void OutOfMemory(int index) {
    Session& s = *shared;
    MarkSkipped(s, index);
    RenderNotice notice;
    notice.kind = RenderNoticeKind::TooMuchMemory;
    notice.page = index;
    AddNotice(s, notice);
    AddFailed(s, index);
  }

  static PageStops* StopsOf(Session& s, int index) {
    for (PageStops& stops : s.stops) {
      if (stops.index == index) return &stops;
    }
    try {
      s.stops.push_back({index, 0});
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return &s.stops.back();
  }

  static int CountStop(Session& s, int index) {
    PageStops* stops = StopsOf(s, index);
    return stops != nullptr ? ++stops->count : 1;
  }

  static void MarkSkipped(Session& s, int index) {
    if (PageStops* stops = StopsOf(s, index)) stops->count = kStopsBeforeSkip;
  }

  // Under the mutex: sends the command and waits for its answer, killing the process when the
  // job is not wanted any more and it does not let go in time. False when the process ended.
  bool Exchange(std::unique_lock<std::mutex>& lock, const render_protocol::Command& command,
                const std::string& path, EngineActivity activity) {
    Session& s = *shared;
    s.answered = false;
    s.cancelled = false;
    Header(s)->cancel.store(0);
    Interrupt(s);
    lock.unlock();
    const bool sent = engine->channel.WriteAll(&command, sizeof command) &&
                      engine->channel.WriteAll(path.data(), path.size());
    lock.lock();
    if (!sent) Kill();
    while (!s.answered && !s.channelEnded) {
      // Torn down: Run ends it without waiting.
      if (s.closed) return false;
      if (s.cancelled && !engine->killedByUs) {
        if (s.changed.wait_until(lock, s.cancelledAt + kLetGoBound) == std::cv_status::timeout &&
            !s.answered && !s.channelEnded) {
          Kill();
        }
        continue;
      }
      s.changed.wait(lock);
    }
    if (s.answered) return true;
    EndEngine(lock, activity);
    return false;
  }

  void Open(std::unique_lock<std::mutex>& lock) {
    Session& s = *shared;
    const uint64_t generation = s.generation;
    std::string path;
    try {
      path = s.path;
    } catch (const std::bad_alloc&) {
      Fail(RenderNoticeKind::CannotOpen, "");
      return;
    }
    s.job = JobKind::Open;
    s.jobGeneration = generation;
    s.jobIndex = -1;
    render_protocol::Command command;
    command.kind = render_protocol::CommandKind::Open;
    command.pathBytes = static_cast<uint32_t>(path.size());
    if (!Exchange(lock, command, path, EngineActivity::Opening)) return;
    s.job = JobKind::None;
    const Answer answer = s.answer;
    engine->openGeneration = answer.kind == AnswerKind::Opened ? generation : 0;
    if (generation != s.generation) return;
    // Opened again after a restart: the host knows the document already.
    const bool reopened = IsAnswered(s) && s.state == DocumentState::Open;
    s.answeredGeneration = generation;
    RenderNotice notice;
    switch (answer.kind) {
      case AnswerKind::Opened:
        s.state = DocumentState::Open;
        s.pageCount = std::max(0, answer.value);
        notice.kind = s.pageCount > 0 ? RenderNoticeKind::Opened : RenderNoticeKind::NoPages;
        if (!reopened) AddNotice(s, notice);
        return;
      case AnswerKind::PasswordProtected:
        notice.kind = RenderNoticeKind::PasswordProtected;
        break;
      case AnswerKind::EngineNotLoaded:
        notice.kind = RenderNoticeKind::NoLibrary;
        notice.cause = answer.value;
        notice.detail = answer.detail;
        break;
      case AnswerKind::EngineIncomplete:
        notice.kind = RenderNoticeKind::MissingEntryPoint;
        notice.detail = answer.detail;
        break;
      default:
        notice.kind = RenderNoticeKind::CannotOpen;
        notice.cause = answer.value;
        break;
    }
    s.state = DocumentState::Failed;
    s.pageCount = 0;
    AddNotice(s, notice);
  }

  void Render(std::unique_lock<std::mutex>& lock) {
    Session& s = *shared;
    const int index = nextIndex;
    const int slotIndex = nextSlot;
    Slot& slot = s.slots[slotIndex];
    slot.state = SlotState::Rendering;
    slot.index = index;
    slot.target = s.target;
    slot.sized = false;
    s.job = JobKind::Render;
    s.jobGeneration = s.generation;
    s.jobIndex = index;
    s.jobSlot = slotIndex;
    render_protocol::Command command;
    command.kind = render_protocol::CommandKind::Render;
    command.index = index;
    command.slot = slotIndex;
    command.targetWidth = slot.target.width;
    command.targetHeight = slot.target.height;
    command.fitMode = slot.target.fitMode;
    command.longestSide = slot.target.longestSide;
    if (!Exchange(lock, command, std::string(), EngineActivity::Drawing)) return;
    s.job = JobKind::None;
    const Answer answer = s.answer;
    const bool current = s.jobGeneration == s.generation;
    slot.sized = false;
    if (current && answer.kind == AnswerKind::Rendered) {
      slot.state = SlotState::Ready;
      slot.size = {answer.width, answer.height};
      return;
    }
    slot.state = SlotState::Empty;
    slot.index = -1;
    if (!current) return;
    if (answer.kind == AnswerKind::RenderFailed) AddFailed(s, index);
    if (answer.kind == AnswerKind::OutOfMemory) OutOfMemory(index);
  }

  std::shared_ptr<Session> shared;
  std::unique_ptr<Engine> engine;
  int nextIndex = -1;
  int nextSlot = -1;
};

void Supervise(std::shared_ptr<Session> session) {
  Supervisor(std::move(session)).Run();
}

}  // namespace
}  // namespace render_session

using render_session::Session;

PageRenderer::~PageRenderer() {
  Shutdown();
  if (retiring.joinable()) retiring.join();
}

bool PageRenderer::Attach() {
  if (session) return true;
  if (retiring.joinable()) retiring.join();
  try {
    auto fresh = std::make_shared<Session>();
    supervisor = std::thread(render_session::Supervise, fresh);
    session = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

void PageRenderer::OpenDocument(const std::string& path) {
  if (!Attach()) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  try {
    // The render process starts in the plug-in's folder: a relative path means the host's.
    session->path = platform::AbsolutePath(path);
  } catch (const std::bad_alloc&) {
    session->path.clear();
  }
  ++session->generation;
  render_session::DropPages(*session);
  render_session::Interrupt(*session);
  session->changed.notify_all();
}

void PageRenderer::CloseDocument() {
  if (!session) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  if (session->path.empty()) return;
  session->path.clear();
  ++session->generation;
  render_session::DropPages(*session);
  render_session::Interrupt(*session);
  session->changed.notify_all();
}

DocumentState PageRenderer::Document() const {
  if (!session) return DocumentState::None;
  std::lock_guard<std::mutex> lock(session->mutex);
  if (session->path.empty()) return DocumentState::None;
  return render_session::IsAnswered(*session) ? session->state : DocumentState::Opening;
}

int PageRenderer::PageCount() const {
  if (!session) return 0;
  std::lock_guard<std::mutex> lock(session->mutex);
  return render_session::IsOpen(*session) ? session->pageCount : 0;
}

bool PageRenderer::TakeNotice(RenderNotice& notice) {
  if (!session) return false;
  std::lock_guard<std::mutex> lock(session->mutex);
  if (session->notices.empty()) return false;
  notice = std::move(session->notices.front());
  session->notices.pop_front();
  return true;
}

void PageRenderer::Want(int index, int firstNeighbour, int secondNeighbour,
                        const RenderTarget& target) {
  if (!session) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  const int wanted[render_session::kWantedPages] = {index, firstNeighbour, secondNeighbour};
  if (std::equal(std::begin(wanted), std::end(wanted), std::begin(session->wanted)) &&
      target == session->target) {
    return;
  }
  session->target = target;
  std::copy(std::begin(wanted), std::end(wanted), std::begin(session->wanted));
  render_session::Interrupt(*session);
  session->changed.notify_all();
}

void PageRenderer::Retry(int index) {
  if (!session) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  if (render_session::IsSkipped(*session, index)) return;
  std::vector<int>& failed = session->failedPages;
  failed.erase(std::remove(failed.begin(), failed.end(), index), failed.end());
  session->changed.notify_all();
}

bool PageRenderer::ComingSize(int index, PixelSize& size) const {
  if (!session) return false;
  std::lock_guard<std::mutex> lock(session->mutex);
  for (const render_session::Slot& slot : session->slots) {
    if (slot.index == index && slot.target == session->target &&
        (slot.state == render_session::SlotState::Ready ||
         (slot.state == render_session::SlotState::Rendering && slot.sized))) {
      size = slot.size;
      return true;
    }
  }
  return false;
}

PageStatus PageRenderer::WaitUntil(int index, std::chrono::steady_clock::time_point deadline,
                                   bool duringRender) {
  if (!session) return PageStatus::NoDocument;
  std::unique_lock<std::mutex> lock(session->mutex);
  if (duringRender) {
    session->changed.wait_until(lock, deadline, [&] {
      return render_session::StatusOf(*session, index) != PageStatus::Pending;
    });
  }
  return render_session::StatusOf(*session, index);
}

bool PageRenderer::Acquire(int index, ReadyPage& page) {
  if (!session) return false;
  Release();
  std::lock_guard<std::mutex> lock(session->mutex);
  const int slot = render_session::ReadySlot(*session, index);
  if (slot < 0) return false;
  render_session::Slot& ready = session->slots[slot];
  ready.held = true;
  acquiredSlot = slot;
  page = {render_protocol::SlotPixels(session->memory.Data(), session->slotBytes, slot),
          ready.size.width, ready.size.height};
  return true;
}

void PageRenderer::Release() {
  if (acquiredSlot < 0) return;
  std::lock_guard<std::mutex> lock(session->mutex);
  session->slots[acquiredSlot].held = false;
  acquiredSlot = -1;
  session->changed.notify_all();
}

void PageRenderer::Shutdown() {
  if (!session) return;
  Release();
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->closed = true;
    render_session::Interrupt(*session);
    session->changed.notify_all();
  }
  session.reset();
  retiring = std::move(supervisor);
}
