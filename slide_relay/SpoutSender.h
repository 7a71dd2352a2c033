// The sender side of the frame-sharing library: "SpoutLibrary.dll" loaded from the relay's
// folder, its GetSpout object, and the order in which they are given back.
#pragma once

#include <string>

#include "platform/Module.h"
#include "shared/SpoutInterface.h"

namespace relay {

enum class SenderBinding { kBound, kLibraryMissing, kExportMissing, kObjectMissing };

class SpoutSender {
 public:
  SpoutSender() = default;
  // Releases the object, then the library.
  ~SpoutSender();
  SpoutSender(const SpoutSender&) = delete;
  SpoutSender& operator=(const SpoutSender&) = delete;

  // Loads the library from `moduleDirectory` and creates its object; on failure nothing stays
  // loaded.
  SenderBinding Bind(const std::string& moduleDirectory);

  // The bound object; only after Bind returned kBound.
  SpoutObject& Object() const { return *object; }

  // Releases the sender (argument 0), the object and the library, in that order.
  void Shutdown();

 private:
  platform::Module library;
  SpoutObject* object = nullptr;
};

}  // namespace relay
