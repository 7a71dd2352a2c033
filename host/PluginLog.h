// The lines a plug-in sends to the host's log callback, kept in arrival order. The plug-in may
// log from any of its threads; every member is safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/FFGLAbi.h"

namespace host {

class PluginLog {
 public:
  using Listener = std::function<void(const std::string& line)>;

  void Append(const std::string& line);
  std::vector<std::string> Lines() const;
  // Waits until a line containing `fragment` has arrived; false when `timeout` passes first.
  bool WaitForLine(const std::string& fragment, std::chrono::milliseconds timeout) const;
  // Called with each new line as it arrives, in order (under the log's lock).
  void SetListener(Listener listener);

 private:
  bool HasLineLocked(const std::string& fragment) const;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<std::string> lines;
  Listener listener;
};

// The log callback is a bare function pointer, so each loaded plug-in gets one of a few fixed
// callbacks bound to its log. Null when every slot is taken.
FFLogCallback BindLogCallback(PluginLog* log);
// Unbinds the callback; lines that still reach it are dropped.
void UnbindLogCallback(FFLogCallback callback);

}  // namespace host
