// The render worker: one thread per process makes every engine call (load, open, page count,
// render) for all instances, in this order of need: documents to close, documents to open,
// the pages instances show (those not started yet first, each kind oldest request first), then
// their neighbours. Instances share the engine by time slices: a render pauses, through the
// progressive entry points, as soon as another page an instance shows is wanted (or a document
// is to be opened), and goes on once nothing comes before it; the engine resumes where it
// stopped. While another instance's shown page waits, a render has a turn of limited length
// and then goes behind it, so a page that never ends delays only its own instance. A render that
// cannot pause (an engine with only the blocking render) and an open hold everyone until they end.
// Each instance has a channel: what it asks for and what the worker answers, both under the
// worker's mutex, which neither side holds while the engine or GL works. Finished pages wait in a
// few slots per channel, whose buffers are reused while the size stays; a paused render keeps its
// page and bitmap in its slot, and the worker keeps one spare engine bitmap for the next render.
//
// Stopping: the last instance to leave asks the worker to close everything, unload the engine
// and end, and joins it when it does so within a few milliseconds. A thread stuck inside the
// engine (a blocking render or an open that never ends) cannot be joined, stopped safely or
// killed, so it is left to finish on its own: its state is on the heap and shared with the
// thread, the engine stays loaded, and the plug-in's module is pinned in the process so that
// the host's unload never takes away code the thread will still run. Should the call ever
// return, the thread closes what it holds and ends by itself; a new instance meanwhile queues
// behind it, as the engine allows one caller only.
#include "pdf_source/PageRenderer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "pdf_source/PdfiumBinding.h"
#include "pdf_source/RenderPage.h"
#include "platform/Module.h"

namespace render_worker {

// Per instance at most this many finished pictures and as many paused renders' bitmaps, each
// no larger than the output it is shown on: 8 MiB at 1920 x 1080, 32 MiB at 3840 x 2160, so at
// most 48 MiB and 190 MiB (plus the two textures of the frame pass and one spare bitmap).
constexpr int kCachedPages = 3;
constexpr int kWantedPages = 3;
constexpr int kNoticeCapacity = 8;
// A render's first turn on the engine while another instance's shown page waits; later turns
// double up to 128 times this.
constexpr std::chrono::milliseconds kFirstTurn{40};
constexpr int kLongestTurnShift = 7;
// DeInitGL returns within 20 ms; an idle worker closes and stops well within this.
constexpr std::chrono::milliseconds kStopWait{10};

enum class SlotState { Empty, Rendering, Ready };

struct Slot {
  SlotState state = SlotState::Empty;
  int index = -1;
  PixelSize size{0, 0};
  std::vector<uint8_t> rgba;
  bool held = false;       // the host is uploading from it
  bool finishing = false;  // the engine is done; the pixels are being converted
  RenderTarget target;     // what the page is (being) rendered for
  // The worker thread's alone: a render paused to let another page through.
  std::unique_ptr<PageRender> paused;
  // The paused render's place in the line (in the worker's request count) and how many turns
  // it has had; the worker thread's alone too.
  uint64_t pausedSince = 0;
  int turns = 0;
};

struct Channel {
  // What the host asks for.
  uint64_t generation = 0;
  std::string path;
  int wanted[kWantedPages] = {-1, -1, -1};
  // What every wanted page is rendered for.
  RenderTarget target;
  // When the shown page (wanted[0]) was asked for, in the worker's request count.
  uint64_t shownSince = 0;
  bool closed = false;

  // What the worker answered about the document of `answeredGeneration`.
  uint64_t answeredGeneration = 0;
  DocumentState state = DocumentState::None;
  int pageCount = 0;
  RenderNotice notices[kNoticeCapacity] = {};
  int firstNotice = 0;
  int noticeCount = 0;
  Slot slots[kCachedPages];
  std::vector<int> failedPages;

  // The worker thread's alone.
  FPDF_DOCUMENT document = nullptr;
  bool engineUser = false;
  uint64_t documentGeneration = 0;
};

enum class JobKind { None, Close, Drop, Open, Render };

struct Job {
  JobKind kind = JobKind::None;
  std::shared_ptr<Channel> channel;
  uint64_t generation = 0;
  int index = -1;
  int slot = -1;
  std::string path;
  // A close of a channel the host has left: its engine use ends too, and the channel goes.
  bool leave = false;
  // A render with another instance's shown page waiting behind it: it gets a time slice.
  bool takesTurns = false;
};

enum class RenderOutcome { Rendered, Paused, Failed, Cancelled };

struct Outcome {
  DocumentState state = DocumentState::Failed;
  int pageCount = 0;
  RenderNotice notice;
  bool hasNotice = false;
  RenderOutcome render = RenderOutcome::Failed;
  PixelSize size{0, 0};
};

struct Worker {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable answers;
  std::vector<std::shared_ptr<Channel>> channels;
  bool running = false;
  bool retiring = false;
  // The job in hand, for the host to tell whether it is still wanted.
  const Channel* jobChannel = nullptr;
  JobKind jobKind = JobKind::None;
  uint64_t jobGeneration = 0;
  int jobIndex = -1;
  RenderTarget jobTarget;
  // The job in hand is not wanted any more.
  std::atomic<bool> cancel{false};
  // What the render's pause check asks: cancelled, something comes before it, or its turn is
  // over.
  PauseCheck pause;
  uint64_t requests = 0;

  // The worker thread's alone.
  PdfiumBinding binding;
  EngineBitmap spareBitmap;
  int engineUsers = 0;
};

namespace {

std::mutex lifecycleMutex;
std::shared_ptr<Worker> theWorker;
std::thread workerThread;
int attachedChannels = 0;

bool IsWanted(const Channel& channel, int index) {
  return std::find(std::begin(channel.wanted), std::end(channel.wanted), index) !=
         std::end(channel.wanted);
}

bool HasFailed(const Channel& channel, int index) {
  return std::find(channel.failedPages.begin(), channel.failedPages.end(), index) !=
         channel.failedPages.end();
}

bool IsAnswered(const Channel& channel) {
  return channel.answeredGeneration == channel.generation;
}

bool IsOpen(const Channel& channel) {
  return IsAnswered(channel) && channel.state == DocumentState::Open;
}

int SlotHolding(const Channel& channel, int index, SlotState state) {
  for (int i = 0; i < kCachedPages; ++i) {
    if (channel.slots[i].state == state && channel.slots[i].index == index) return i;
  }
  return -1;
}

// A finished page for what the channel shows now.
int ReadySlot(const Channel& channel, int index) {
  for (int i = 0; i < kCachedPages; ++i) {
    const Slot& slot = channel.slots[i];
    if (slot.state == SlotState::Ready && slot.index == index && slot.target == channel.target) {
      return i;
    }
  }
  return -1;
}

bool NeedsRender(const Channel& channel, int index) {
  return index >= 0 && index < channel.pageCount && !HasFailed(channel, index) &&
         ReadySlot(channel, index) < 0 && SlotHolding(channel, index, SlotState::Rendering) < 0;
}

// An empty slot, else one whose page is not wanted any more or was rendered for another size.
int FreeSlot(const Channel& channel) {
  for (int i = 0; i < kCachedPages; ++i) {
    if (channel.slots[i].state == SlotState::Empty && !channel.slots[i].held) return i;
  }
  for (int i = 0; i < kCachedPages; ++i) {
    const Slot& slot = channel.slots[i];
    const bool stale = !IsWanted(channel, slot.index) || slot.target != channel.target;
    if (slot.state == SlotState::Ready && !slot.held && stale) return i;
  }
  return -1;
}

// A shown page whose render has not started and could start now.
bool ShownPageWaitsToStart(const Channel& channel) {
  return IsOpen(channel) && !channel.closed && NeedsRender(channel, channel.wanted[0]) &&
         FreeSlot(channel) >= 0;
}

bool DocumentWaitsToOpen(const Channel& channel) {
  return !channel.closed && !channel.path.empty() && !IsAnswered(channel);
}

PageStatus StatusOf(const Channel& channel, int index) {
  if (channel.path.empty()) return PageStatus::NoDocument;
  if (!IsAnswered(channel)) return PageStatus::Pending;
  if (channel.state != DocumentState::Open || channel.pageCount == 0) {
    return PageStatus::NoDocument;
  }
  if (index < 0 || index >= channel.pageCount) return PageStatus::Failed;
  if (ReadySlot(channel, index) >= 0) return PageStatus::Ready;
  return HasFailed(channel, index) ? PageStatus::Failed : PageStatus::Pending;
}

bool IsFinishing(const Channel& channel, int index) {
  const int slot = SlotHolding(channel, index, SlotState::Rendering);
  return slot >= 0 && channel.slots[slot].finishing;
}

void AddNotice(Channel& channel, RenderNotice notice) {
  if (channel.noticeCount == kNoticeCapacity) return;
  channel.notices[(channel.firstNotice + channel.noticeCount) % kNoticeCapacity] = notice;
  ++channel.noticeCount;
}

void DropPages(Channel& channel) {
  for (Slot& slot : channel.slots) {
    if (slot.state != SlotState::Ready) continue;
    slot.state = SlotState::Empty;
    slot.index = -1;
  }
  channel.failedPages.clear();
  channel.firstNotice = 0;
  channel.noticeCount = 0;
}

// Under the mutex, after the host changed what `channel` asks for: a render that is not wanted
// any more stops, and one that something comes before pauses.
void Interrupt(Worker& worker, const Channel& channel) {
  if (worker.jobChannel == &channel) {
    const bool unwanted =
        channel.closed || worker.jobGeneration != channel.generation ||
        (worker.jobKind == JobKind::Render &&
         (!IsWanted(channel, worker.jobIndex) || worker.jobTarget != channel.target));
    if (unwanted) {
      worker.cancel.store(true);
      worker.pause.interrupt.store(true);
      return;
    }
  }
  if (worker.jobKind != JobKind::Render) return;
  if (DocumentWaitsToOpen(channel) || ShownPageWaitsToStart(channel)) {
    worker.pause.interrupt.store(true);
  }
}

struct Candidate {
  Channel* channel = nullptr;
  int index = -1;
  int slot = -1;
  // Lower comes first: shown pages not started, shown pages paused, then neighbours (paused
  // ones first), each oldest request first.
  int tier = 0;
  uint64_t since = 0;
};

// When a render that takes turns pauses for the next instance: each turn of the same render
// is twice as long as the last, so an engine that starts a paused page again still finishes it.
int64_t SliceEnd(int turnsHad) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             now + kFirstTurn * (1 << std::min(turnsHad, kLongestTurnShift)))
      .count();
}

bool ComesBefore(const Candidate& a, const Candidate& b) {
  return a.tier != b.tier ? a.tier < b.tier : a.since < b.since;
}

int PausedSlot(const Channel& channel, int index) {
  const int slot = SlotHolding(channel, index, SlotState::Rendering);
  return slot >= 0 && channel.slots[slot].paused ? slot : -1;
}

// Under the mutex.
Job NextJob(Worker& worker) {
  for (const std::shared_ptr<Channel>& channel : worker.channels) {
    if (channel->closed ||
        (channel->document != nullptr && channel->documentGeneration != channel->generation)) {
      return {JobKind::Close, channel, channel->generation, -1, -1, {}, channel->closed};
    }
  }
  for (const std::shared_ptr<Channel>& channel : worker.channels) {
    for (int i = 0; i < kCachedPages; ++i) {
      const Slot& slot = channel->slots[i];
      if (slot.paused && (!IsWanted(*channel, slot.index) || slot.target != channel->target)) {
        return {JobKind::Drop, channel, channel->generation, slot.index, i, {}};
      }
    }
  }
  for (const std::shared_ptr<Channel>& channel : worker.channels) {
    if (!DocumentWaitsToOpen(*channel)) continue;
    try {
      return {JobKind::Open, channel, channel->generation, -1, -1, channel->path};
    } catch (const std::bad_alloc&) {
      channel->answeredGeneration = channel->generation;
      channel->state = DocumentState::Failed;
      AddNotice(*channel, {RenderNoticeKind::CannotOpen, nullptr});
    }
  }
  Candidate best;
  std::shared_ptr<Channel> bestChannel;
  // An instance whose shown page waits, and whether another one's does too.
  const Channel* shownWaiting = nullptr;
  bool shownWaitingElsewhere = false;
  for (const std::shared_ptr<Channel>& channel : worker.channels) {
    if (!IsOpen(*channel)) continue;
    for (int rank = 0; rank < kWantedPages; ++rank) {
      const int index = channel->wanted[rank];
      Candidate candidate{channel.get(), index, PausedSlot(*channel, index), 0,
                          channel->shownSince};
      if (candidate.slot >= 0) {
        candidate.tier = rank == 0 ? 1 : 2;
        candidate.since = std::max(candidate.since, channel->slots[candidate.slot].pausedSince);
      } else if (NeedsRender(*channel, index)) {
        candidate.slot = FreeSlot(*channel);
        candidate.tier = rank == 0 ? 0 : 3;
      }
      if (candidate.slot < 0) continue;
      if (candidate.tier <= 1) {
        if (shownWaiting == nullptr) shownWaiting = channel.get();
        shownWaitingElsewhere = shownWaitingElsewhere || shownWaiting != channel.get();
      }
      if (!bestChannel || ComesBefore(candidate, best)) {
        best = candidate;
        bestChannel = channel;
      }
    }
  }
  if (!bestChannel) return {};
  Slot& slot = bestChannel->slots[best.slot];
  slot.state = SlotState::Rendering;
  slot.index = best.index;
  slot.target = bestChannel->target;
  const bool takesTurns =
      shownWaitingElsewhere || (shownWaiting != nullptr && shownWaiting != best.channel);
  return {JobKind::Render, bestChannel, bestChannel->generation, best.index, best.slot, {},
          false,           takesTurns};
}

void LeaveEngine(Worker& worker, Channel& channel) {
  if (!channel.engineUser) return;
  channel.engineUser = false;
  if (--worker.engineUsers > 0) return;
  worker.spareBitmap.Release();
  worker.binding.Shutdown();
}

// Page handles go before their document.
void CloseChannelDocument(Worker& worker, Channel& channel) {
  for (Slot& slot : channel.slots) slot.paused.reset();
  if (channel.document != nullptr) worker.binding.Api().CloseDocument(channel.document);
  channel.document = nullptr;
}

Outcome Open(Worker& worker, Channel& channel, const Job& job) {
  Outcome outcome;
  const EngineLoad load = worker.binding.EnsureLoaded();
  if (load != EngineLoad::Loaded) {
    outcome.hasNotice = true;
    outcome.notice =
        load == EngineLoad::NoLibrary
            ? RenderNotice{RenderNoticeKind::NoLibrary, nullptr}
            : RenderNotice{RenderNoticeKind::MissingEntryPoint, worker.binding.MissingEntryPoint()};
    return outcome;
  }
  if (!channel.engineUser) {
    channel.engineUser = true;
    ++worker.engineUsers;
  }
  const PdfiumEntryPoints& api = worker.binding.Api();
  channel.document = api.LoadDocument(job.path.c_str(), nullptr);
  channel.documentGeneration = job.generation;
  outcome.hasNotice = true;
  if (channel.document == nullptr) {
    const bool password = api.GetLastError != nullptr && api.GetLastError() == FPDF_ERR_PASSWORD;
    outcome.notice.kind =
        password ? RenderNoticeKind::PasswordProtected : RenderNoticeKind::CannotOpen;
    return outcome;
  }
  outcome.state = DocumentState::Open;
  outcome.pageCount = std::max(0, api.GetPageCount(channel.document));
  outcome.notice.kind =
      outcome.pageCount > 0 ? RenderNoticeKind::Opened : RenderNoticeKind::NoPages;
  return outcome;
}

// Without the mutex, but for the moment the engine is done: then the host may wait for the
// pixels.
RenderOutcome Render(Worker& worker, Channel& channel, const Job& job) {
  Slot& slot = channel.slots[job.slot];
  RenderStep step = RenderStep::Failed;
  if (slot.paused) {
    step = slot.paused->Continue();
  } else {
    slot.paused = std::make_unique<PageRender>(worker.binding.Api(), worker.pause);
    slot.turns = 0;
    step = slot.paused->Start(channel.document, job.index, slot.target, worker.spareBitmap);
  }
  if (worker.cancel.load()) step = RenderStep::Failed;
  if (step == RenderStep::Paused) return RenderOutcome::Paused;
  if (step == RenderStep::Done) {
    {
      std::lock_guard<std::mutex> lock(worker.mutex);
      slot.finishing = true;
      worker.answers.notify_all();
    }
    PixelSize size{0, 0};
    step = slot.paused->Convert(slot.rgba, size) ? RenderStep::Done : RenderStep::Failed;
    slot.size = size;
  }
  slot.paused->ReturnBitmap(worker.spareBitmap);
  slot.paused.reset();
  if (worker.cancel.load()) return RenderOutcome::Cancelled;
  return step == RenderStep::Done ? RenderOutcome::Rendered : RenderOutcome::Failed;
}

// Without the mutex: the engine works here.
Outcome Run(Worker& worker, const Job& job) {
  Channel& channel = *job.channel;
  Outcome outcome;
  switch (job.kind) {
    case JobKind::Close:
      CloseChannelDocument(worker, channel);
      if (job.leave) LeaveEngine(worker, channel);
      break;
    case JobKind::Drop:
      channel.slots[job.slot].paused.reset();
      break;
    case JobKind::Open:
      outcome = Open(worker, channel, job);
      break;
    case JobKind::Render:
      try {
        outcome.render = Render(worker, channel, job);
        outcome.size = channel.slots[job.slot].size;
      } catch (...) {
        channel.slots[job.slot].paused.reset();
        outcome.render = RenderOutcome::Failed;
      }
      break;
    case JobKind::None:
      break;
  }
  return outcome;
}

// Under the mutex: slots whose paused render the worker has just closed hold nothing.
void EmptyClosedRenders(Channel& channel) {
  for (Slot& slot : channel.slots) {
    if (slot.state != SlotState::Rendering || slot.paused) continue;
    slot.state = SlotState::Empty;
    slot.index = -1;
    slot.finishing = false;
  }
}

// Under the mutex again. Buffers to free go to `released`, freed after the mutex is let go.
void Publish(Worker& worker, const Job& job, const Outcome& outcome,
             std::vector<uint8_t> (&released)[kCachedPages]) {
  Channel& channel = *job.channel;
  const bool current = !channel.closed && channel.generation == job.generation;
  switch (job.kind) {
    case JobKind::Close:
      EmptyClosedRenders(channel);
      if (job.leave) {
        worker.channels.erase(
            std::find(worker.channels.begin(), worker.channels.end(), job.channel));
      } else if (channel.path.empty()) {
        // No document wanted: no memory kept for one either.
        for (int i = 0; i < kCachedPages; ++i) {
          Slot& slot = channel.slots[i];
          if (slot.state == SlotState::Empty && !slot.held) released[i].swap(slot.rgba);
        }
      }
      break;
    case JobKind::Drop:
      EmptyClosedRenders(channel);
      break;
    case JobKind::Open:
      if (!current) break;
      channel.answeredGeneration = job.generation;
      channel.state = outcome.state;
      channel.pageCount = outcome.pageCount;
      if (outcome.hasNotice) AddNotice(channel, outcome.notice);
      break;
    case JobKind::Render: {
      Slot& slot = channel.slots[job.slot];
      slot.finishing = false;
      // Kept in its slot, behind what waits already; closed by a later job if it is not wanted
      // any more by then.
      if (outcome.render == RenderOutcome::Paused) {
        slot.pausedSince = ++worker.requests;
        ++slot.turns;
        break;
      }
      if (current && outcome.render == RenderOutcome::Rendered) {
        slot.state = SlotState::Ready;
        slot.size = outcome.size;
        break;
      }
      slot.state = SlotState::Empty;
      slot.index = -1;
      if (current && outcome.render == RenderOutcome::Failed) {
        try {
          channel.failedPages.push_back(job.index);
        } catch (const std::bad_alloc&) {
          // Tried again when next wanted.
        }
      }
      break;
    }
    case JobKind::None:
      break;
  }
}

void RunWorker(std::shared_ptr<Worker> shared) {
  Worker& worker = *shared;
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (;;) {
    Job job = NextJob(worker);
    if (job.kind == JobKind::None) {
      if (worker.retiring && worker.channels.empty()) break;
      worker.work.wait(lock);
      continue;
    }
    worker.jobChannel = job.channel.get();
    worker.jobKind = job.kind;
    worker.jobGeneration = job.generation;
    worker.jobIndex = job.index;
    if (job.kind == JobKind::Render) worker.jobTarget = job.channel->slots[job.slot].target;
    worker.cancel.store(false);
    worker.pause.interrupt.store(false);
    worker.pause.sliceEnd.store(0);
    if (job.takesTurns) {
      const Slot& slot = job.channel->slots[job.slot];
      worker.pause.sliceEnd.store(SliceEnd(slot.paused ? slot.turns : 0));
    }
    lock.unlock();
    const Outcome outcome = Run(worker, job);
    std::vector<uint8_t> released[kCachedPages];
    lock.lock();
    Publish(worker, job, outcome, released);
    worker.jobChannel = nullptr;
    worker.jobKind = JobKind::None;
    worker.answers.notify_all();
    // Large buffers, and a closed channel with its pages, are freed while the host may lock.
    lock.unlock();
    job = Job();
    for (std::vector<uint8_t>& buffer : released) std::vector<uint8_t>().swap(buffer);
    lock.lock();
  }
  worker.running = false;
  worker.answers.notify_all();
}

}  // namespace
}  // namespace render_worker

using render_worker::Channel;
using render_worker::Worker;

PageRenderer::~PageRenderer() {
  Shutdown();
}

bool PageRenderer::Attach() {
  using namespace render_worker;
  if (channel) return true;
  try {
    auto fresh = std::make_shared<Channel>();
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    if (!theWorker) theWorker = std::make_shared<Worker>();
    Worker& worker = *theWorker;
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.channels.reserve(worker.channels.size() + 1);
    if (!worker.running) {
      // A thread that left its loop is only returning; one left to finish was detached.
      if (workerThread.joinable()) workerThread.join();
      workerThread = std::thread(RunWorker, theWorker);
      worker.running = true;
    }
    worker.retiring = false;
    worker.channels.push_back(fresh);
    ++attachedChannels;
    channel = std::move(fresh);
    return true;
  } catch (...) {
    return false;
  }
}

void PageRenderer::OpenDocument(const std::string& path) {
  if (!Attach()) return;
  Worker& worker = *render_worker::theWorker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  try {
    channel->path = path;
  } catch (const std::bad_alloc&) {
    channel->path.clear();
  }
  ++channel->generation;
  channel->shownSince = ++worker.requests;
  render_worker::DropPages(*channel);
  render_worker::Interrupt(worker, *channel);
  worker.work.notify_all();
}

void PageRenderer::CloseDocument() {
  if (!channel) return;
  Worker& worker = *render_worker::theWorker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (channel->path.empty()) return;
  channel->path.clear();
  ++channel->generation;
  render_worker::DropPages(*channel);
  render_worker::Interrupt(worker, *channel);
  worker.work.notify_all();
}

DocumentState PageRenderer::Document() const {
  if (!channel) return DocumentState::None;
  std::lock_guard<std::mutex> lock(render_worker::theWorker->mutex);
  if (channel->path.empty()) return DocumentState::None;
  return render_worker::IsAnswered(*channel) ? channel->state : DocumentState::Opening;
}

int PageRenderer::PageCount() const {
  if (!channel) return 0;
  std::lock_guard<std::mutex> lock(render_worker::theWorker->mutex);
  return render_worker::IsOpen(*channel) ? channel->pageCount : 0;
}

bool PageRenderer::TakeNotice(RenderNotice& notice) {
  if (!channel) return false;
  std::lock_guard<std::mutex> lock(render_worker::theWorker->mutex);
  if (channel->noticeCount == 0) return false;
  notice = channel->notices[channel->firstNotice];
  channel->firstNotice = (channel->firstNotice + 1) % render_worker::kNoticeCapacity;
  --channel->noticeCount;
  return true;
}

void PageRenderer::Want(int index, int firstNeighbour, int secondNeighbour,
                        const RenderTarget& target) {
  if (!channel) return;
  Worker& worker = *render_worker::theWorker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  const int wanted[render_worker::kWantedPages] = {index, firstNeighbour, secondNeighbour};
  if (std::equal(std::begin(wanted), std::end(wanted), std::begin(channel->wanted)) &&
      target == channel->target) {
    return;
  }
  if (index != channel->wanted[0] || target != channel->target) {
    channel->shownSince = ++worker.requests;
  }
  channel->target = target;
  std::copy(std::begin(wanted), std::end(wanted), std::begin(channel->wanted));
  render_worker::Interrupt(worker, *channel);
  worker.work.notify_all();
}

void PageRenderer::Retry(int index) {
  if (!channel) return;
  Worker& worker = *render_worker::theWorker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  std::vector<int>& failed = channel->failedPages;
  failed.erase(std::remove(failed.begin(), failed.end(), index), failed.end());
  render_worker::Interrupt(worker, *channel);
  worker.work.notify_all();
}

PageStatus PageRenderer::WaitUntil(int index, std::chrono::steady_clock::time_point deadline,
                                   bool duringRender) {
  if (!channel) return PageStatus::NoDocument;
  Worker& worker = *render_worker::theWorker;
  std::unique_lock<std::mutex> lock(worker.mutex);
  worker.answers.wait_until(lock, deadline, [&] {
    return render_worker::StatusOf(*channel, index) != PageStatus::Pending ||
           !(duringRender || render_worker::IsFinishing(*channel, index));
  });
  return render_worker::StatusOf(*channel, index);
}

bool PageRenderer::Acquire(int index, ReadyPage& page) {
  if (!channel) return false;
  Release();
  std::lock_guard<std::mutex> lock(render_worker::theWorker->mutex);
  const int slot = render_worker::ReadySlot(*channel, index);
  if (slot < 0) return false;
  render_worker::Slot& ready = channel->slots[slot];
  ready.held = true;
  acquiredSlot = slot;
  page = {ready.rgba.data(), ready.size.width, ready.size.height};
  return true;
}

void PageRenderer::Release() {
  if (acquiredSlot < 0) return;
  Worker& worker = *render_worker::theWorker;
  std::lock_guard<std::mutex> lock(worker.mutex);
  channel->slots[acquiredSlot].held = false;
  acquiredSlot = -1;
  render_worker::Interrupt(worker, *channel);
  worker.work.notify_all();
}

void PageRenderer::Shutdown() {
  using namespace render_worker;
  if (!channel) return;
  Release();
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
  Worker& worker = *theWorker;
  bool last = false;
  bool stopped = true;
  {
    std::unique_lock<std::mutex> lock(worker.mutex);
    channel->closed = true;
    Interrupt(worker, *channel);
    last = --attachedChannels == 0;
    if (last) {
      worker.retiring = true;
      worker.cancel.store(true);
      worker.pause.interrupt.store(true);
    }
    worker.work.notify_all();
    if (last) stopped = worker.answers.wait_for(lock, kStopWait, [&] { return !worker.running; });
  }
  channel.reset();
  if (!last) return;
  // A worker taken over from an earlier stop was detached already.
  if (!workerThread.joinable()) return;
  if (stopped) {
    workerThread.join();
    return;
  }
  platform::PinModuleContaining(reinterpret_cast<const void*>(&RunWorker));
  workerThread.detach();
}
