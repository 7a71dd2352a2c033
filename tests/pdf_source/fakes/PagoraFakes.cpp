// The fakes' state, shared by the test plug-in and the tests through this library.
#include "tests/pdf_source/fakes/PagoraFakes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

// Far from 0, so that time points before the start are valid too.
constexpr int64_t kClockStart = 3600LL * 1000 * 1000 * 1000;

constexpr int64_t kLongFrameWait = 60LL * 1000 * 1000 * 1000;

std::atomic<int64_t> now{kClockStart};
std::atomic<int64_t> frameWait{kLongFrameWait};
std::atomic<bool> framesWaitForRenders{true};
std::atomic<bool> keys[256];
std::atomic<bool> hostInFront{true};
std::atomic<int> foregroundQueries{0};

struct Dialogs {
  std::mutex mutex;
  std::condition_variable changed;
  std::string presetAnswer;
  bool hold = false;
  int shown = 0;
  int open = 0;
  bool answered = false;
  // Closed by the plug-in before it was shown: the next dialog answers "" at once.
  bool closeRequested = false;
  int closed = 0;
  std::string answer;
  std::string lastRequest;
};

Dialogs& TheDialogs() {
  static Dialogs dialogs;
  return dialogs;
}

}  // namespace

extern "C" {

void PagoraFakes_Reset() {
  now = kClockStart;
  frameWait = kLongFrameWait;
  framesWaitForRenders = true;
  for (std::atomic<bool>& key : keys) key = false;
  hostInFront = true;
  foregroundQueries = 0;
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  dialogs.presetAnswer.clear();
  dialogs.hold = false;
  dialogs.shown = 0;
  dialogs.closed = 0;
  dialogs.closeRequested = false;
  dialogs.lastRequest.clear();
}

int64_t PagoraFakes_Now() {
  return now;
}

void PagoraFakes_AdvanceClock(int64_t nanoseconds) {
  now += nanoseconds;
}

void PagoraFakes_SetFrameWait(int64_t nanoseconds) {
  frameWait = nanoseconds;
}

int64_t PagoraFakes_FrameWait() {
  return frameWait;
}

void PagoraFakes_SetFramesWaitForRenders(int wait) {
  framesWaitForRenders = wait != 0;
}

int PagoraFakes_FramesWaitForRenders() {
  return framesWaitForRenders ? 1 : 0;
}

void PagoraFakes_SetKey(int virtualKey, int down) {
  if (virtualKey >= 0 && virtualKey < 256) keys[virtualKey] = down != 0;
}

int PagoraFakes_IsKeyDown(int virtualKey) {
  return virtualKey >= 0 && virtualKey < 256 && keys[virtualKey] ? 1 : 0;
}

void PagoraFakes_SetHostInFront(int inFront) {
  hostInFront = inFront != 0;
}

int PagoraFakes_QueryHostInFront() {
  ++foregroundQueries;
  return hostInFront ? 1 : 0;
}

int PagoraFakes_ForegroundQueries() {
  return foregroundQueries;
}

void PagoraFakes_SetDialogAnswer(const char* path) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  dialogs.presetAnswer = path != nullptr ? path : "";
}

void PagoraFakes_HoldDialogs(int hold) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  dialogs.hold = hold != 0;
}

const char* PagoraFakes_ShowDialog(const char* request) {
  // The answer in the calling thread's own copy: a picker thread the plug-in let go may read
  // it after the shared state is gone at exit.
  thread_local std::string answer;
  Dialogs& dialogs = TheDialogs();
  std::unique_lock<std::mutex> lock(dialogs.mutex);
  ++dialogs.shown;
  dialogs.lastRequest = request != nullptr ? request : "";
  if (dialogs.closeRequested) {
    dialogs.closeRequested = false;
    answer.clear();
    return answer.c_str();
  }
  if (!dialogs.hold) {
    answer = dialogs.presetAnswer;
    return answer.c_str();
  }
  ++dialogs.open;
  dialogs.answered = false;
  dialogs.changed.notify_all();
  dialogs.changed.wait(lock, [&] { return dialogs.answered; });
  dialogs.answered = false;
  answer = dialogs.answer;
  --dialogs.open;
  dialogs.changed.notify_all();
  return answer.c_str();
}

int PagoraFakes_WaitForOpenDialog(int timeoutMs) {
  Dialogs& dialogs = TheDialogs();
  std::unique_lock<std::mutex> lock(dialogs.mutex);
  return dialogs.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return dialogs.open > 0; })
             ? 1
             : 0;
}

int PagoraFakes_WaitForNoOpenDialog(int timeoutMs) {
  Dialogs& dialogs = TheDialogs();
  std::unique_lock<std::mutex> lock(dialogs.mutex);
  return dialogs.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return dialogs.open == 0; })
             ? 1
             : 0;
}

void PagoraFakes_AnswerDialog(const char* path) {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  if (dialogs.open == 0) return;
  dialogs.answer = path != nullptr ? path : "";
  dialogs.answered = true;
  dialogs.changed.notify_all();
}

void PagoraFakes_CloseDialog() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  ++dialogs.closed;
  if (dialogs.open == 0) {
    dialogs.closeRequested = true;
    return;
  }
  dialogs.answer.clear();
  dialogs.answered = true;
  dialogs.changed.notify_all();
}

int PagoraFakes_DialogsClosed() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  return dialogs.closed;
}

int PagoraFakes_DialogsShown() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  return dialogs.shown;
}

int PagoraFakes_DialogsOpen() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  return dialogs.open;
}

const char* PagoraFakes_LastDialogRequest() {
  Dialogs& dialogs = TheDialogs();
  std::lock_guard<std::mutex> lock(dialogs.mutex);
  return dialogs.lastRequest.c_str();
}

}  // extern "C"
