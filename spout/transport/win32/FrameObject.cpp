// Frame objects on Windows: named sections of the session's local namespace.
#include "spout/transport/FrameObject.h"

#include "spout/transport/SharedLayout.h"

namespace spout {

FrameObject FrameObject::Create(const FrameObjectKey& key, size_t bytes) {
  FrameObject object;
  if (key.generation == 0) return object;
  bool fresh = false;
  object.section = platform::SharedMemory::CreateOrOpen(
      FrameObjectName(key.senderName, key.generation, key.space), bytes, &fresh);
  if (!fresh) {
    object.section.Close();
    return object;
  }
  object.data = static_cast<unsigned char*>(object.section.Data());
  object.size = object.section.Size();
  object.generation = key.generation;
  return object;
}

FrameObject FrameObject::Open(const FrameObjectKey& key, uint32_t) {
  FrameObject object;
  object.section =
      platform::SharedMemory::Open(FrameObjectName(key.senderName, key.generation, key.space));
  object.data = static_cast<unsigned char*>(object.section.Data());
  object.size = object.section.Size();
  object.generation = object.IsValid() ? key.generation : 0;
  return object;
}

void FrameObject::Close() {
  section.Close();
  data = nullptr;
  size = 0;
  generation = 0;
}

}  // namespace spout
