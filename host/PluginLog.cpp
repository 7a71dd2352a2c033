// The plug-in log and the fixed set of log callbacks that route each plug-in's lines to it.
#include "host/PluginLog.h"

#include <array>
#include <utility>

namespace host {
namespace {

// Keeps plug-in log lines and routes each one to its log through a fixed table of slots.
// BindLogCallback puts a log into a free slot and hands out the function compiled for that slot,
// which appends there until UnbindLogCallback empties it. When a line arrives, the slot mutex is
// taken first and the log's own mutex second.
constexpr size_t kLogSlots = 16;

std::mutex slotMutex;
std::array<PluginLog*, kLogSlots> slotLogs{};

template <size_t Slot>
void FF_CALL LogToSlot(char* text) {
  std::lock_guard<std::mutex> lock(slotMutex);
  if (slotLogs[Slot] != nullptr) slotLogs[Slot]->Append(text != nullptr ? text : "");
}

template <size_t... Slots>
constexpr std::array<FFLogCallback, kLogSlots> MakeSlotCallbacks(std::index_sequence<Slots...>) {
  return {&LogToSlot<Slots>...};
}

constexpr std::array<FFLogCallback, kLogSlots> slotCallbacks =
    MakeSlotCallbacks(std::make_index_sequence<kLogSlots>());

}  // namespace

void PluginLog::Append(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
    // The mutex is not recursive, so a listener that calls back into this log would deadlock.
    if (listener) listener(line);
  }
  arrived.notify_all();
}

std::vector<std::string> PluginLog::Lines() const {
  std::lock_guard<std::mutex> lock(mutex);
  return lines;
}

bool PluginLog::WaitForLine(const std::string& fragment, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex);
  // The condition is tested before the first wait, so a line that arrived earlier counts at once.
  return arrived.wait_for(lock, timeout, [&] { return HasLineLocked(fragment); });
}

void PluginLog::SetListener(Listener newListener) {
  std::lock_guard<std::mutex> lock(mutex);
  listener = std::move(newListener);
}

bool PluginLog::HasLineLocked(const std::string& fragment) const {
  for (const std::string& line : lines) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

FFLogCallback BindLogCallback(PluginLog* log) {
  std::lock_guard<std::mutex> lock(slotMutex);
  for (size_t slot = 0; slot < kLogSlots; ++slot) {
    if (slotLogs[slot] == nullptr) {
      slotLogs[slot] = log;
      return slotCallbacks[slot];
    }
  }
  return nullptr;
}

void UnbindLogCallback(FFLogCallback callback) {
  // Delivery holds this mutex too, so once this returns the callback no longer touches the log.
  std::lock_guard<std::mutex> lock(slotMutex);
  for (size_t slot = 0; slot < kLogSlots; ++slot) {
    if (slotCallbacks[slot] == callback) slotLogs[slot] = nullptr;
  }
}

}  // namespace host
